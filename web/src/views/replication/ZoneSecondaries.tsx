import { useQuery } from '@tanstack/react-query';
import { replicationApi, replicationKeys, stateBadge, stateLabel } from '../../api/replication';

// The zone's serial at each secondary, beside its own; nothing when there
// are no secondaries.
export function ZoneSecondaries({ zone }: { zone: string }) {
  const serials = useQuery({
    queryKey: replicationKeys.zone(zone),
    queryFn: ({ signal }) => replicationApi.zone(zone, signal),
    refetchInterval: 15_000,
  });
  if (!serials.data || serials.data.secondaries.length === 0) return null;
  return (
    <>
      {serials.data.secondaries.map((s) => (
        <span key={s.id} data-testid="zone-secondary">
          {s.name} <strong className="mono">{s.secondary_serial ?? '—'}</strong>{' '}
          <span className={stateBadge[s.state]}>{stateLabel[s.state]}</span>
        </span>
      ))}
    </>
  );
}
