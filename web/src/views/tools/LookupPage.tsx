import { useMutation } from '@tanstack/react-query';
import { useEffect, useState, type FormEvent } from 'react';
import { useSearchParams } from 'react-router-dom';
import { LOOKUP_TYPES, lookupApi, type LookupAnswer, type LookupInput } from '../../api/lookup';
import { PageHeader } from '../../ui/PageHeader';
import { ErrorNote } from '../../ui/States';
import { TextField } from '../TextField';

const LOCAL_SERVER = '127.0.0.1';

export function LookupPage() {
  const [params] = useSearchParams();
  const [name, setName] = useState(params.get('name') ?? '');
  const [type, setType] = useState(params.get('type')?.toUpperCase() || 'A');
  const [server, setServer] = useState('');
  const [asked, setAsked] = useState<LookupInput | null>(null);
  const lookup = useMutation<LookupAnswer, Error, LookupInput>({ mutationFn: lookupApi.run });

  const run = (input: LookupInput) => {
    setAsked(input);
    lookup.mutate(input);
  };
  // Opened from a record: ask the local server at once.
  useEffect(() => {
    const fromRecord = params.get('name');
    if (fromRecord) run({ name: fromRecord, type: params.get('type')?.toUpperCase() || 'A', server: LOCAL_SERVER });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [params]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    run({ name: name.trim(), type, server: server.trim() || LOCAL_SERVER });
  };

  return (
    <section>
      <PageHeader title="DNS lookup" summary="Ask a name server, by default this one, and see dig's answer." />
      <div className="stack">
        <form className="panel form" onSubmit={submit} noValidate aria-label="Lookup">
          <div className="form-row">
            <TextField label="Name" name="lookup-name" placeholder="www.example.com" value={name} onChange={setName} />
            <label className="field">
              <span>Type</span>
              <select name="lookup-type" value={type} onChange={(e) => setType(e.target.value)}>
                {LOOKUP_TYPES.map((t) => (
                  <option key={t}>{t}</option>
                ))}
              </select>
            </label>
            <TextField label="Server" name="lookup-server" placeholder={LOCAL_SERVER} value={server} onChange={setServer} />
          </div>
          <div>
            <button type="submit" className="button button-primary" disabled={lookup.isPending}>
              {lookup.isPending ? 'Looking up…' : 'Look up'}
            </button>
          </div>
        </form>
        {lookup.isError && <ErrorNote error={lookup.error} />}
        {asked && lookup.data && (
          <div className="panel" aria-label="Lookup result">
            <div className="mono muted small">
              dig @{asked.server} {asked.name} {asked.type}
            </div>
            <pre className={lookup.data.error ? 'mono lookup-output text-error' : 'mono lookup-output'}>
              {lookup.data.output || '(empty response)'}
            </pre>
          </div>
        )}
      </div>
    </section>
  );
}
