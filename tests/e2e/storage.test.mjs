// The zone storage moved to another directory while named keeps serving, and
// the backup archive, built by tar before it is sent.
import { test, before, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile, rm } from 'node:fs/promises';
import {
  MOUNT, createServedZone, dig, eventually, startDnsService, tidyZoneStorage, uniqueZone, useLoopbackGlue, zoneFile,
} from './dns-helpers.mjs';
import { run, withService } from './service.mjs';

const MOVED = '/data/zones-moved';

let service;
let api;
let key;

before(async () => {
  ({ service, api, key } = await startDnsService());
});
afterEach(() => tidyZoneStorage(api));
after(() => service?.stop());

const peakRSS = async (pid) => Number(/VmHWM:\s+(\d+) kB/.exec(await readFile(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;

test('after a migration named serves every zone from the new location', async () => {
  await useLoopbackGlue(api);
  const zones = [uniqueZone('move'), uniqueZone('move')];
  for (const zone of zones) await createServedZone(api, zone);
  try {
    const moved = await api.expect(200, 'POST', '/api/v1/admin/migrate-mount', { new_mount_point: MOVED });
    assert.equal(moved.message, 'migration complete');
    assert.equal(moved.old_mount_point, MOUNT);
    assert.ok(moved.zones_migrated >= 2);
    assert.match(await readFile('/etc/bind/named.conf.local', 'utf8'), new RegExp(`include "${MOVED}/zones.conf";`));
    assert.equal((await api.expect(200, 'GET', '/api/v1/config')).mount_point, MOVED);
    // A change after the move lands under the new directory, and named serves it;
    // the old copies are gone.
    for (const zone of zones) {
      await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'after', type: 'A', value: '192.0.2.99', ttl: 60 });
      await eventually(`after.${zone} served`, () => dig(`after.${zone}`, 'A'), (got) => got.includes('192.0.2.99'));
      await assert.rejects(readFile(zoneFile(zone)), { code: 'ENOENT' }, 'the old copy is gone once named reads the new one');
    }
  } finally {
    await api.expect(200, 'POST', '/api/v1/admin/migrate-mount', { new_mount_point: MOUNT });
    await rm(MOVED, { recursive: true, force: true });
  }
  for (const zone of zones) {
    await eventually(`${zone} served again`, () => dig(`after.${zone}`, 'A'), (got) => got.includes('192.0.2.99'));
  }
});

test('a move under a steady stream of zone changes goes ahead, and the changes carry on after it', async () => {
  await useLoopbackGlue(api);
  const zones = [uniqueZone('busy'), uniqueZone('busy')];
  for (const zone of zones) await createServedZone(api, zone);
  let stop = false;
  const failures = [];
  let written = 0;
  // Twenty writers that never pause: a move that waited for a quiet moment would wait forever.
  const writers = Array.from({ length: 20 }, async (_, i) => {
    for (let n = 0; !stop; n++) {
      const answer = await api.call('POST', '/api/v1/records', {
        zone_id: zones[i % 2], name: `w${i}-${n}`, type: 'A', value: '192.0.2.50', ttl: 60,
      });
      if (answer.status === 201) written++;
      else failures.push(`${answer.status} ${answer.body}`);
    }
  });
  try {
    while (written < 40) await new Promise((resolve) => setTimeout(resolve, 10));
    const moved = await api.call('POST', '/api/v1/admin/migrate-mount', { new_mount_point: MOVED });
    assert.equal(moved.status, 200, moved.body);
    const after = written;
    while (written < after + 20) await new Promise((resolve) => setTimeout(resolve, 10));
  } finally {
    stop = true;
    await Promise.all(writers);
  }
  try {
    assert.deepEqual(failures, []);
    for (const zone of zones) {
      assert.match(await readFile(zoneFile(zone).replace(MOUNT, MOVED), 'utf8'), /^w\d+-\d+\s/m);
      await assert.rejects(readFile(zoneFile(zone)), { code: 'ENOENT' }, 'the old copy is gone');
    }
  } finally {
    await api.expect(200, 'POST', '/api/v1/admin/migrate-mount', { new_mount_point: MOUNT });
    await rm(MOVED, { recursive: true, force: true });
  }
});

test('the backup of a 100,000-record zone streams a gzip tar of both trees', async (t) => {
  await useLoopbackGlue(api);
  const zone = uniqueZone('big');
  await createServedZone(api, zone);
  const lines = [await readFile(zoneFile(zone), 'utf8')];
  for (let i = 0; i < 100_000; i++) lines.push(`h${i} 300 IN A 10.${(i >> 16) & 255}.${(i >> 8) & 255}.${i & 255}\n`);
  const text = lines.join('');
  await writeFile(zoneFile(zone), text);

  const before = await peakRSS(service.child.pid);
  const answer = await fetch(`http://127.0.0.1:${service.port}/api/v1/admin/backup`, { headers: { 'X-API-Key': key } });
  assert.equal(answer.status, 200);
  assert.equal(answer.headers.get('content-type'), 'application/gzip');
  assert.match(answer.headers.get('content-disposition'), /^attachment; filename=quorvane-dns-manager-backup-\d{8}-\d{6}\.tar\.gz$/);
  const archive = Buffer.from(await answer.arrayBuffer());
  const grown = (await peakRSS(service.child.pid)) - before;
  t.diagnostic(`archive ${archive.length} bytes, zone file ${text.length} bytes, service peak RSS grew ${grown} bytes`);
  // The archive passes through; the service never holds the zone data.
  assert.ok(grown < text.length, `peak RSS grew by ${grown} bytes`);

  await writeFile('/tmp/backup-test.tar.gz', archive);
  const listed = await run('tar', ['-tzf', '/tmp/backup-test.tar.gz']);
  assert.ok(listed.stdout.includes(zoneFile(zone).slice(1)), 'the zone file is in the archive');
  assert.match(listed.stdout, /^etc\/bind\/named\.conf$/m);
  await rm('/tmp/backup-test', { recursive: true, force: true });
  await run('mkdir', ['/tmp/backup-test']);
  assert.equal((await run('tar', ['-xzf', '/tmp/backup-test.tar.gz', '-C', '/tmp/backup-test'])).code, 0);
  assert.equal(await readFile(`/tmp/backup-test${zoneFile(zone)}`, 'utf8'), text);
  await rm('/tmp/backup-test', { recursive: true, force: true });
  await rm('/tmp/backup-test.tar.gz');
});

test('a backup that cannot be built answers the error envelope, never a partial archive', () =>
  // A second service whose BIND directory does not exist: the backup cannot list it.
  withService({ env: { API_KEY: key, BIND_CONF_PATH: '/etc/bind-gone' } }, async (broken) => {
    const answer = await fetch(`http://127.0.0.1:${broken.port}/api/v1/admin/backup`, { headers: { 'X-API-Key': key } });
    assert.equal(answer.status, 500);
    assert.equal(answer.headers.get('content-type'), 'application/json; charset=utf-8');
    assert.equal(answer.headers.get('content-disposition'), null);
    const body = await answer.json();
    assert.equal(body.error, 'backup failed');
    assert.equal(body.code, undefined);
    assert.match(body.detail, /^backup: reading \/etc\/bind-gone: /);
  }));
