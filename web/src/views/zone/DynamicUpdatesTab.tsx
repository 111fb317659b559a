import { useQuery } from '@tanstack/react-query';
import { useState, type FormEvent } from 'react';
import { updateKeyKeys, updateKeysApi, type UpdateGrant, type UpdateKey } from '../../api/updateKeys';
import { useConfirm } from '../../ui/Confirm';
import { CopyButton } from '../../ui/CopyButton';
import { formatTime } from '../../ui/format';
import { EmptyState, ErrorNote, Loading } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { TextField } from '../TextField';
import type { ZoneTabProps } from './tabs';
import { updateSnippets } from './updateSnippets';

const grantText = (g: UpdateGrant) => `${g.match} ${g.name} ${g.types?.length ? g.types.join(' ') : '(default types)'}`;

// TSIG keys that may send RFC 2136 updates to this zone, with their grants.
export function DynamicUpdatesTab({ zone: detail }: ZoneTabProps) {
  const zone = detail.name;
  const confirm = useConfirm();
  const keys = useQuery({ queryKey: updateKeyKeys.list(zone), queryFn: ({ signal }) => updateKeysApi.list(zone, signal) });
  const [name, setName] = useState('');
  const [grantName, setGrantName] = useState('_acme-challenge');
  const [match, setMatch] = useState<UpdateGrant['match']>('name');
  const [types, setTypes] = useState('TXT');
  const [fresh, setFresh] = useState<UpdateKey | null>(null);

  const create = useChange({
    run: (grant: UpdateGrant & { key: string }) => updateKeysApi.create(zone, grant.key, [{ name: grant.name, match: grant.match, types: grant.types }]),
    invalidate: () => [updateKeyKeys.list(zone)],
    success: (answer) => `Key ${answer.key_name} created.`,
    onDone: (answer) => {
      setFresh(answer);
      setName('');
    },
    errorInline: true,
  });
  const remove = useChange({
    run: (key: UpdateKey) => updateKeysApi.remove(zone, key.key_name),
    invalidate: () => [updateKeyKeys.list(zone), ['zone']],
    success: (_, key) => `Key ${key.key_name} deleted.`,
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!name.trim()) return;
    create.mutate({ key: name.trim(), name: grantName.trim(), match, types: types.split(/[\s,]+/).filter(Boolean) });
  };
  const askRemove = async (key: UpdateKey) => {
    const yes = await confirm({
      title: `Delete ${key.key_name}`,
      message: 'Delete this key? Clients using it can no longer update the zone.',
      confirmLabel: 'Delete key',
    });
    if (yes) remove.mutate(key);
  };

  return (
    <section className="panel stack" aria-label="Dynamic updates">
      <p className="muted">
        Keys here may change this zone through RFC 2136 (DNS UPDATE), as ACME clients and DHCP servers do. While a zone takes updates, BIND
        rewrites its file in its own layout.
      </p>
      <form className="stack" onSubmit={submit} noValidate aria-label="Create update key">
        <TextField label="Key name" name="update-key-name" placeholder={`acme.${zone}`} value={name} onChange={setName} />
        <TextField label="Grant name" name="grant-name" value={grantName} onChange={setGrantName} />
        <label className="field">
          <span>Match</span>
          <select name="grant-match" value={match} onChange={(e) => setMatch(e.target.value as UpdateGrant['match'])}>
            <option value="name">name</option>
            <option value="subdomain">subdomain</option>
            <option value="wildcard">wildcard</option>
          </select>
        </label>
        <TextField label="Types" name="grant-types" value={types} onChange={setTypes} />
        <button type="submit" className="button button-primary" disabled={create.isPending || !name.trim()}>
          Create key
        </button>
      </form>
      {create.isError && <ErrorNote error={create.error} />}
      {fresh && (
        <div className="alert alert-info new-secret" role="status">
          <p>
            <strong>Save this secret now — it will not be shown again.</strong>
          </p>
          <code className="mono secret" data-testid="new-update-secret">
            {fresh.secret}
          </code>
          {updateSnippets(fresh, window.location.hostname).map((snippet) => (
            <div key={snippet.label} className="stack">
              <strong>{snippet.label}</strong>
              <pre className="mono">{snippet.text}</pre>
              <CopyButton text={snippet.text} what={snippet.label} />
            </div>
          ))}
          <button type="button" className="button button-small" onClick={() => setFresh(null)}>
            Done
          </button>
        </div>
      )}
      {keys.isPending && <Loading what="update keys" />}
      {keys.isError && <ErrorNote error={keys.error} onRetry={() => void keys.refetch()} />}
      {keys.data?.length === 0 && <EmptyState title="No update keys.">The zone takes no dynamic updates.</EmptyState>}
      {keys.data && keys.data.length > 0 && (
        <div className="table-wrap">
          <table className="table table-stack" aria-label="Update keys">
            <thead>
              <tr>
                <th>Key</th>
                <th>Grants</th>
                <th>Created</th>
                <th className="col-actions">Actions</th>
              </tr>
            </thead>
            <tbody>
              {keys.data.map((key) => (
                <tr key={key.key_name}>
                  <td className="mono">{key.key_name}</td>
                  <td>{key.grants.map(grantText).join('; ')}</td>
                  <td>{formatTime(key.created_at)}</td>
                  <td className="col-actions">
                    <button type="button" className="button button-small button-danger-text" onClick={() => void askRemove(key)}>
                      Delete
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
