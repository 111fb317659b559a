import { useQuery } from '@tanstack/react-query';
import { useEffect, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { zoneDefaultsApi, zoneDefaultsKeys } from '../../api/zoneDefaults';
import { zoneKeys, zonesApi, type CreateZoneInput } from '../../api/zones';
import { Dialog } from '../../ui/Dialog';
import { ErrorNote } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { TextField } from '../TextField';

const DEFAULT_TTL = 3600;

export function AddZoneDialog({ onClose }: { onClose: () => void }) {
  const navigate = useNavigate();
  const defaults = useQuery({ queryKey: zoneDefaultsKeys.defaults, queryFn: ({ signal }) => zoneDefaultsApi.get(signal) });
  const hasDefaults = (defaults.data?.nameservers.length ?? 0) > 0;
  const [name, setName] = useState('');
  const [ttl, setTtl] = useState(String(DEFAULT_TTL));
  const [useDefaults, setUseDefaults] = useState(false);
  const [nameserver, setNameserver] = useState('');
  const [adminEmail, setAdminEmail] = useState('');
  const [problem, setProblem] = useState<string | null>(null);

  // Defaults are chosen for the user once they are known to exist.
  useEffect(() => {
    if (hasDefaults) setUseDefaults(true);
  }, [hasDefaults]);

  const create = useChange({
    run: (input: CreateZoneInput) => zonesApi.create(input),
    invalidate: () => [zoneKeys.lists],
    success: (_, input) => `Zone ${input.name} created.`,
    onDone: (_, input) => {
      onClose();
      navigate(`/zones/${encodeURIComponent(input.name)}`);
    },
    errorInline: true,
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const zone = name.trim().toLowerCase();
    if (!zone) return setProblem('Zone name is required.');
    setProblem(null);
    const number = Number.parseInt(ttl, 10);
    const input: CreateZoneInput = {
      name: zone,
      type: 'master',
      default_ttl: Number.isNaN(number) ? DEFAULT_TTL : number,
      use_defaults: useDefaults,
    };
    if (!useDefaults) {
      if (nameserver.trim()) input.nameserver = nameserver.trim();
      if (adminEmail.trim()) input.admin_email = adminEmail.trim();
    }
    create.mutate(input);
  };

  return (
    <Dialog title="Add zone" onClose={onClose}>
      <form onSubmit={submit} noValidate className="form">
        <TextField label="Zone name" name="zone" placeholder="example.com" autoFocus value={name} onChange={setName} />
        <TextField label="Default TTL (seconds)" name="ttl" inputMode="numeric" value={ttl} onChange={setTtl} />
        <label className="check">
          <input type="checkbox" checked={useDefaults} onChange={(e) => setUseDefaults(e.target.checked)} />
          <span>
            Use the zone defaults
            <span className="muted small">
              {' '}
              {hasDefaults
                ? `(name servers ${defaults.data!.nameservers.join(', ')})`
                : '(none set yet: Configuration → Zone defaults)'}
            </span>
          </span>
        </label>
        {!useDefaults && (
          <>
            <TextField label="Primary name server" name="nameserver" placeholder="ns1.example.com" value={nameserver} onChange={setNameserver} />
            <TextField label="Admin mailbox" name="admin_email" placeholder="hostmaster@example.com" value={adminEmail} onChange={setAdminEmail} />
          </>
        )}
        {problem && (
          <div className="alert alert-error" role="alert">
            {problem}
          </div>
        )}
        {create.isError && <ErrorNote error={create.error} />}
        <div className="dialog-actions">
          <button type="button" className="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="button button-primary" disabled={create.isPending}>
            {create.isPending ? 'Creating…' : 'Create zone'}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
