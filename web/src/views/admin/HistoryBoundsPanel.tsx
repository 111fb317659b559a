import { useQuery } from '@tanstack/react-query';
import { useEffect, useState, type FormEvent } from 'react';
import { historyBoundsApi, historyBoundsKeys, type HistoryBounds } from '../../api/history';
import { ErrorNote, Loading } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { TextField } from '../TextField';

const MIB = 1024 * 1024;

function BoundsForm({ saved }: { saved: HistoryBounds }) {
  const [versions, setVersions] = useState(String(saved.max_versions));
  const [mebibytes, setMebibytes] = useState(String(saved.max_bytes / MIB));
  const [invalid, setInvalid] = useState('');
  useEffect(() => {
    setVersions(String(saved.max_versions));
    setMebibytes(String(saved.max_bytes / MIB));
  }, [saved]);
  const save = useChange({
    run: historyBoundsApi.save,
    invalidate: () => [historyBoundsKeys.bounds],
    success: (answer: HistoryBounds) =>
      answer.max_versions === 0 ? 'Zone history turned off.' : 'Zone history bounds saved.',
    errorInline: true,
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const count = Number(versions);
    const size = Number(mebibytes);
    if (!Number.isInteger(count) || count < 0 || !Number.isFinite(size) || size < 0) {
      setInvalid('Enter whole numbers of versions and megabytes, 0 or more.');
      return;
    }
    setInvalid('');
    save.mutate({ max_versions: count, max_bytes: Math.round(size * MIB) });
  };
  return (
    <form className="panel form" onSubmit={submit} noValidate aria-label="Zone history">
      <h2>Zone history</h2>
      <p className="muted">Each zone keeps its versions within both bounds; the oldest go first.</p>
      <TextField label="Versions kept per zone (0 turns history off)" name="max_versions" inputMode="numeric" value={versions} onChange={setVersions} />
      <TextField label="Space per zone (MiB)" name="max_mebibytes" inputMode="decimal" value={mebibytes} onChange={setMebibytes} />
      {invalid && (
        <div className="alert alert-error" role="alert">
          {invalid}
        </div>
      )}
      {save.isError && <ErrorNote error={save.error} />}
      <div>
        <button type="submit" className="button button-primary" disabled={save.isPending}>
          {save.isPending ? 'Saving…' : 'Save history bounds'}
        </button>
      </div>
    </form>
  );
}

export function HistoryBoundsPanel() {
  const bounds = useQuery({ queryKey: historyBoundsKeys.bounds, queryFn: ({ signal }) => historyBoundsApi.get(signal) });
  if (bounds.isPending) return <Loading what="the history bounds" />;
  if (bounds.isError) return <ErrorNote error={bounds.error} onRetry={() => void bounds.refetch()} />;
  return <BoundsForm saved={bounds.data} />;
}
