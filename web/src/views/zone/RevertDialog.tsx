import { useQuery } from '@tanstack/react-query';
import { historyApi, historyKeys, type ZoneVersion } from '../../api/history';
import { Dialog } from '../../ui/Dialog';
import { ErrorNote, Loading } from '../../ui/States';
import { HistoryDiff } from './HistoryDiff';

// Asks before a revert, showing what it will do to the zone as it is now.
export function RevertDialog({
  zone,
  target,
  newest,
  onCancel,
  onConfirm,
}: {
  zone: string;
  target: ZoneVersion;
  newest: ZoneVersion;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const diff = useQuery({
    queryKey: historyKeys.diff(zone, target.version, newest.version),
    queryFn: ({ signal }) => historyApi.diff(zone, target.version, newest.version, signal),
  });
  return (
    <Dialog title={`Revert ${zone} to version ${target.version}?`} onClose={onCancel} wide>
      <p className="confirm-message">
        The zone goes back to version {target.version} with a new serial. BIND checks it first; nothing changes if it refuses.
        These are the changes against the current version {newest.version}:
      </p>
      {diff.isPending && <Loading what="the changes" />}
      {diff.isError && <ErrorNote error={diff.error} onRetry={() => void diff.refetch()} />}
      {diff.data && <HistoryDiff diff={diff.data} label={`Changes a revert to version ${target.version} makes`} />}
      <div className="dialog-actions">
        <button type="button" className="button" autoFocus onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="button button-danger" disabled={!diff.data} onClick={onConfirm}>
          Revert
        </button>
      </div>
    </Dialog>
  );
}
