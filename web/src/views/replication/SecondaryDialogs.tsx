import '../../styles/replication.css';
import { useQuery } from '@tanstack/react-query';
import { replicationApi, replicationKeys, stateBadge, stateLabel, type Secondary } from '../../api/replication';
import { CopyButton } from '../../ui/CopyButton';
import { Dialog } from '../../ui/Dialog';
import { ErrorNote, Loading } from '../../ui/States';

function Snippet({ title, text }: { title: string; text: string }) {
  return (
    <section className="stack">
      <div className="row-between">
        <h3>{title}</h3>
        <CopyButton text={text} what={title} />
      </div>
      <pre className="mono code-block" aria-label={title}>
        {text}
      </pre>
    </section>
  );
}

// The configuration a secondary adds; it holds the key's secret.
export function SnippetsDialog({ secondary, onClose }: { secondary: Secondary; onClose: () => void }) {
  const config = useQuery({
    queryKey: ['replication', 'config', secondary.id],
    queryFn: () => replicationApi.config(secondary.id),
    gcTime: 0,
    retry: false,
  });
  return (
    <Dialog title={`Configuration for ${secondary.name}`} onClose={onClose} wide>
      {config.isPending && <Loading what="configuration" />}
      {config.isError && <ErrorNote error={config.error} />}
      {config.data && (
        <div className="stack">
          <p className="muted">
            For BIND 9: the first part goes inside <span className="mono">options {'{ }'}</span>, the second at the top level of
            named.conf. For Knot DNS: add the sections to knot.conf.
          </p>
          <Snippet title="BIND options" text={config.data.bind.options} />
          <Snippet title="BIND statements" text={config.data.bind.statements} />
          <Snippet title="Knot DNS" text={config.data.knot} />
        </div>
      )}
    </Dialog>
  );
}

// Every zone's serial here and at the secondary, from the last status round.
export function LagDialog({ secondary, onClose }: { secondary: Secondary; onClose: () => void }) {
  const status = useQuery({
    queryKey: replicationKeys.status(secondary.id),
    queryFn: ({ signal }) => replicationApi.status(secondary.id, signal),
    refetchInterval: 15_000,
  });
  return (
    <Dialog title={`Zones at ${secondary.name}`} onClose={onClose} wide>
      {status.isPending && <Loading what="zone serials" />}
      {status.isError && <ErrorNote error={status.error} />}
      {status.data && status.data.zones.length === 0 && <p className="muted">No status yet; the first check runs shortly.</p>}
      {status.data && status.data.zones.length > 0 && (
        <div className="table-wrap">
          <table className="table" aria-label={`Zones at ${secondary.name}`}>
            <thead>
              <tr>
                <th>Zone</th>
                <th>Serial here</th>
                <th>Serial there</th>
                <th>State</th>
              </tr>
            </thead>
            <tbody>
              {status.data.zones.map((z) => (
                <tr key={z.zone}>
                  <td className="mono">{z.zone}</td>
                  <td className="mono">{z.primary_serial ?? '—'}</td>
                  <td className="mono">{z.secondary_serial ?? '—'}</td>
                  <td>
                    <span className={stateBadge[z.state]}>{stateLabel[z.state]}</span>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </Dialog>
  );
}
