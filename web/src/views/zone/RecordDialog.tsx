import { useState, type FormEvent } from 'react';
import { RECORD_TYPES, recordKeys, recordsApi, type DnsRecord, type RecordInput } from '../../api/records';
import { zoneKeys } from '../../api/zones';
import { Dialog } from '../../ui/Dialog';
import { ErrorNote } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { TextField } from '../TextField';

const VALUE_HINTS: Record<string, string> = {
  A: '192.0.2.10',
  AAAA: '2001:db8::10',
  CNAME: 'target.example.com',
  MX: 'mail.example.com',
  NS: 'ns1.example.com',
  TXT: 'v=spf1 mx -all',
  CAA: '0 issue "letsencrypt.org"',
  SRV: 'sip.example.com',
  PTR: 'host.example.com',
};

const numberText = (value: number | undefined, fallback: string) => (value === undefined ? fallback : String(value));

export function RecordDialog({ zone, record, onClose }: { zone: string; record?: DnsRecord; onClose: () => void }) {
  const [name, setName] = useState(record?.name ?? '@');
  const [type, setType] = useState(record?.type ?? 'A');
  const [value, setValue] = useState(record?.value ?? '');
  const [ttl, setTtl] = useState(numberText(record?.ttl, '3600'));
  const [priority, setPriority] = useState(numberText(record?.priority, '10'));
  const [weight, setWeight] = useState(numberText(record?.weight, '0'));
  const [port, setPort] = useState(numberText(record?.port, ''));
  const [problem, setProblem] = useState<string | null>(null);

  const save = useChange({
    run: (input: RecordInput) =>
      record ? recordsApi.update(zone, record.id ?? '', input) : recordsApi.create(zone, input),
    invalidate: () => [zoneKeys.zone(zone), recordKeys.all],
    success: (_, input) => `${record ? 'Saved' : 'Added'} ${input.type} record ${input.name}.`,
    zone: () => zone,
    onDone: onClose,
    errorInline: true,
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const input = readInput();
    if (typeof input === 'string') return setProblem(input);
    setProblem(null);
    save.mutate(input);
  };

  // The form's own checks; the service checks everything again.
  const readInput = (): RecordInput | string => {
    if (!name.trim()) return 'Name is required (use @ for the zone itself).';
    if (!value.trim()) return 'Value is required.';
    const ttlNumber = wholeNumber(ttl);
    if (ttlNumber === null) return 'TTL must be a whole number of seconds.';
    const input: RecordInput = { name: name.trim(), type, value: type === 'TXT' ? value : value.trim(), ttl: ttlNumber };
    if (type === 'MX' || type === 'SRV') {
      const p = wholeNumber(priority);
      if (p === null || p > 65535) return 'Priority must be a number from 0 to 65535.';
      input.priority = p;
    }
    if (type === 'SRV') {
      const w = wholeNumber(weight);
      const n = wholeNumber(port);
      if (w === null || w > 65535) return 'Weight must be a number from 0 to 65535.';
      if (n === null || n > 65535) return 'Port must be a number from 0 to 65535.';
      input.weight = w;
      input.port = n;
    }
    return input;
  };

  return (
    <Dialog title={record ? 'Edit record' : 'Add record'} onClose={onClose} wide>
      <form onSubmit={submit} noValidate className="form">
        <div className="form-row">
          <TextField label="Name" name="name" autoFocus value={name} onChange={setName} />
          <label className="field">
            <span>Type</span>
            <select name="type" value={type} onChange={(e) => setType(e.target.value)}>
              {RECORD_TYPES.map((t) => (
                <option key={t}>{t}</option>
              ))}
            </select>
          </label>
          <TextField label="TTL" name="ttl" inputMode="numeric" value={ttl} onChange={setTtl} />
        </div>
        {(type === 'MX' || type === 'SRV') && (
          <div className="form-row">
            <TextField label="Priority" name="priority" inputMode="numeric" value={priority} onChange={setPriority} />
            {type === 'SRV' && (
              <>
                <TextField label="Weight" name="weight" inputMode="numeric" value={weight} onChange={setWeight} />
                <TextField label="Port" name="port" inputMode="numeric" value={port} onChange={setPort} />
              </>
            )}
          </div>
        )}
        {type === 'TXT' ? (
          <label className="field">
            <span>Value</span>
            <textarea
              name="value"
              rows={4}
              className="mono"
              value={value}
              placeholder={VALUE_HINTS.TXT}
              onChange={(e) => setValue(e.target.value)}
              onKeyDown={(e) => {
                // Text records hold no line breaks: Enter saves, as in the other fields.
                if (e.key === 'Enter') {
                  e.preventDefault();
                  e.currentTarget.form?.requestSubmit();
                }
              }}
            />
            <span className="muted small">{new TextEncoder().encode(value).length} bytes; long texts are split into 255-byte strings in the file.</span>
          </label>
        ) : (
          <TextField label="Value" name="value" className="mono" placeholder={VALUE_HINTS[type]} value={value} onChange={setValue} />
        )}
        {problem && (
          <div className="alert alert-error" role="alert">
            {problem}
          </div>
        )}
        {save.isError && <ErrorNote error={save.error} />}
        <div className="dialog-actions">
          <button type="button" className="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="button button-primary" disabled={save.isPending}>
            {save.isPending ? 'Saving…' : record ? 'Save record' : 'Add record'}
          </button>
        </div>
      </form>
    </Dialog>
  );
}

function wholeNumber(text: string): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  return Number.parseInt(text, 10);
}
