import { useState } from 'react';
import { replicationApi, replicationKeys, stateBadge, stateLabel, stateSummary, useSecondaries, type Secondary } from '../../api/replication';
import { useConfirm } from '../../ui/Confirm';
import { formatTime } from '../../ui/format';
import { PageHeader } from '../../ui/PageHeader';
import { EmptyState, ErrorNote, Loading } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { AddSecondaryForm, ReplicationSettingsForm } from './ReplicationForms';
import { LagDialog, SnippetsDialog } from './SecondaryDialogs';

type Open = { kind: 'config' | 'lag'; secondary: Secondary } | null;

export function SecondariesPage() {
  const confirm = useConfirm();
  const list = useSecondaries();
  const [open, setOpen] = useState<Open>(null);
  const remove = useChange({
    run: (s: Secondary) => replicationApi.remove(s.id),
    invalidate: () => [replicationKeys.secondaries],
    success: (_, s) => `Secondary ${s.name} removed.`,
  });
  const askRemove = async (s: Secondary) => {
    const yes = await confirm({
      title: `Remove ${s.name}`,
      message: `Remove ${s.name} (${s.address})? Its key stops working and it is no longer notified; the zones it holds expire there.`,
      confirmLabel: 'Remove',
    });
    if (yes) remove.mutate(s);
  };

  return (
    <section>
      <PageHeader title="Secondaries" summary="Other name servers that follow every zone through BIND's transfers and a catalog zone." />
      <div className="stack">
        <ReplicationSettingsForm />
        <AddSecondaryForm />
        <div className="panel">
          {list.isPending && <Loading what="secondaries" />}
          {list.isError && <ErrorNote error={list.error} onRetry={() => void list.refetch()} />}
          {list.data?.length === 0 && <EmptyState title="No secondaries yet.">Add one above, then give it its configuration.</EmptyState>}
          {list.data && list.data.length > 0 && (
            <>
              <p className="muted" data-testid="secondary-summary">
                {stateSummary(list.data)}
              </p>
              <div className="table-wrap">
                <table className="table table-stack" aria-label="Secondaries">
                  <thead>
                    <tr>
                      <th>Name</th>
                      <th>Address</th>
                      <th>State</th>
                      <th>Zones</th>
                      <th>Checked</th>
                      <th className="col-actions">Actions</th>
                    </tr>
                  </thead>
                  <tbody>
                    {list.data.map((s) => (
                      <tr key={s.id}>
                        <td>{s.name}</td>
                        <td className="mono">
                          {s.address}
                          {s.port !== 53 ? ` port ${s.port}` : ''}
                        </td>
                        <td>
                          <span className={stateBadge[s.state]} title={s.detail}>
                            {stateLabel[s.state]}
                          </span>
                        </td>
                        <td>
                          {s.zones_in_sync} in sync, {s.zones_behind} behind
                        </td>
                        <td>{formatTime(s.checked_at, 'not yet')}</td>
                        <td className="col-actions">
                          <button type="button" className="button button-small" onClick={() => setOpen({ kind: 'config', secondary: s })}>
                            Configuration
                          </button>
                          <button type="button" className="button button-small" onClick={() => setOpen({ kind: 'lag', secondary: s })}>
                            Zones
                          </button>
                          <button type="button" className="button button-small button-danger-text" onClick={() => void askRemove(s)}>
                            Remove
                          </button>
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            </>
          )}
        </div>
      </div>
      {open?.kind === 'config' && <SnippetsDialog secondary={open.secondary} onClose={() => setOpen(null)} />}
      {open?.kind === 'lag' && <LagDialog secondary={open.secondary} onClose={() => setOpen(null)} />}
    </section>
  );
}
