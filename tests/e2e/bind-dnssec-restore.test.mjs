// A signed zone survives what an administrator does to its host: restored
// from a backup into a wiped host it is signed with the same keys, so it
// validates under the DS the parent holds; moved to other storage, named
// still writes its signed copy there.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  MOUNT, createServedZone, dig, eventually, startDnsService, tidyZoneStorage, uniqueZone, useLoopbackGlue, zoneFile,
} from './dns-helpers.mjs';
import { run } from './service.mjs';

const KEY_DIR = '/var/cache/bind';
const NAMED_LOG = '/var/log/named/default.log';
const MOVED = '/data/zones-signed-moved';

let service;
let api;
let key;
let scratch;

before(async () => {
  ({ service, api, key } = await startDnsService());
  await useLoopbackGlue(api);
  scratch = await mkdtemp(path.join(tmpdir(), 'dnssec-restore-'));
});
after(async () => {
  await tidyZoneStorage(api).catch(() => {});
  await service?.stop();
  await rm(scratch, { recursive: true, force: true });
});

async function signedZone(label) {
  const zone = uniqueZone(label);
  await createServedZone(api, zone);
  await api.expect(200, 'POST', `/api/v1/dnssec/${zone}`);
  const status = await eventually('named creates the keys',
    () => api.expect(200, 'GET', `/api/v1/dnssec/${zone}`), (s) => s.ds_records?.length > 0);
  return { zone, ds: status.ds_records[0] };
}

// delv with the DS as the only trust anchor: "fully validated" or not.
async function validatesUnder(zone, ds) {
  const anchors = path.join(scratch, `${zone}.anchors`);
  await writeFile(anchors, `trust-anchors {\n  "${zone}." static-ds ${ds.tag} ${ds.algorithm} ${ds.digest_algorithm} "${ds.digest}";\n};\n`);
  const out = await run('delv', ['@127.0.0.1', '-a', anchors, `+root=${zone}`, zone, 'SOA']);
  return out.stdout + out.stderr;
}

const logText = () => readFile(NAMED_LOG, 'utf8').catch(() => '');

test('a backup restored into a wiped host brings a signed zone back under the same DS', async () => {
  const { zone, ds } = await signedZone('restore');
  await eventually(`${zone} validates`, () => validatesUnder(zone, ds), (out) => out.includes('fully validated'));

  const answer = await fetch(`http://127.0.0.1:${service.port}/api/v1/admin/backup`, { headers: { 'X-API-Key': key } });
  assert.equal(answer.status, 200);
  const archive = path.join(scratch, 'backup.tar.gz');
  await writeFile(archive, Buffer.from(await answer.arrayBuffer()));
  const listed = (await run('tar', ['-tzf', archive])).stdout;
  assert.match(listed, new RegExp(`var/cache/bind/K${zone.replace(/\./g, '\\.')}\\.\\+013\\+0*${ds.tag}\\.private`));

  // The host loses the zone and its keys, then gets the archive back.
  await service.stop();
  assert.equal((await run('systemctl', ['stop', 'named'])).code, 0);
  await rm(path.dirname(zoneFile(zone)), { recursive: true, force: true });
  for (const file of (await readdir(KEY_DIR)).filter((f) => f.startsWith(`K${zone}.`))) await rm(path.join(KEY_DIR, file));
  const logBefore = (await logText()).length;
  const restored = await run('tar', ['-xzpf', archive, '-C', '/']);
  assert.equal(restored.code, 0, restored.stderr);
  // As the README says: the service first (it lets BIND write the signed zones' directories), then named.
  ({ service, api, key } = await startDnsService());
  assert.equal((await run('systemctl', ['start', 'named'])).code, 0);

  const status = await eventually('the restored keys are listed',
    () => api.expect(200, 'GET', `/api/v1/dnssec/${zone}`), (s) => s.ds_records?.length > 0);
  assert.deepEqual(status.ds_records.map((d) => d.display), [ds.display]);
  await eventually(`${zone} validates after the restore`, () => validatesUnder(zone, ds),
    (out) => out.includes('fully validated'));
  // named goes on signing there: a change is served signed, and its log has no complaint.
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'back', type: 'A', value: '192.0.2.97', ttl: 60 });
  await eventually(`back.${zone} served`, () => dig(`back.${zone}`, 'A'), (got) => got.includes('192.0.2.97'));
  assert.doesNotMatch((await logText()).slice(logBefore), /permission denied/i);
});

test('after a storage move named writes the signed zone in its new directory', async () => {
  const { zone, ds } = await signedZone('moved');
  const logBefore = (await logText()).length;
  try {
    await api.expect(200, 'POST', '/api/v1/admin/migrate-mount', { new_mount_point: MOVED });
    await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'after', type: 'A', value: '192.0.2.98', ttl: 60 });
    await eventually(`after.${zone} served`, () => dig(`after.${zone}`, 'A'), (got) => got.includes('192.0.2.98'))
      .catch(async (error) => {
        const acl = await run('ls', ['-la', path.dirname(zoneFile(zone).replace(MOUNT, MOVED))]);
        throw new Error(`${error.message}\nnamed's log:\n${(await logText()).slice(logBefore)}\n${acl.stdout}${acl.stderr}`);
      });
    const dir = path.dirname(zoneFile(zone).replace(MOUNT, MOVED));
    await eventually('named writes its signed copy in the new directory',
      async () => (await readdir(dir)).filter((f) => f.endsWith('.signed') || f.endsWith('.jnl')),
      (files) => files.length > 0);
    await eventually(`${zone} validates after the move`, () => validatesUnder(zone, ds), (out) => out.includes('fully validated'));
    assert.doesNotMatch((await logText()).slice(logBefore), /permission denied/i);
  } finally {
    await api.expect(200, 'POST', '/api/v1/admin/migrate-mount', { new_mount_point: MOUNT });
    await rm(MOVED, { recursive: true, force: true });
  }
});
