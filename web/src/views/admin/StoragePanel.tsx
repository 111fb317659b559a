import { useQuery } from '@tanstack/react-query';
import { useEffect, useState, type FormEvent } from 'react';
import { storageApi, storageKeys, type ConfigInput, type MountCandidate, type ServerConfig } from '../../api/storage';
import { useConfirm } from '../../ui/Confirm';
import { ErrorNote, Loading } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { TextField } from '../TextField';

// Paths, listen address, moving the zone storage and the backup download.
export function StoragePanel() {
  const config = useQuery({ queryKey: storageKeys.config, queryFn: ({ signal }) => storageApi.config(signal) });
  if (config.isPending) return <Loading what="the server settings" />;
  if (config.isError) return <ErrorNote error={config.error} onRetry={() => void config.refetch()} />;
  return (
    <div className="stack">
      <ServerSettingsForm saved={config.data} />
      <MigrationForm current={config.data.mount_point} />
      <BackupPanel />
    </div>
  );
}

function ServerSettingsForm({ saved }: { saved: ServerConfig }) {
  const [mount, setMount] = useState(saved.mount_point);
  const [bindDir, setBindDir] = useState(saved.bind_conf_path);
  const [listen, setListen] = useState(saved.listen_addr);
  useEffect(() => {
    setMount(saved.mount_point);
    setBindDir(saved.bind_conf_path);
    setListen(saved.listen_addr);
  }, [saved]);
  const save = useChange({
    run: (input: ConfigInput) => storageApi.save(input),
    invalidate: () => [storageKeys.config],
    success: 'Configuration saved. A new listen address takes effect after a restart of the manager.',
    errorInline: true,
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    save.mutate({ mount_point: mount.trim(), bind_conf_path: bindDir.trim(), listen_addr: listen.trim() });
  };
  return (
    <form className="panel form" onSubmit={submit} noValidate aria-label="Server settings">
      <h2>Paths and listen address</h2>
      <p className="muted small">Changing the zone directory here only points the manager at it; use “Move zone storage” to move the data.</p>
      <TextField label="Zone directory (mount point)" name="mount_point" value={mount} onChange={setMount} />
      <TextField label="BIND configuration directory" name="bind_conf_path" value={bindDir} onChange={setBindDir} />
      <TextField label="Listen address" name="listen_addr" placeholder=":8084" value={listen} onChange={setListen} />
      <p className="muted small">BIND service: <span className="mono">{saved.bind_service}</span></p>
      {save.isError && <ErrorNote error={save.error} />}
      <div>
        <button type="submit" className="button button-primary" disabled={save.isPending}>
          Save settings
        </button>
      </div>
    </form>
  );
}

function MigrationForm({ current }: { current: string }) {
  const confirm = useConfirm();
  const mounts = useQuery({ queryKey: storageKeys.mounts, queryFn: ({ signal }) => storageApi.mounts(signal) });
  const [target, setTarget] = useState('');
  const migrate = useChange({
    run: (path: string) => storageApi.migrate(path),
    // Every zone read now comes from the new directory.
    invalidate: () => [storageKeys.config, storageKeys.mounts, ['zones'], ['zone'], ['records'], ['deleted-records']],
    success: (answer) => `Moved ${answer.zones_migrated} zones to ${answer.new_mount_point}.`,
    errorInline: true,
  });
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const path = target.trim();
    if (!path) return;
    const yes = await confirm({
      title: 'Move zone storage',
      message: `Copy every zone from ${current} to ${path} and serve them from there? Zone changes wait until the copy is done; ${current} is left as it is.`,
      confirmLabel: 'Move',
    });
    if (yes) migrate.mutate(path);
  };
  return (
    <form className="panel form" onSubmit={(e) => void submit(e)} noValidate aria-label="Move zone storage">
      <h2>Move zone storage</h2>
      {mounts.data && (
        <ul className="plain-list">
          {withCurrent(mounts.data, current).map((m) => (
            <li key={m.path}>
              <button type="button" className="button button-small" onClick={() => setTarget(m.path)} disabled={m.current}>
                {m.path}
              </button>{' '}
              <span className="muted small">
                {m.current ? 'in use' : m.exists ? `${m.free_space} free` : 'not created yet'}
              </span>
            </li>
          ))}
        </ul>
      )}
      <TextField label="New zone directory" name="new_mount_point" placeholder="/srv/zones" value={target} onChange={setTarget} />
      {migrate.isPending && (
        <div className="alert" role="status">
          Copying zones to {target.trim()}… zone changes wait until this is done.
        </div>
      )}
      {migrate.isError && <ErrorNote error={migrate.error} />}
      <div>
        <button type="submit" className="button button-primary" disabled={migrate.isPending || !target.trim()}>
          {migrate.isPending ? 'Moving…' : 'Move zone storage'}
        </button>
      </div>
    </form>
  );
}

// The directory in use heads the list, also when it is none of the usual places.
function withCurrent(mounts: MountCandidate[], current: string): MountCandidate[] {
  if (mounts.some((m) => m.path === current)) return mounts.map((m) => ({ ...m, current: m.path === current }));
  return [{ path: current, exists: true, free_space: '', current: true }, ...mounts.map((m) => ({ ...m, current: false }))];
}

function BackupPanel() {
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<unknown>(null);
  const download = async () => {
    setBusy(true);
    setProblem(null);
    try {
      const { name, blob } = await storageApi.backup();
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      URL.revokeObjectURL(link.href);
    } catch (error) {
      setProblem(error);
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="panel">
      <h2>Backup</h2>
      <p className="muted small">A gzip-compressed tar archive of the zone directory and BIND's configuration directory.</p>
      {problem !== null && <ErrorNote error={problem} />}
      <button type="button" className="button" onClick={() => void download()} disabled={busy}>
        {busy ? 'Preparing backup…' : 'Download backup'}
      </button>
    </div>
  );
}
