import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState, type FormEvent } from 'react';
import { answerWarnings } from '../../api/client';
import { importApi, type ApplyResponse, type ScanResponse, type ScanResult } from '../../api/import';
import { zoneKeys } from '../../api/zones';
import { ErrorNote } from '../../ui/States';
import { TextField } from '../TextField';
import { ApplyResults } from './ApplyResults';
import { ScanTable } from './ScanTable';

// Scan a directory of the host, choose among its zone files, import them.
export function DirectoryImport() {
  const queryClient = useQueryClient();
  const [directory, setDirectory] = useState('');
  const [missing, setMissing] = useState(false);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const scan = useMutation<ScanResponse, Error, string>({
    mutationFn: importApi.scan,
    onSuccess: () => setSelected(new Set()),
  });
  const apply = useMutation<ApplyResponse, Error, { directory: string; zones: string[] }>({
    mutationFn: ({ directory: dir, zones }) => importApi.apply(dir, zones),
    onSuccess: async () => {
      await queryClient.invalidateQueries({ queryKey: zoneKeys.lists });
      await queryClient.invalidateQueries({ queryKey: ['zone'] });
      await queryClient.invalidateQueries({ queryKey: ['records'] });
    },
  });
  const scanned = scan.data;
  const scannedDir = scan.variables ?? '';

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const dir = directory.trim();
    setMissing(dir === '');
    if (dir === '') return;
    apply.reset();
    scan.mutate(dir);
  };
  const choose = (zones: ScanResult[]) => setSelected(new Set(zones.map((z) => z.name)));
  const valid = scanned?.zones.filter((z) => z.status !== 'invalid') ?? [];
  const busy = scan.isPending || apply.isPending;

  return (
    <div className="stack">
      <form className="panel form" onSubmit={submit} noValidate aria-label="Scan a directory">
        <TextField
          label="Directory"
          name="import-directory"
          placeholder="/var/lib/bind"
          value={directory}
          onChange={setDirectory}
        />
        {missing && <p className="text-error small">Directory is required.</p>}
        <div>
          <button type="submit" className="button button-primary" disabled={busy}>
            {scan.isPending ? 'Scanning…' : 'Scan'}
          </button>
        </div>
      </form>
      {scan.isPending && (
        <Progress label={`Scanning ${scan.variables ?? ''}: every *.zone file is checked by named-checkzone…`} />
      )}
      {scan.isError && <ErrorNote error={scan.error} />}
      {scanned && !scan.isPending && (
        <div className="panel" aria-label="Scan results">
          <div className="toolbar">
            <p className="grow" aria-label="Scan summary">
              {scanned.total} total · {scanned.new} new · {scanned.conflicts} conflict · {scanned.invalid} invalid
            </p>
            <button type="button" className="button button-small" disabled={busy} onClick={() => choose(valid)}>
              Select all valid
            </button>
            <button
              type="button"
              className="button button-small"
              disabled={busy}
              onClick={() => choose(valid.filter((z) => z.status === 'new'))}
            >
              Select new only
            </button>
            <button
              type="button"
              className="button button-primary"
              disabled={busy || selected.size === 0}
              onClick={() => apply.mutate({ directory: scannedDir, zones: [...selected] })}
            >
              {apply.isPending ? 'Importing…' : `Import ${selected.size} selected`}
            </button>
          </div>
          {scanned.total === 0 ? (
            <p className="muted">No *.zone files in {scannedDir}.</p>
          ) : (
            <ScanTable zones={scanned.zones} selected={selected} onSelect={setSelected} disabled={busy} />
          )}
        </div>
      )}
      {apply.isPending && (
        <Progress
          label={`Importing ${apply.variables?.zones.length ?? 0} zones: each is checked again, stored, then BIND reloads…`}
        />
      )}
      {apply.isError && <ErrorNote error={apply.error} />}
      {apply.data && apply.variables && (
        <ApplyResults
          answer={apply.data}
          requested={apply.variables.zones}
          warnings={answerWarnings(apply.data)}
        />
      )}
    </div>
  );
}

function Progress({ label }: { label: string }) {
  return (
    <div className="panel" role="status">
      <progress className="import-progress" aria-label={label} />
      <p className="muted small">{label}</p>
    </div>
  );
}
