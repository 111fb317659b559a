import { useQuery } from '@tanstack/react-query';
import { useState, type FormEvent } from 'react';
import { templateKeys, templatesApi, type TemplateRecord, type ZoneTemplate } from '../../api/templates';
import { useConfirm } from '../../ui/Confirm';
import { PageHeader } from '../../ui/PageHeader';
import { ErrorNote, Loading } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { TextField } from '../TextField';

export function TemplatesPage() {
  const confirm = useConfirm();
  const list = useQuery({ queryKey: templateKeys.list, queryFn: ({ signal }) => templatesApi.list(signal) });
  const remove = useChange({
    run: (item: ZoneTemplate) => templatesApi.remove(item.id),
    invalidate: () => [templateKeys.list],
    success: (_, item) => `Template ${item.name} deleted.`,
  });
  const askDelete = async (item: ZoneTemplate) => {
    const yes = await confirm({ title: `Delete ${item.name}`, message: `Delete the template ${item.name}?`, confirmLabel: 'Delete' });
    if (yes) remove.mutate(item);
  };

  return (
    <section>
      <PageHeader title="Templates" summary="Record sets to start new zones from: four built in, and your own." />
      <div className="stack">
        <TemplateForm />
        {list.isPending && <Loading what="templates" />}
        {list.isError && <ErrorNote error={list.error} onRetry={() => void list.refetch()} />}
        {list.data?.map((item) => (
          <article key={item.id} className="panel" aria-label={`Template ${item.name}`}>
            <div className="toolbar">
              <h2 className="grow">
                {item.name} {item.builtin && <span className="badge">built in</span>}
              </h2>
              {!item.builtin && (
                <button type="button" className="button button-small button-danger-text" onClick={() => void askDelete(item)}>
                  Delete
                </button>
              )}
            </div>
            <p className="muted">{item.description}</p>
            {item.records.length === 0 ? (
              <p className="muted small">No records: the zone's SOA and NS only.</p>
            ) : (
              <TemplateRecords records={item.records} />
            )}
          </article>
        ))}
      </div>
    </section>
  );
}

export function TemplateRecords({ records }: { records: TemplateRecord[] }) {
  return (
    <div className="table-wrap">
      <table className="table">
        <thead>
          <tr>
            <th>Name</th>
            <th>Type</th>
            <th>Value</th>
            <th className="col-num">TTL</th>
          </tr>
        </thead>
        <tbody>
          {records.map((r, i) => (
            <tr key={i}>
              <td className="mono">{r.name}</td>
              <td>
                <span className="badge">{r.type}</span>
              </td>
              <td className="mono value-cell">{r.priority !== undefined ? `${r.priority} ${r.value}` : r.value}</td>
              <td className="col-num">{r.ttl}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

interface Row {
  name: string;
  type: string;
  value: string;
  ttl: string;
  priority: string;
}

const emptyRow = (): Row => ({ name: '', type: 'A', value: '', ttl: '3600', priority: '' });

// Rows with neither name nor value are left out.
function toRecords(rows: Row[]): TemplateRecord[] {
  return rows
    .filter((r) => r.name.trim() || r.value.trim())
    .map((r) => {
      const record: TemplateRecord = {
        name: r.name.trim() || '@',
        type: r.type,
        value: r.value.trim(),
        ttl: Number.parseInt(r.ttl, 10) || 3600,
      };
      const priority = Number.parseInt(r.priority, 10);
      if (!Number.isNaN(priority)) record.priority = priority;
      return record;
    });
}

function TemplateForm() {
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [rows, setRows] = useState<Row[]>([emptyRow()]);
  const [problem, setProblem] = useState<string | null>(null);
  const create = useChange({
    run: templatesApi.create,
    invalidate: () => [templateKeys.list],
    success: (made) => `Template ${made.name} saved.`,
    onDone: () => {
      setName('');
      setDescription('');
      setRows([emptyRow()]);
    },
    errorInline: true,
  });
  const edit = (index: number, field: keyof Row, value: string) =>
    setRows((list) => list.map((r, i) => (i === index ? { ...r, [field]: value } : r)));

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!name.trim()) return setProblem('Name is required.');
    setProblem(null);
    create.mutate({ name: name.trim(), description: description.trim(), records: toRecords(rows) });
  };

  return (
    <form className="panel form" onSubmit={submit} noValidate aria-label="New template">
      <h2>New template</h2>
      <div className="form-row">
        <TextField label="Name" name="template-name" value={name} onChange={setName} />
        <TextField label="Description" name="template-description" value={description} onChange={setDescription} />
      </div>
      {rows.map((row, i) => (
        <div className="form-row" key={i} aria-label={`Record row ${i + 1}`} role="group">
          <TextField label="Name" name={`row-name-${i}`} placeholder="@" value={row.name} onChange={(v) => edit(i, 'name', v)} />
          <label className="field">
            <span>Type</span>
            <select name={`row-type-${i}`} value={row.type} onChange={(e) => edit(i, 'type', e.target.value)}>
              {['A', 'AAAA', 'CNAME', 'MX', 'NS', 'TXT', 'CAA', 'SRV', 'PTR'].map((t) => (
                <option key={t}>{t}</option>
              ))}
            </select>
          </label>
          <TextField label="Value" name={`row-value-${i}`} value={row.value} onChange={(v) => edit(i, 'value', v)} />
          <TextField label="TTL" name={`row-ttl-${i}`} inputMode="numeric" value={row.ttl} onChange={(v) => edit(i, 'ttl', v)} />
          <TextField label="Priority" name={`row-priority-${i}`} inputMode="numeric" value={row.priority} onChange={(v) => edit(i, 'priority', v)} />
        </div>
      ))}
      <div>
        <button type="button" className="button button-small" onClick={() => setRows((list) => [...list, emptyRow()])}>
          Add record row
        </button>
      </div>
      {problem && (
        <div className="alert alert-error" role="alert">
          {problem}
        </div>
      )}
      {create.isError && <ErrorNote error={create.error} />}
      <div>
        <button type="submit" className="button button-primary" disabled={create.isPending}>
          Save template
        </button>
      </div>
    </form>
  );
}
