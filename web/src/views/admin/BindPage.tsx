import { useEffect, useState } from 'react';
import { bindApi, bindKeys } from '../../api/bind';
import { useBindStatus } from '../../api/queries';
import { useConfirm } from '../../ui/Confirm';
import { PageHeader } from '../../ui/PageHeader';
import { ErrorNote, Loading } from '../../ui/States';
import { useChange } from '../../ui/useChange';

const HEALTH_POLL_MS = 1500;

export function BindPage() {
  const status = useBindStatus();
  const confirm = useConfirm();
  const [reconnecting, setReconnecting] = useState(false);

  const reload = useChange({ run: bindApi.reload, invalidate: () => [bindKeys.status], success: 'Reload signal sent to BIND.' });
  const restart = useChange({ run: bindApi.restart, invalidate: () => [bindKeys.status], success: 'BIND restarted.' });
  const restartManager = useChange({
    run: bindApi.restartManager,
    success: 'The manager is restarting.',
    onDone: () => setReconnecting(true),
  });

  const askRestart = async () => {
    const yes = await confirm({
      title: 'Restart BIND',
      message: 'Restart BIND? It stops answering queries for a moment while it starts again.',
      confirmLabel: 'Restart BIND',
    });
    if (yes) restart.mutate();
  };
  const askRestartManager = async () => {
    const yes = await confirm({
      title: 'Restart manager',
      message: 'Restart this management service? The page reconnects once it is back; BIND keeps serving.',
      confirmLabel: 'Restart manager',
    });
    if (yes) restartManager.mutate();
  };

  const busy = reload.isPending || restart.isPending || restartManager.isPending;
  return (
    <section>
      <PageHeader title="BIND service" summary="The name server that serves the zones of this host." />
      <div className="panel stack">
        {status.isPending && <Loading what="BIND's status" />}
        {status.isError && <ErrorNote error={status.error} onRetry={() => void status.refetch()} />}
        {status.data && (
          <dl className="facts">
            <dt>Service</dt>
            <dd className="mono">{status.data.name}</dd>
            <dt>State</dt>
            <dd>
              <span className={status.data.status === 'running' ? 'badge badge-ok' : 'badge badge-danger'} data-testid="bind-state">
                {status.data.status}
              </span>
              {status.data.message && <span className="muted"> {status.data.message}</span>}
            </dd>
          </dl>
        )}
        <div className="button-row">
          <button type="button" className="button button-primary" disabled={busy} onClick={() => reload.mutate()}>
            Reload
          </button>
          <button type="button" className="button" disabled={busy} onClick={() => void askRestart()}>
            Restart BIND
          </button>
          <button type="button" className="button" disabled={busy} onClick={() => void askRestartManager()}>
            Restart manager
          </button>
        </div>
        <p className="muted small">
          Reload checks BIND's configuration first and keeps the running server when the check fails. Restart stops and
          starts BIND without that check.
        </p>
      </div>
      {reconnecting && <ReconnectOverlay />}
    </section>
  );
}

// Covers the page while the manager restarts and reloads it once /health answers.
function ReconnectOverlay() {
  useEffect(() => {
    let stopped = false;
    const timer = window.setInterval(() => {
      bindApi
        .health()
        .then(() => {
          if (!stopped) window.location.reload();
        })
        .catch(() => undefined);
    }, HEALTH_POLL_MS);
    return () => {
      stopped = true;
      window.clearInterval(timer);
    };
  }, []);
  return (
    <div className="overlay" role="alertdialog" aria-label="Reconnecting" aria-busy="true">
      <div className="overlay-card">
        <div className="spinner" aria-hidden="true" />
        <p>Reconnecting to manager…</p>
      </div>
    </div>
  );
}
