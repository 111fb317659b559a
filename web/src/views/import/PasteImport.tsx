import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState, type FormEvent } from 'react';
import { Link } from 'react-router-dom';
import { ApiError, answerWarnings } from '../../api/client';
import { IMPORT_REPLACES, importApi, importKeys, type PasteInput, type PasteResponse } from '../../api/import';
import { zoneKeys, zonesApi } from '../../api/zones';
import { useConfirm } from '../../ui/Confirm';
import { TextField } from '../TextField';

// One zone's file text, pasted, checked and stored as the zone.
export function PasteImport() {
  const queryClient = useQueryClient();
  const [name, setName] = useState('');
  const [content, setContent] = useState('');
  const [problem, setProblem] = useState('');
  const confirm = useConfirm();
  // A stored zone is replaced only once the administrator has said so,
  // knowing how many records go (they stay restorable from its trash).
  const pasteConfirmed = async (input: PasteInput): Promise<PasteResponse> => {
    try {
      return await importApi.paste(input);
    } catch (error) {
      if (!(error instanceof ApiError) || error.code !== IMPORT_REPLACES) throw error;
      const stored = await zonesApi.get(input.name);
      const count = stored.records.length;
      const replace = await confirm({
        title: `Replace ${input.name}?`,
        message: `The zone ${input.name} exists with ${count} record${count === 1 ? '' : 's'}. Importing replaces ${count === 1 ? 'it' : 'them all'}; records the pasted file no longer holds go to the zone's trash, where they can be restored.`,
        confirmLabel: `Replace ${count} record${count === 1 ? '' : 's'}`,
      });
      if (!replace) throw new Error(`Nothing imported: ${input.name} was kept as it is.`);
      return importApi.paste({ ...input, overwrite: true });
    }
  };
  const paste = useMutation<PasteResponse, Error, PasteInput>({
    mutationFn: pasteConfirmed,
    onSuccess: async (answer) => {
      await queryClient.invalidateQueries({ queryKey: zoneKeys.lists });
      await queryClient.invalidateQueries({ queryKey: zoneKeys.zone(answer.zone) });
      await queryClient.invalidateQueries({ queryKey: ['records'] });
      await queryClient.invalidateQueries({ queryKey: importKeys.all });
    },
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const zone = name.trim().toLowerCase();
    if (zone === '') return setProblem('Zone name is required.');
    if (content.trim() === '') return setProblem('Paste the zone file.');
    setProblem('');
    paste.mutate({ name: zone, content });
  };
  const error = paste.error;

  return (
    <div className="stack">
      <form className="panel form" onSubmit={submit} noValidate aria-label="Paste a zone">
        <TextField label="Zone name" name="paste-name" placeholder="example.com" value={name} onChange={setName} />
        <label className="field">
          <span>Zone file</span>
          <textarea
            name="paste-content"
            className="mono"
            rows={14}
            spellCheck={false}
            placeholder={'$TTL 3600\n@ IN SOA ns1.example.com. hostmaster.example.com. ( 1 3600 900 604800 300 )\n@ IN NS ns1.example.com.'}
            value={content}
            onChange={(e) => setContent(e.target.value)}
          />
        </label>
        <p className="muted small">A zone of the same name is replaced only after you confirm.</p>
        {problem && <p className="text-error small">{problem}</p>}
        <div>
          <button type="submit" className="button button-primary" disabled={paste.isPending}>
            {paste.isPending ? 'Importing…' : 'Import zone'}
          </button>
        </div>
      </form>
      {error && (
        <div className="panel" role="alert" aria-label="Import refused">
          <p className="text-error">{error.message}</p>
          {error instanceof ApiError && error.detail && <pre className="mono small import-reason">{error.detail}</pre>}
        </div>
      )}
      {paste.data && !paste.isPending && (
        <div className="panel" role="status" aria-label="Import done">
          <p>
            <Link to={`/zones/${encodeURIComponent(paste.data.zone)}`}>{paste.data.zone}</Link>: {paste.data.message}.
          </p>
          {answerWarnings(paste.data).map((warning) => (
            <p key={warning} className="alert alert-warning">
              {warning}
            </p>
          ))}
        </div>
      )}
    </div>
  );
}
