import { useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { zoneKeys, zonesApi, type UpdateZoneInput } from '../../api/zones';
import { useConfirm } from '../../ui/Confirm';
import { ErrorNote } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { TextField } from '../TextField';
import type { ZoneTabProps } from './tabs';

export function ZoneSettingsTab({ zone }: ZoneTabProps) {
  const navigate = useNavigate();
  const confirm = useConfirm();
  const [nameserver, setNameserver] = useState(zone.nameserver);
  const [adminEmail, setAdminEmail] = useState(zone.admin_email);
  const [ttl, setTtl] = useState(String(zone.default_ttl));
  const [useDefaults, setUseDefaults] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);

  const update = useChange({
    run: (input: UpdateZoneInput) => zonesApi.update(zone.name, input),
    invalidate: () => [zoneKeys.zone(zone.name)],
    success: 'Zone settings saved.',
    zone: () => zone.name,
    errorInline: true,
  });
  const remove = useChange({
    run: () => zonesApi.remove(zone.name),
    success: `Zone ${zone.name} deleted.`,
    onDone: () => navigate('/zones', { replace: true }),
    invalidate: () => [zoneKeys.lists],
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const number = Number(ttl.trim());
    if (ttl.trim() === '' || !Number.isFinite(number) || number < 0) {
      return setProblem('Default TTL must be a non-negative number.');
    }
    setProblem(null);
    const input: UpdateZoneInput = { default_ttl: Math.trunc(number), use_defaults: useDefaults };
    if (!useDefaults && nameserver.trim()) input.nameserver = nameserver.trim();
    if (!useDefaults && adminEmail.trim()) input.admin_email = adminEmail.trim();
    update.mutate(input);
  };

  const askDelete = async () => {
    const yes = await confirm({
      title: 'Delete zone',
      message: `Delete the zone ${zone.name} with all ${zone.records.length} records? BIND stops serving it at once, and its deleted-record history goes with it.`,
      confirmLabel: 'Delete zone',
    });
    if (yes) remove.mutate();
  };

  return (
    <div className="stack">
      <form className="panel form" onSubmit={submit} noValidate aria-label="Zone settings">
        <h2>Start of authority</h2>
        <label className="check">
          <input type="checkbox" checked={useDefaults} onChange={(e) => setUseDefaults(e.target.checked)} />
          <span>Use the zone defaults (replaces the apex name servers with the default ones)</span>
        </label>
        {!useDefaults && (
          <>
            <TextField label="Primary name server" name="nameserver" value={nameserver} onChange={setNameserver} />
            <TextField label="Admin mailbox" name="admin_email" value={adminEmail} onChange={setAdminEmail} />
          </>
        )}
        <TextField label="Default TTL (seconds)" name="default_ttl" inputMode="numeric" value={ttl} onChange={setTtl} />
        {problem && (
          <div className="alert alert-error" role="alert">
            {problem}
          </div>
        )}
        {update.isError && <ErrorNote error={update.error} />}
        <div>
          <button type="submit" className="button button-primary" disabled={update.isPending}>
            {update.isPending ? 'Saving…' : 'Save settings'}
          </button>
        </div>
      </form>
      <div className="panel danger-zone">
        <h2>Danger zone</h2>
        <p className="muted">Deleting a zone removes its file, its declaration and its history. It cannot be undone.</p>
        <button type="button" className="button button-danger" onClick={() => void askDelete()} disabled={remove.isPending}>
          Delete zone
        </button>
      </div>
    </div>
  );
}
