import { useQuery } from '@tanstack/react-query';
import { useEffect, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { answerWarnings, describeError } from '../../api/client';
import { fillTemplate, templateParameters, valueLabel } from '../../api/templateValues';
import { templateKeys, templatesApi } from '../../api/templates';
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
  const [nameserver, setNameserver] = useState<string | null>(null);
  const [address, setAddress] = useState<string | null>(null);
  const [adminEmail, setAdminEmail] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const templates = useQuery({ queryKey: templateKeys.list, queryFn: ({ signal }) => templatesApi.list(signal) });
  const [templateId, setTemplateId] = useState('');
  const chosenTemplate = templates.data?.find((t) => t.id === templateId);
  const parameters = chosenTemplate ? templateParameters(chosenTemplate.records) : [];
  const [values, setValues] = useState<Record<string, string | undefined>>({});

  // Defaults are chosen for the user once they are known to exist.
  useEffect(() => {
    if (hasDefaults) setUseDefaults(true);
  }, [hasDefaults]);

  // The name server is offered, not typed: the defaults' first, else ns1
  // of the new zone. One inside the zone needs its address, which the
  // defaults' server address fills in.
  const zoneName = name.trim().toLowerCase().replace(/\.$/, '');
  const firstDefault = defaults.data?.nameservers[0] ?? '';
  const shownNameserver = nameserver ?? (firstDefault || (zoneName ? `ns1.${zoneName}` : ''));
  const usedNameserver = (useDefaults ? firstDefault : shownNameserver).trim().toLowerCase().replace(/\.$/, '');
  const insideZone = zoneName !== '' && (usedNameserver === zoneName || usedNameserver.endsWith(`.${zoneName}`));
  const defaultAddress = defaults.data?.server_ip ?? '';
  const needsAddress = insideZone && !(useDefaults && defaultAddress);
  const shownAddress = address ?? defaultAddress;

  // Addresses a template asks for start from this server's address.
  const valueOf = (name: string) => values[name] ?? (name.endsWith('_address') ? defaultAddress : '');

  const create = useChange({
    run: async (input: CreateZoneInput) => {
      const answer = await zonesApi.create(input);
      if (!chosenTemplate || chosenTemplate.records.length === 0) return answer;
      const given = Object.fromEntries(parameters.map((name) => [name, valueOf(name)]));
      const filled = fillTemplate(chosenTemplate.records, given, input.name);
      const notes = [...answerWarnings(answer)];
      if (filled.leftOut.length > 0) notes.push(`Left out of the template: ${filled.leftOut.join('; ')}.`);
      // The zone exists either way; a failed template insert is said, not hidden.
      if (filled.records.length > 0)
        await templatesApi
          .apply(input.name, filled.records)
          .catch((error: unknown) => notes.push(`The template's records were not added: ${describeError(error)}`));
      return { ...answer, warning: undefined, warnings: notes };
    },
    invalidate: (input) => [zoneKeys.lists, zoneKeys.zone(input.name)],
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
      if (shownNameserver.trim()) input.nameserver = shownNameserver.trim();
      if (adminEmail.trim()) input.admin_email = adminEmail.trim();
    }
    if (needsAddress) {
      if (!shownAddress.trim())
        return setProblem(`Name server address: ${usedNameserver} lies inside ${zone}, so give its IPv4 or IPv6 address.`);
      input.nameserver_ip = shownAddress.trim();
    }
    create.mutate(input);
  };

  return (
    <Dialog title="Add zone" onClose={onClose}>
      <form onSubmit={submit} noValidate className="form">
        <TextField label="Zone name" name="zone" placeholder="example.com" autoFocus value={name} onChange={setName} />
        <TextField label="Default TTL (seconds)" name="ttl" inputMode="numeric" value={ttl} onChange={setTtl} />
        <label className="field">
          <span>Template</span>
          <select name="template" value={templateId} onChange={(e) => setTemplateId(e.target.value)}>
            <option value="">No template</option>
            {templates.data?.map((t) => (
              <option key={t.id} value={t.id}>
                {t.name}
              </option>
            ))}
          </select>
          {chosenTemplate && <span className="muted small">{chosenTemplate.description}</span>}
        </label>
        {parameters.map((name) => (
          <TextField
            key={name}
            label={valueLabel(name)}
            name={`template-${name}`}
            value={valueOf(name)}
            onChange={(v) => setValues((old) => ({ ...old, [name]: v }))}
          />
        ))}
        {parameters.length > 0 && (
          <p className="muted small">A record whose value you leave empty is left out of the zone.</p>
        )}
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
            <TextField label="Primary name server" name="nameserver" placeholder="ns1.example.com" value={shownNameserver} onChange={setNameserver} />
            <TextField label="Admin mailbox" name="admin_email" placeholder="hostmaster@example.com" value={adminEmail} onChange={setAdminEmail} />
          </>
        )}
        {needsAddress && (
          <TextField
            label="Name server address"
            name="nameserver_ip"
            placeholder="203.0.113.10 or 2001:db8::53"
            value={shownAddress}
            onChange={setAddress}
          />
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
