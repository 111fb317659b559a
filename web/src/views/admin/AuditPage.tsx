import { useQuery } from '@tanstack/react-query';
import { useMemo, useState } from 'react';
import { AUDIT_ENTRIES, auditApi, auditKeys } from '../../api/audit';
import { formatTime } from '../../ui/format';
import { PageHeader } from '../../ui/PageHeader';
import { EmptyState, ErrorNote, Loading } from '../../ui/States';

export function AuditPage() {
  const log = useQuery({ queryKey: auditKeys.log, queryFn: ({ signal }) => auditApi.newest(signal) });
  const [text, setText] = useState('');
  const entries = useMemo(() => {
    const needle = text.trim().toLowerCase();
    if (!needle) return log.data ?? [];
    return (log.data ?? []).filter((e) =>
      [e.user, e.ip, e.action, e.zone, e.record_name, e.record_type, e.detail].some((v) => v?.toLowerCase().includes(needle)),
    );
  }, [log.data, text]);

  return (
    <section>
      <PageHeader
        title="Audit log"
        summary={`The ${AUDIT_ENTRIES} newest changes and sign-ins, newest first.`}
        actions={
          <button type="button" className="button" onClick={() => void log.refetch()} disabled={log.isFetching}>
            Refresh
          </button>
        }
      />
      <div className="panel">
        <div className="toolbar">
          <label className="field field-inline grow">
            <span className="visually-hidden">Filter entries</span>
            <input type="search" placeholder="Filter by user, action, zone or detail" value={text} onChange={(e) => setText(e.target.value)} />
          </label>
        </div>
        {log.isPending && <Loading what="the audit log" />}
        {log.isError && <ErrorNote error={log.error} onRetry={() => void log.refetch()} />}
        {log.data?.length === 0 && <EmptyState title="Nothing logged yet.">Changes and sign-ins appear here as they happen.</EmptyState>}
        {log.data && log.data.length > 0 && entries.length === 0 && <EmptyState title="No entry matches the filter." />}
        {entries.length > 0 && (
          <div className="table-wrap">
            <table className="table" aria-label="Audit log">
              <thead>
                <tr>
                  <th>Time</th>
                  <th>User</th>
                  <th>Address</th>
                  <th>Action</th>
                  <th>Zone</th>
                  <th>Record</th>
                  <th>Detail</th>
                </tr>
              </thead>
              <tbody>
                {entries.map((entry, index) => (
                  <tr key={`${entry.timestamp}#${index}`}>
                    <td className="nowrap">{formatTime(entry.timestamp)}</td>
                    <td>{entry.user}</td>
                    <td className="mono">{entry.ip ?? ''}</td>
                    <td>
                      <span className="badge">{entry.action}</span>
                    </td>
                    <td className="mono">{entry.zone ?? ''}</td>
                    <td className="mono">{[entry.record_name, entry.record_type].filter(Boolean).join(' ')}</td>
                    <td className="value-cell" title={entry.detail}>
                      {entry.detail ?? ''}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </div>
    </section>
  );
}
