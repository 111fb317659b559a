import { useQuery } from '@tanstack/react-query';
import { useEffect, useState, type FormEvent } from 'react';
import { replicationApi, replicationKeys, type NewSecondary } from '../../api/replication';
import { CopyButton } from '../../ui/CopyButton';
import { ErrorNote, Loading } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { TextField } from '../TextField';

// Where secondaries reach this server, and the catalog zone's name.
export function ReplicationSettingsForm() {
  const settings = useQuery({ queryKey: replicationKeys.settings, queryFn: ({ signal }) => replicationApi.settings(signal) });
  const [addresses, setAddresses] = useState('');
  const [catalog, setCatalog] = useState('');
  useEffect(() => {
    if (!settings.data) return;
    setAddresses(settings.data.primary_addresses.join(', '));
    setCatalog(settings.data.catalog_zone);
  }, [settings.data]);
  const save = useChange({
    run: replicationApi.saveSettings,
    invalidate: () => [replicationKeys.settings],
    success: 'Replication settings saved.',
    errorInline: true,
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const list = addresses.split(/[\s,]+/).filter(Boolean);
    save.mutate({ catalog_zone: catalog.trim(), primary_addresses: list });
  };
  if (settings.isPending) return <Loading what="replication settings" />;
  if (settings.isError) return <ErrorNote error={settings.error} onRetry={() => void settings.refetch()} />;
  return (
    <form className="panel form" onSubmit={submit} noValidate aria-label="Replication settings">
      <h2>This server</h2>
      <div className="form-row">
        <TextField
          label="Addresses secondaries reach this server at"
          name="primary-addresses"
          placeholder="192.0.2.1, 2001:db8::1"
          value={addresses}
          onChange={setAddresses}
        />
        <TextField label="Catalog zone" name="catalog-zone" value={catalog} onChange={setCatalog} />
      </div>
      {save.isError && <ErrorNote error={save.error} />}
      <div>
        <button type="submit" className="button button-primary" disabled={save.isPending}>
          Save
        </button>
      </div>
    </form>
  );
}

export function AddSecondaryForm() {
  const [name, setName] = useState('');
  const [address, setAddress] = useState('');
  const [port, setPort] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [created, setCreated] = useState<NewSecondary | null>(null);
  const create = useChange({
    run: replicationApi.create,
    invalidate: () => [replicationKeys.secondaries],
    success: (s) => `Secondary ${s.name} added.`,
    onDone: (s) => {
      setCreated(s);
      setName('');
      setAddress('');
      setPort('');
    },
    errorInline: true,
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!name.trim() || !address.trim()) return setProblem('Name and address are required.');
    const number = port.trim() === '' ? undefined : Number(port);
    if (number !== undefined && !(Number.isInteger(number) && number >= 1 && number <= 65535)) {
      return setProblem('The port must be a number from 1 to 65535.');
    }
    setProblem(null);
    setCreated(null);
    create.mutate({ name: name.trim(), address: address.trim(), ...(number !== undefined ? { port: number } : {}) });
  };
  return (
    <form className="panel form" onSubmit={submit} noValidate aria-label="Add secondary">
      <h2>Add secondary</h2>
      <div className="form-row">
        <TextField label="Name" name="secondary-name" placeholder="ns2" value={name} onChange={setName} />
        <TextField label="Address" name="secondary-address" placeholder="192.0.2.2" value={address} onChange={setAddress} />
        <TextField label="Port (default 53)" name="secondary-port" inputMode="numeric" value={port} onChange={setPort} />
      </div>
      {problem && (
        <div className="alert alert-error" role="alert">
          {problem}
        </div>
      )}
      {create.isError && <ErrorNote error={create.error} />}
      {created && (
        <div className="alert" role="status" data-testid="new-secondary-key">
          <p>
            TSIG key <span className="mono">{created.key_name}</span> for {created.name}. The secret is shown only now; the
            configuration snippets carry it too.
          </p>
          <p className="mono value-cell">{created.key_secret}</p>
          <CopyButton text={created.key_secret} what="Secret" />
        </div>
      )}
      <div>
        <button type="submit" className="button button-primary" disabled={create.isPending}>
          Add secondary
        </button>
      </div>
    </form>
  );
}
