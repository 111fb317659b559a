import { useQuery } from '@tanstack/react-query';
import { useState, type FormEvent } from 'react';
import { WEBHOOK_EVENTS, webhookKeys, webhooksApi, type Webhook, type WebhookInput } from '../../api/webhooks';
import { useConfirm } from '../../ui/Confirm';
import { formatTime } from '../../ui/format';
import { PageHeader } from '../../ui/PageHeader';
import { EmptyState, ErrorNote, Loading } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { TextField } from '../TextField';

export function WebhooksPage() {
  const confirm = useConfirm();
  const hooks = useQuery({ queryKey: webhookKeys.list, queryFn: ({ signal }) => webhooksApi.list(signal) });
  const remove = useChange({
    run: (hook: Webhook) => webhooksApi.remove(hook.id),
    invalidate: () => [webhookKeys.list],
    success: (_, hook) => `Webhook ${hook.name} deleted.`,
  });
  const test = useChange({
    run: (hook: Webhook) => webhooksApi.test(hook.id),
    invalidate: () => [webhookKeys.list],
    success: (_, hook) => `Test ping delivered to ${hook.name}.`,
  });
  const askDelete = async (hook: Webhook) => {
    const yes = await confirm({
      title: `Delete ${hook.name}`,
      message: `Delete the webhook ${hook.name}? ${hook.url} gets no further events.`,
      confirmLabel: 'Delete',
    });
    if (yes) remove.mutate(hook);
  };

  return (
    <section>
      <PageHeader title="Webhooks" summary="HTTP endpoints told about zone and record changes, signed when a secret is set." />
      <div className="stack">
        <WebhookForm />
        <div className="panel">
          {hooks.isPending && <Loading what="webhooks" />}
          {hooks.isError && <ErrorNote error={hooks.error} onRetry={() => void hooks.refetch()} />}
          {hooks.data?.length === 0 && (
            <EmptyState title="No webhooks yet.">Add an endpoint above to be told when zones and records change.</EmptyState>
          )}
          {hooks.data && hooks.data.length > 0 && (
            <div className="table-wrap">
              <table className="table table-stack" aria-label="Webhooks">
                <thead>
                  <tr>
                    <th>Name</th>
                    <th>URL</th>
                    <th>Events</th>
                    <th>Signed</th>
                    <th>Last delivery</th>
                    <th className="col-actions">Actions</th>
                  </tr>
                </thead>
                <tbody>
                  {hooks.data.map((hook) => (
                    <tr key={hook.id}>
                      <td>{hook.name}</td>
                      <td className="mono value-cell" title={hook.url}>
                        {hook.url}
                      </td>
                      <td>{hook.events.length === 0 ? 'all' : hook.events.join(', ')}</td>
                      <td>{hook.secret ? 'yes' : 'no'}</td>
                      <td>{formatTime(hook.last_triggered, 'never')}</td>
                      <td className="col-actions">
                        <button type="button" className="button button-small" disabled={test.isPending} onClick={() => test.mutate(hook)}>
                          Test
                        </button>
                        <button type="button" className="button button-small button-danger-text" onClick={() => void askDelete(hook)}>
                          Delete
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </div>
      </div>
    </section>
  );
}

function WebhookForm() {
  const [name, setName] = useState('');
  const [url, setUrl] = useState('');
  const [secret, setSecret] = useState('');
  const [events, setEvents] = useState<string[]>([]);
  const [problem, setProblem] = useState<string | null>(null);
  const create = useChange({
    run: webhooksApi.create,
    invalidate: () => [webhookKeys.list],
    success: (hook) => `Webhook ${hook.name} added.`,
    onDone: () => {
      setName('');
      setUrl('');
      setSecret('');
      setEvents([]);
    },
    errorInline: true,
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!name.trim() || !url.trim()) return setProblem('Name and URL are required.');
    if (!/^https?:\/\/[^/\s]+/i.test(url.trim())) return setProblem('The URL must start with http:// or https://.');
    setProblem(null);
    const input: WebhookInput = { name: name.trim(), url: url.trim(), events };
    if (secret) input.secret = secret;
    create.mutate(input);
  };
  const toggle = (name: string) =>
    setEvents((list) => (list.includes(name) ? list.filter((e) => e !== name) : [...list, name]));

  return (
    <form className="panel form" onSubmit={submit} noValidate aria-label="Add webhook">
      <h2>Add webhook</h2>
      <div className="form-row">
        <TextField label="Name" name="webhook-name" value={name} onChange={setName} />
        <TextField label="URL" name="webhook-url" placeholder="https://hooks.example.com/dns" value={url} onChange={setUrl} />
      </div>
      <TextField label="Secret (optional, signs each delivery)" name="webhook-secret" type="password" autoComplete="off" value={secret} onChange={setSecret} />
      <fieldset className="events">
        <legend>Events (none chosen: all events)</legend>
        {WEBHOOK_EVENTS.map((name) => (
          <label key={name} className="check">
            <input type="checkbox" checked={events.includes(name)} onChange={() => toggle(name)} />
            <span className="mono">{name}</span>
          </label>
        ))}
      </fieldset>
      {problem && (
        <div className="alert alert-error" role="alert">
          {problem}
        </div>
      )}
      {create.isError && <ErrorNote error={create.error} />}
      <div>
        <button type="submit" className="button button-primary" disabled={create.isPending}>
          Add webhook
        </button>
      </div>
    </form>
  );
}
