import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState, type FormEvent } from 'react';
import { answerWarnings } from '../../api/client';
import { importApi, importKeys, type ApplyResponse, type ScanResult } from '../../api/import';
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
  // The scan is a read of the directory: once an import or a paste changes
  // what is stored, it is read again, so "New" becomes "Conflict".
  const [scannedDir, setScannedDir] = useState<string | null>(null);
  const scan = useQuery({
    queryKey: importKeys.scan(scannedDir ?? ''),
    queryFn: () => importApi.scan(scannedDir ?? ''),
    enabled: scannedDir !== null,
    staleTime: Infinity,
  });
  useEffect(() => setSelected(new Set()), [scan.dataUpdatedAt]);
  const apply = useMutation<ApplyResponse, Error, { directory: string; zones: string[] }>({
    mutationFn: ({ directory: dir, zones }) => importApi.apply(dir, zones),
    onSuccess: async () => {
      await Promise.all(
        [zoneKeys.lists, ['zone'], ['records'], importKeys.all].map((queryKey) => queryClient.invalidateQueries({ queryKey })),
      );
    },
  });
  const scanned = scan.data;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const dir = directory.trim();
    setMissing(dir === '');
    if (dir === '') return;
    apply.reset();
    if (dir === scannedDir) void scan.refetch();
    else setScannedDir(dir);
  };
  const choose = (zones: ScanResult[]) => setSelected(new Set(zones.map((z) => z.name)));
  const valid = scanned?.zones.filter((z) => z.status !== 'invalid') ?? [];
  const busy = scan.isFetching || apply.isPending;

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
            {scan.isFetching ? 'Scanning…' : 'Scan'}
          </button>
        </div>
      </form>
      {scan.isFetching && (
        <Progress label={`Scanning ${scannedDir ?? ''}: every *.zone file is checked by named-checkzone…`} />
      )}
      {scan.isError && <ErrorNote error={scan.error} />}
      {scanned && scannedDir !== null && (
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
