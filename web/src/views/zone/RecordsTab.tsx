import { useMemo, useState } from 'react';
import { RECORD_TYPES, recordKeys, recordsApi, type DnsRecord } from '../../api/records';
import { trashKeys } from '../../api/trash';
import { zoneKeys } from '../../api/zones';
import { useConfirm } from '../../ui/Confirm';
import { CopyButton } from '../../ui/CopyButton';
import { Pager } from '../../ui/Pager';
import { EmptyState } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { RecordDialog } from './RecordDialog';
import { matchesFilter, recordData, rowKey } from './recordText';
import type { ZoneTabProps } from './tabs';

const PAGE_SIZE = 100;

type Editing = { mode: 'create' } | { mode: 'edit'; record: DnsRecord };

export function RecordsTab({ zone }: ZoneTabProps) {
  const confirm = useConfirm();
  const [text, setText] = useState('');
  const [type, setType] = useState('');
  const [page, setPage] = useState(1);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [editing, setEditing] = useState<Editing | null>(null);

  const filtered = useMemo(
    () => zone.records.filter((record) => matchesFilter(record, text.trim(), type)),
    [zone.records, text, type],
  );
  const pages = Math.max(1, Math.ceil(filtered.length / PAGE_SIZE));
  const shownPage = Math.min(page, pages);
  const rows = filtered.slice((shownPage - 1) * PAGE_SIZE, shownPage * PAGE_SIZE);
  // IDs follow content, so a selection only counts for records still present.
  const present = new Set(zone.records.map((r) => r.id ?? ''));
  const chosen = [...selected].filter((id) => present.has(id));

  const affected = () => [zoneKeys.zone(zone.name), trashKeys.zone(zone.name), recordKeys.all];
  const remove = useChange({
    run: (record: DnsRecord) => recordsApi.remove(zone.name, record.id ?? ''),
    invalidate: affected,
    success: (_, record) => `Deleted ${record.type} record ${record.name}.`,
    zone: () => zone.name,
  });
  const removeMany = useChange({
    run: (ids: string[]) => recordsApi.bulkDelete(zone.name, ids),
    invalidate: affected,
    success: (answer) => `Deleted ${answer.deleted} ${answer.deleted === 1 ? 'record' : 'records'}.`,
    zone: () => zone.name,
    onDone: () => setSelected(new Set()),
  });

  const askDelete = async (record: DnsRecord) => {
    const yes = await confirm({
      title: 'Delete record',
      message: `Delete ${record.name} ${record.type} ${recordData(record)}? It stays in “Recently deleted” for 48 hours.`,
      confirmLabel: 'Delete',
    });
    if (yes) remove.mutate(record);
  };
  const askDeleteMany = async () => {
    const yes = await confirm({
      title: 'Delete records',
      message: `Delete the ${chosen.length} selected records? They stay in “Recently deleted” for 48 hours.`,
      confirmLabel: `Delete ${chosen.length}`,
    });
    if (yes) removeMany.mutate(chosen);
  };

  const toggle = (id: string) =>
    setSelected((old) => {
      const next = new Set(old);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const pageIds = rows.map((r) => r.id ?? '');
  const allOnPage = pageIds.length > 0 && pageIds.every((id) => selected.has(id));
  const togglePage = () =>
    setSelected((old) => {
      const next = new Set(old);
      for (const id of pageIds) {
        if (allOnPage) next.delete(id);
        else next.add(id);
      }
      return next;
    });

  return (
    <div className="panel">
      <div className="toolbar">
        <label className="field field-inline grow">
          <span className="visually-hidden">Filter by name or value</span>
          <input
            type="search"
            placeholder="Filter by name or value"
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
        {chosen.length > 0 && (
          <button type="button" className="button button-danger" onClick={() => void askDeleteMany()} disabled={removeMany.isPending}>
            Delete selected ({chosen.length})
          </button>
        )}
        <button type="button" className="button button-primary" onClick={() => setEditing({ mode: 'create' })}>
          Add record
        </button>
      </div>

      {zone.records.length === 0 ? (
        <EmptyState title="This zone has no records yet.">
          Add one with “Add record”: an A record for the zone's own name is a common start.
        </EmptyState>
      ) : filtered.length === 0 ? (
        <EmptyState title="No record matches the filter.">Change the text or the type, or clear them.</EmptyState>
      ) : (
        <div className="table-wrap">
          <table className="table records-table" aria-label="Records">
            <thead>
              <tr>
                <th className="col-check">
                  <input type="checkbox" aria-label="Select all on this page" checked={allOnPage} onChange={togglePage} />
                </th>
                <th>Name</th>
                <th>Type</th>
                <th>Value</th>
                <th className="col-num">TTL</th>
                <th className="col-actions">Actions</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((record, index) => {
                const id = record.id ?? '';
                const data = recordData(record);
                return (
                  <tr key={rowKey(record, index)} data-record-id={id}>
                    <td className="col-check">
                      <input
                        type="checkbox"
                        aria-label={`Select ${record.name} ${record.type}`}
                        checked={selected.has(id)}
                        onChange={() => toggle(id)}
                      />
                    </td>
                    <td className="mono">{record.name}</td>
                    <td>
                      <span className="badge">{record.type}</span>
                    </td>
                    <td className="mono value-cell" title={data}>
                      {data}
                    </td>
                    <td className="col-num">{record.ttl}</td>
                    <td className="col-actions">
                      <CopyButton text={record.value} what="Value" />
                      <button type="button" className="button button-small" onClick={() => setEditing({ mode: 'edit', record })}>
                        Edit
                      </button>
                      <button type="button" className="button button-small button-danger-text" onClick={() => void askDelete(record)}>
                        Delete
                      </button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      <div className="table-footer">
        <span className="muted small">
          {filtered.length === zone.records.length
            ? `${zone.records.length} records`
            : `${filtered.length} of ${zone.records.length} records`}
        </span>
        <Pager page={shownPage} pages={pages} onPage={setPage} label="Record list" />
      </div>
      {editing && (
        <RecordDialog
          zone={zone.name}
          record={editing.mode === 'edit' ? editing.record : undefined}
          onClose={() => setEditing(null)}
        />
      )}
    </div>
  );
}
