import { useQuery } from '@tanstack/react-query';
import { useState, type FormEvent } from 'react';
import { tokenKeys, tokensApi, type ApiToken, type NewToken } from '../../api/tokens';
import { useConfirm } from '../../ui/Confirm';
import { CopyButton } from '../../ui/CopyButton';
import { formatTime } from '../../ui/format';
import { EmptyState, ErrorNote, Loading } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { TextField } from '../TextField';
import { TokenScopeFields } from './TokenScopeFields';
import { EMPTY_SCOPE_FORM, expiryOf, scopeOf, scopeText } from './tokenScope';

export const REVOKE_QUESTION = 'Revoke this token? Any scripts using it will stop working.';

// API tokens: created with a name, shown once, revoked by id.
export function TokensPanel() {
  const confirm = useConfirm();
  const tokens = useQuery({ queryKey: tokenKeys.list, queryFn: ({ signal }) => tokensApi.list(signal) });
  const [name, setName] = useState('');
  const [fresh, setFresh] = useState<NewToken | null>(null);
  const [scopeForm, setScopeForm] = useState(EMPTY_SCOPE_FORM);

  const create = useChange({
    run: tokensApi.create,
    invalidate: () => [tokenKeys.list],
    success: (_, request) => `Token ${request.name} created.`,
    onDone: (answer) => {
      setFresh(answer);
      setName('');
      setScopeForm(EMPTY_SCOPE_FORM);
    },
    errorInline: true,
  });
  const revoke = useChange({
    run: (token: ApiToken) => tokensApi.revoke(token.id),
    invalidate: () => [tokenKeys.list],
    success: (_, token) => `Token ${token.name} revoked.`,
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!name.trim()) return;
    create.mutate({ name: name.trim(), scope: scopeOf(scopeForm), expires_at: expiryOf(scopeForm) });
  };
  const askRevoke = async (token: ApiToken) => {
    const yes = await confirm({ title: `Revoke ${token.name}`, message: REVOKE_QUESTION, confirmLabel: 'Revoke' });
    if (yes) revoke.mutate(token);
  };

  return (
    <div className="panel stack">
      <h2>API tokens</h2>
      <p className="muted">Scripts send a token in the X-API-Key header. The token is shown once, when it is created.</p>
      <form className="inline-form" onSubmit={submit} noValidate aria-label="Create token">
        <TextField label="Token name" name="token-name" placeholder="backup script" value={name} onChange={setName} />
        <TokenScopeFields form={scopeForm} onChange={setScopeForm} />
        <button type="submit" className="button button-primary" disabled={create.isPending || !name.trim()}>
          Create token
        </button>
      </form>
      {create.isError && <ErrorNote error={create.error} />}
      {fresh && (
        <div className="alert alert-info new-secret" role="status">
          <p>
            <strong>{fresh.message}</strong>
          </p>
          <code className="mono secret" data-testid="new-token">
            {fresh.token}
          </code>
          <div className="button-row">
            <CopyButton text={fresh.token} what="Token" />
            <button type="button" className="button button-small" onClick={() => setFresh(null)}>
              Done
            </button>
          </div>
        </div>
      )}
      {tokens.isPending && <Loading what="tokens" />}
      {tokens.isError && <ErrorNote error={tokens.error} onRetry={() => void tokens.refetch()} />}
      {tokens.data?.length === 0 && <EmptyState title="No API tokens.">Create one for each script that uses the API.</EmptyState>}
      {tokens.data && tokens.data.length > 0 && (
        <div className="table-wrap">
          <table className="table table-stack" aria-label="API tokens">
            <thead>
              <tr>
                <th>Name</th>
                <th>ID</th>
                <th>Scope</th>
                <th>Expires</th>
                <th>Created</th>
                <th>Last used</th>
                <th className="col-actions">Actions</th>
              </tr>
            </thead>
            <tbody>
              {tokens.data.map((token) => (
                <tr key={token.id}>
                  <td>{token.name}</td>
                  <td className="mono">{token.id}</td>
                  <td>{scopeText(token.scope)}</td>
                  <td>{formatTime(token.expires_at, 'never')}</td>
                  <td>{formatTime(token.created_at)}</td>
                  <td>{formatTime(token.last_used, 'never')}</td>
                  <td className="col-actions">
                    <button type="button" className="button button-small button-danger-text" onClick={() => void askRevoke(token)}>
                      Revoke
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
