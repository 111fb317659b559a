// Real faults for black-box tests, made only inside the sandbox host's own
// mount namespace: read-only remounts, a full tmpfs, a stopped named, a
// control channel that refuses rndc, and a BIND configuration that
// named-checkconf rejects. Each fault returns the function that undoes it.
import { mkdir, readFile, readdir, rm, stat, writeFile } from 'node:fs/promises';
import { SERVICE_DIR, run } from './service.mjs';

export const ZONE_MOUNT = '/data/zones';
export const BIND_DIR = '/etc/bind';
const SANDBOX = process.env.QUORVANE_SANDBOX;
const FILLER = '.faults-filler';
const RNDC_KEY = `${BIND_DIR}/rndc.key`;
// A file named.conf includes and the service never writes.
export const BROKEN_INCLUDE = `${BIND_DIR}/named.conf.logging`;

export async function must(program, args) {
  const ran = await run(program, args);
  if (ran.code !== 0) throw new Error(`${program} ${args.join(' ')} failed (${ran.code}): ${ran.stdout}${ran.stderr}`);
  return ran.stdout;
}

// The sandbox mounts /data over its private directory; a tmpfs of our own at
// the zone mount point hides the original until it is unmounted again.
export async function mountZoneStorage(size = '8m') {
  await must('mount', ['-t', 'tmpfs', '-o', `size=${size},mode=0755`, 'quorvane-faults-zones', ZONE_MOUNT]);
  await must('cp', ['-a', `${SANDBOX}/data/zones/.`, `${ZONE_MOUNT}/`]);
  return () => must('umount', [ZONE_MOUNT]);
}

// Writes a probe to learn whether `dir` takes new data, and removes it.
async function writeFails(dir) {
  const probe = `${dir}/.faults-probe`;
  try {
    await writeFile(probe, Buffer.alloc(8192));
  } catch (err) {
    await rm(probe, { force: true }).catch(() => {});
    return err.code;
  }
  await rm(probe, { force: true });
  return null;
}

// Remounts the mount at `dir` read-only; a bind mount changes only its own flags.
export async function readOnly(dir, { bind = false } = {}) {
  const flags = (mode) => (bind ? `remount,bind,${mode}` : `remount,${mode}`);
  await must('mount', ['-o', flags('ro'), dir]);
  const refused = await writeFails(dir);
  const restore = () => must('mount', ['-o', flags('rw'), dir]);
  if (refused !== 'EROFS') {
    await restore();
    throw new Error(`${dir} still takes writes after the read-only remount (${refused})`);
  }
  return restore;
}

// Fills the tmpfs holding `dir` to its last page, then gives `pagesLeft`
// pages back.
async function fill(dir, { pagesLeft = 0 } = {}) {
  const filler = `${dir}/${FILLER}`;
  const filled = await run('dd', ['if=/dev/zero', `of=${filler}`, 'bs=4096']);
  if (!/No space left/.test(filled.stderr)) throw new Error(`filling ${dir}: ${filled.stderr}`);
  const refused = await writeFails(dir);
  if (refused !== 'ENOSPC') {
    await rm(filler, { force: true });
    throw new Error(`${dir} is not full after filling (${refused})`);
  }
  if (pagesLeft > 0) await must('truncate', ['-s', `-${4096 * pagesLeft}`, filler]);
  return () => rm(filler, { force: true });
}

// The zone storage is already a small tmpfs of its own (mountZoneStorage).
export const fullZoneStorage = (options) => fill(ZONE_MOUNT, options);

// A small tmpfs over `dir` holding a copy of its files, filled up. Undoing it
// carries what landed on the full disk back to `underlying` (the same
// directory seen past the mount) before unmounting.
export async function fullDirectory(dir, underlying, size = '1m') {
  await must('mount', ['-t', 'tmpfs', '-o', `size=${size},mode=0755`, 'quorvane-faults-full', dir]);
  try {
    await must('cp', ['-a', `${underlying}/.`, `${dir}/`]);
    const unfill = await fill(dir);
    return async () => {
      await unfill();
      for (const entry of await readdir(underlying)) await rm(`${underlying}/${entry}`, { recursive: true, force: true });
      await must('cp', ['-a', `${dir}/.`, `${underlying}/`]);
      await must('umount', [dir]);
    };
  } catch (err) {
    await must('umount', [dir]);
    throw err;
  }
}

export const fullServiceDir = () => fullDirectory(SERVICE_DIR, `${SANDBOX}/service`);

// A tiny tmpfs of its own at `dir` (created when missing), to be filled or
// made read-only; undoing it unmounts it.
export async function tinyMount(dir, size = '256k') {
  await mkdir(dir, { recursive: true, mode: 0o755 });
  await must('mount', ['-t', 'tmpfs', '-o', `size=${size},mode=0755`, 'quorvane-faults-tiny', dir]);
  return () => must('umount', [dir]);
}
export const fillTiny = (dir) => fill(dir);

async function named(verb) {
  return must('systemctl', [verb, 'named']);
}

export async function stopNamed() {
  await named('stop');
  return () => named('start');
}

const rndcAnswers = async () => (await run('rndc', ['-s', '127.0.0.1', 'status'])).code === 0;

// rndc signs with a fresh key that the running named does not know, so every
// control command (and the service manager's reload, which uses rndc) fails.
export async function breakRndc() {
  const original = await readFile(RNDC_KEY);
  const fresh = `${SANDBOX}/state/faults-rndc.key`;
  await rm(fresh, { force: true });
  await must('rndc-confgen', ['-a', '-c', fresh]);
  await writeFile(RNDC_KEY, await readFile(fresh));
  if (await rndcAnswers()) {
    await writeFile(RNDC_KEY, original);
    throw new Error('rndc still works with a key named does not know');
  }
  return async () => {
    await writeFile(RNDC_KEY, original);
    if (!(await rndcAnswers())) throw new Error('rndc does not answer after restoring its key');
  };
}

// An unclosed statement in an included file: named-checkconf fails, and a
// named asked to reconfigure keeps the configuration it has.
export async function breakBindConf(file = BROKEN_INCLUDE) {
  const original = await readFile(file);
  await writeFile(file, Buffer.concat([original, Buffer.from('\nbroken-by-fault-test {\n')]));
  if ((await run('named-checkconf', [`${BIND_DIR}/named.conf`])).code === 0) {
    await writeFile(file, original);
    throw new Error('named-checkconf still accepts the configuration');
  }
  return () => writeFile(file, original);
}

// Every file under `dir` (relative path to content), leaving out named's own
// journals and signed copies, which change on named's schedule, and filler.
export async function snapshotTree(dir, { skip = [] } = {}) {
  const out = {};
  const own = /\.(jnl|jbk|signed|signed\.jnl|state|private|key)$/;
  async function walk(sub) {
    let entries;
    try {
      entries = await readdir(`${dir}${sub}`, { withFileTypes: true });
    } catch (err) {
      if (err.code === 'ENOENT') return;
      throw err;
    }
    for (const entry of entries) {
      const rel = `${sub}/${entry.name}`;
      if (entry.name === FILLER || skip.includes(rel) || own.test(entry.name)) continue;
      if (entry.isDirectory()) await walk(rel);
      else if (entry.isFile()) out[rel] = await readFile(`${dir}${rel}`, 'utf8');
    }
  }
  await walk('');
  return Object.fromEntries(Object.entries(out).sort(([a], [b]) => (a < b ? -1 : 1)));
}

export async function exists(path) {
  try {
    await stat(path);
    return true;
  } catch {
    return false;
  }
}
