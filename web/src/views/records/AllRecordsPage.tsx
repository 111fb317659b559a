import { useQuery } from '@tanstack/react-query';
import { useMemo, useState } from 'react';
import { Link } from 'react-router-dom';
import { RECORD_TYPES, recordKeys, recordsApi } from '../../api/records';
import { CopyButton } from '../../ui/CopyButton';
import { PageHeader } from '../../ui/PageHeader';
import { Pager } from '../../ui/Pager';
import { EmptyState, ErrorNote, Loading } from '../../ui/States';
import { recordData, rowKey } from '../zone/recordText';

const PAGE_SIZE = 100;

export function AllRecordsPage() {
  const records = useQuery({ queryKey: recordKeys.list(), queryFn: ({ signal }) => recordsApi.list(undefined, signal) });
  const [text, setText] = useState('');
  const [type, setType] = useState('');
  const [page, setPage] = useState(1);

  const filtered = useMemo(() => {
    const needle = text.trim().toLowerCase();
    return (records.data ?? []).filter(
      (r) =>
        (!type || r.type === type) &&
        (!needle ||
          r.name.toLowerCase().includes(needle) ||
          r.value.toLowerCase().includes(needle) ||
          (r.zone_id ?? '').toLowerCase().includes(needle)),
    );
  }, [records.data, text, type]);
  const pages = Math.max(1, Math.ceil(filtered.length / PAGE_SIZE));
  const shownPage = Math.min(page, pages);
  const rows = filtered.slice((shownPage - 1) * PAGE_SIZE, shownPage * PAGE_SIZE);

  return (
    <section>
      <PageHeader title="Records" summary="Every record of every zone. Open a zone to change its records." />
      <div className="panel">
        <div className="toolbar">
          <label className="field field-inline grow">
            <span className="visually-hidden">Filter by name, value or zone</span>
            <input
              type="search"
              placeholder="Filter by name, value or zone"
              value={text}
              onChange={(e) => {
                setText(e.target.value);
                setPage(1);
              }}
            />
          </label>
          <label className="field field-inline">
            <span className="visually-hidden">Record type</span>
            <select
              value={type}
              onChange={(e) => {
                setType(e.target.value);
                setPage(1);
              }}
            >
              <option value="">All types</option>
              {RECORD_TYPES.map((t) => (
                <option key={t}>{t}</option>
              ))}
            </select>
          </label>
        </div>
        {records.isPending && <Loading what="records" />}
        {records.isError && <ErrorNote error={records.error} onRetry={() => void records.refetch()} />}
        {records.data?.length === 0 && (
          <EmptyState title="No records yet.">Create a zone under Zones and add its records there.</EmptyState>
        )}
        {records.data && records.data.length > 0 && filtered.length === 0 && (
          <EmptyState title="No record matches the filter.">Change the text or the type, or clear them.</EmptyState>
        )}
        {rows.length > 0 && (
          <div className="table-wrap">
            <table className="table table-stack" aria-label="Records of all zones">
              <thead>
                <tr>
                  <th>Zone</th>
                  <th>Name</th>
                  <th>Type</th>
                  <th>Value</th>
                  <th className="col-num">TTL</th>
                  <th className="col-actions">Actions</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((record, index) => (
                  <tr key={`${record.zone_id}/${rowKey(record, index)}`}>
                    <td>
                      <Link to={`/zones/${encodeURIComponent(record.zone_id ?? '')}`} className="mono">
                        {record.zone_id}
                      </Link>
                    </td>
                    <td className="mono">{record.name}</td>
                    <td>
                      <span className="badge">{record.type}</span>
                    </td>
                    <td className="mono value-cell" title={recordData(record)}>
                      {recordData(record)}
                    </td>
                    <td className="col-num" data-label="TTL">{record.ttl}</td>
                    <td className="col-actions">
                      <CopyButton text={record.value} what="Value" />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
        <div className="table-footer">
          {records.data && (
            <span className="muted small">
              {filtered.length} of {records.data.length} records
            </span>
          )}
          <Pager page={shownPage} pages={pages} onPage={setPage} label="Record list" />
        </div>
      </div>
    </section>
  );
}
