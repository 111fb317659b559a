import type { ReadRecord, ZoneDiff } from '../../api/history';

function recordLine(record: ReadRecord): string {
  const numbers = [record.priority, record.weight, record.port].filter((n) => n !== undefined).join(' ');
  return [record.name, record.ttl, record.type, numbers, record.value].filter((part) => part !== '').join(' ');
}

// A record diff as lines: removed first, then added; each says which in
// words as well as in colour.
export function HistoryDiff({ diff, label }: { diff: ZoneDiff; label: string }) {
  if (diff.added.length === 0 && diff.removed.length === 0) {
    return <p className="muted">No record differs (the serial aside).</p>;
  }
  const lines = [
    ...diff.removed.map((record) => ({ kind: 'removed' as const, record })),
    ...diff.added.map((record) => ({ kind: 'added' as const, record })),
  ];
  return (
    <ul className="history-diff" aria-label={label}>
      {lines.map(({ kind, record }, index) => (
        <li key={`${kind}-${index}`} className={`history-diff-line history-${kind}`}>
          <span className="history-diff-mark" aria-hidden="true">
            {kind === 'added' ? '+' : '−'}
          </span>
          <span className="history-diff-kind">{kind === 'added' ? 'Added' : 'Removed'}</span>
          <span className="mono">{recordLine(record)}</span>
        </li>
      ))}
    </ul>
  );
}
