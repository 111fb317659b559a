import { useQuery } from '@tanstack/react-query';
import { recordKeys } from '../../api/records';
import { trashApi, trashKeys, type DeletedRecord } from '../../api/trash';
import { zoneKeys } from '../../api/zones';
import { formatTime } from '../../ui/format';
import { EmptyState, ErrorNote, Loading } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { recordData, rowKey } from './recordText';
import type { ZoneTabProps } from './tabs';

export function TrashTab({ zone }: ZoneTabProps) {
  const trash = useQuery({ queryKey: trashKeys.zone(zone.name), queryFn: ({ signal }) => trashApi.list(zone.name, signal) });
  const restore = useChange({
    run: (entry: DeletedRecord) => trashApi.restore(zone.name, entry.id),
    invalidate: () => [zoneKeys.zone(zone.name), trashKeys.zone(zone.name), recordKeys.all],
    success: (_, entry) => `Restored ${entry.type} record ${entry.name}.`,
    zone: () => zone.name,
  });

  return (
    <div className="panel">
      <p className="muted">Deleted records stay here for 48 hours (the 50 most recent per zone).</p>
      {trash.isPending && <Loading what="deleted records" />}
      {trash.isError && <ErrorNote error={trash.error} onRetry={() => void trash.refetch()} />}
      {trash.data?.length === 0 && (
        <EmptyState title="Nothing was deleted recently.">Records you delete in this zone show up here and can be put back.</EmptyState>
      )}
      {trash.data && trash.data.length > 0 && (
        <div className="table-wrap">
          <table className="table table-stack" aria-label="Recently deleted records">
            <thead>
              <tr>
                <th>Name</th>
                <th>Type</th>
                <th>Value</th>
                <th className="col-num">TTL</th>
                <th>Deleted</th>
                <th>By</th>
                <th className="col-actions">Actions</th>
              </tr>
            </thead>
            <tbody>
              {trash.data.map((entry, index) => (
                <tr key={rowKey(entry, index)}>
                  <td className="mono">{entry.name}</td>
                  <td>
                    <span className="badge">{entry.type}</span>
                  </td>
                  <td className="mono value-cell" title={recordData(entry)}>
                    {recordData(entry)}
                  </td>
                  <td className="col-num" data-label="TTL">{entry.ttl}</td>
                  <td>{formatTime(entry.deleted_at)}</td>
                  <td>{entry.deleted_by}</td>
                  <td className="col-actions">
                    <button
                      type="button"
                      className="button button-small"
                      disabled={restore.isPending}
                      onClick={() => restore.mutate(entry)}
                    >
                      Restore
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
