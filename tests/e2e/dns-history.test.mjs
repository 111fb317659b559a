// Zone history: every committed change kept as a version, hand edits caught
// before the next change, versions compared record by record, and a revert
// that goes through the same check as any change, served by named.
import { test, before, beforeEach, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { appendFile, mkdtemp, readdir, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import {
  MOUNT, apiClient, createServedZone, dig, digStatus, eventually, findRecord, readZoneFile, soaSerial,
  startDnsService, tidyZoneStorage, uniqueZone, useLoopbackGlue, webhookReceiver, zoneFile,
} from './dns-helpers.mjs';
import { startService } from './service.mjs';

const MOVED = '/data/zones-history-moved';
const DEFAULT_BOUNDS = { max_versions: 100, max_bytes: 50 * 1024 * 1024 };

let service;
let api;
let key;

before(async () => {
  ({ service, api, key } = await startDnsService());
});
beforeEach(() => useLoopbackGlue(api));
afterEach(async () => {
  await api.expect(200, 'PUT', '/api/v1/settings/history', DEFAULT_BOUNDS);
  await tidyZoneStorage(api);
});
after(() => service?.stop());

const history = (zone) => api.expect(200, 'GET', `/api/v1/zones/${zone}/history`);
const addHost = (zone, name, value = '192.0.2.1') =>
  api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name, type: 'A', value, ttl: 300 });
const historyDir = (zone) => `${dirname(zoneFile(zone))}/history`;
const servedAbove = (zone, serial) =>
  eventually(`serial of ${zone} above ${serial}`, () => soaSerial(zone), (got) => got > serial);

test('ten changes: versions listed newest first, a diff names exactly the records between, a revert is served', async () => {
  const zone = uniqueZone('hist');
  await createServedZone(api, zone);
  for (let i = 1; i <= 9; i += 1) await addHost(zone, `h${i}`, `192.0.2.${i}`);

  const versions = await history(zone);
  assert.deepEqual(versions.map((v) => v.version), [10, 9, 8, 7, 6, 5, 4, 3, 2, 1]);
  assert.deepEqual(versions.map((v) => v.action), [...Array(9).fill('CREATE_RECORD'), 'CREATE_ZONE']);
  for (const v of versions.slice(0, 9)) assert.deepEqual([v.added, v.removed, v.user], [1, 0, 'token:legacy']);
  const serials = versions.map((v) => Number(v.serial));
  assert.deepEqual(serials, [...serials].sort((a, b) => b - a), 'every version has a higher serial');

  const diff = await api.expect(200, 'GET', `/api/v1/zones/${zone}/history/7/diff?against=3`);
  assert.deepEqual(diff.removed, []);
  assert.deepEqual(diff.added, [3, 4, 5, 6].map((i) => ({
    name: `h${i}.${zone}.`, type: 'A', value: `192.0.2.${i}`, ttl: 300,
  })));
  const backwards = await api.expect(200, 'GET', `/api/v1/zones/${zone}/history/3/diff?against=7`);
  assert.deepEqual(backwards.removed, diff.added);
  const third = await api.expect(200, 'GET', `/api/v1/zones/${zone}/history/3`);
  assert.equal(third.version, 3);
  assert.match(third.content, /^h2\s/m);
  assert.doesNotMatch(third.content, /^h3\s/m);

  const hook = await webhookReceiver();
  try {
    await api.expect(201, 'POST', '/api/v1/admin/webhooks', { name: 'revert', url: hook.url, events: ['zone.reverted'] });
    const before = await soaSerial(zone);
    const reverted = await api.expect(200, 'POST', `/api/v1/zones/${zone}/history/3/revert`);
    assert.deepEqual([reverted.message, reverted.reverted_to, reverted.version], ['zone reverted', 3, 11]);
    assert.ok(Number(reverted.serial) > Math.max(...serials), 'the revert has a serial above every earlier one');
    assert.equal(await servedAbove(zone, before), Number(reverted.serial));
    assert.deepEqual(await dig(`h2.${zone}`, 'A'), ['192.0.2.2']);
    assert.equal(await digStatus(`h3.${zone}`, 'A'), 'NXDOMAIN');

    const delivery = JSON.parse((await hook.next('zone.reverted')).raw.toString('utf8'));
    assert.equal(delivery.zone, zone);
  } finally {
    const hooks = await api.expect(200, 'GET', '/api/v1/admin/webhooks');
    for (const h of hooks.filter((w) => w.name === 'revert')) await api.expect(200, 'DELETE', `/api/v1/admin/webhooks/${h.id}`);
    await hook.close();
  }
  const [newest] = await history(zone);
  assert.deepEqual([newest.version, newest.action, newest.added, newest.removed], [11, 'REVERT_ZONE', 0, 7]);
  const audit = await api.expect(200, 'GET', '/api/v1/admin/audit-log?n=50');
  assert.ok(audit.some((e) => e.action === 'REVERT_ZONE' && e.zone === zone && e.detail === 'reverted to version 3'));

  const missing = await api.call('POST', `/api/v1/zones/${zone}/history/999/revert`);
  assert.deepEqual([missing.status, missing.json.error], [404, 'version not found']);
  assert.equal((await api.call('GET', `/api/v1/zones/${zone}/history/999/diff`)).status, 404);
  assert.equal((await api.call('GET', `/api/v1/zones/${zone}/history/7/diff?against=x`)).status, 400);
  assert.equal((await history(zone)).length, 11, 'a refused revert keeps no version');
});

test('a hand edit between two API changes is kept as a version of its own', async () => {
  const zone = uniqueZone('edit');
  await createServedZone(api, zone);
  await addHost(zone, 'before');
  await appendFile(zoneFile(zone), 'byhand 600 IN TXT "edited outside"\n');
  const editedAt = Number((await stat(zoneFile(zone), { bigint: true })).mtimeNs / 1_000_000n);
  await addHost(zone, 'after');

  const [last, outside, first] = await history(zone);
  assert.deepEqual([last.action, outside.action, first.action], ['CREATE_RECORD', 'EDITED_OUTSIDE', 'CREATE_RECORD']);
  assert.deepEqual([outside.user, outside.added, outside.removed], ['unknown', 1, 0]);
  assert.equal(Date.parse(outside.at.replace(/(\.\d{3})\d+/, '$1')), editedAt, 'dated when the file was edited');
  const diff = await api.expect(200, 'GET', `/api/v1/zones/${zone}/history/${outside.version}/diff`);
  assert.deepEqual(diff.added, [{ name: `byhand.${zone}.`, type: 'TXT', value: 'edited outside', ttl: 600 }]);
  assert.deepEqual(diff.removed, []);
  assert.match(await readZoneFile(zone), /edited outside/, 'the change kept the hand-made record');
});

test('a zone imported from a directory starts its history with the file as imported', async () => {
  const zone = uniqueZone('import');
  const dir = await mkdtemp(join(tmpdir(), 'history-import-'));
  try {
    await writeFile(`${dir}/${zone}.zone`, '$TTL 300\n@ IN SOA ns1.example.net. hostmaster.example.net. 7 3600 900 604800 300\n'
      + '@ IN NS ns1.example.net.\nwww IN A 192.0.2.9\n');
    const applied = await api.expect(200, 'POST', '/api/v1/admin/import-apply', { directory: dir, zones: [zone] });
    assert.equal(applied.results[zone], 'ok');
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
  const versions = await history(zone);
  assert.deepEqual(versions.map((v) => [v.version, v.action, v.serial, v.added, v.user]), [[1, 'IMPORT_ZONES', '7', 3, 'token:legacy']]);
  assert.equal((await api.expect(200, 'GET', `/api/v1/zones/${zone}/history/1`)).content, await readZoneFile(zone));
});

test('a revert BIND would refuse answers 400 ZONE_REJECTED and changes nothing', async () => {
  const zone = uniqueZone('refuse');
  await createServedZone(api, zone);
  // By hand: the name server's name becomes a CNAME, which BIND refuses.
  const text = await readZoneFile(zone);
  await writeFile(zoneFile(zone), text.replace(/^ns1\s.*$/m, 'ns1 3600 IN CNAME host.example.net.'));
  const cname = await findRecord(api, zone, 'ns1', 'CNAME');
  await api.expect(200, 'DELETE', `/api/v1/records/${cname.id}?zone=${zone}`);
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'ns1', type: 'A', value: '127.0.0.1', ttl: 3600 });

  const versions = await history(zone);
  const broken = versions.find((v) => v.action === 'EDITED_OUTSIDE');
  assert.ok(broken, 'the hand edit was kept');
  const file = await readZoneFile(zone);
  const refused = await api.call('POST', `/api/v1/zones/${zone}/history/${broken.version}/revert`);
  assert.equal(refused.status, 400);
  assert.equal(refused.json.code, 'ZONE_REJECTED');
  assert.equal(await readZoneFile(zone), file, 'the zone file is untouched');
  assert.deepEqual(await history(zone), versions, 'no version was added');
});

test('history survives a restart and a storage move, and goes with its zone', async () => {
  const zone = uniqueZone('keep');
  await createServedZone(api, zone);
  await addHost(zone, 'one');
  await addHost(zone, 'two');
  const kept = await history(zone);

  await service.stop();
  service = await startService({ env: { API_KEY: key } });
  api = apiClient(service, key);
  assert.deepEqual(await history(zone), kept);

  try {
    await api.expect(200, 'POST', '/api/v1/admin/migrate-mount', { new_mount_point: MOVED });
    assert.deepEqual(await history(zone), kept);
    await addHost(zone, 'three');
    const moved = await history(zone);
    assert.deepEqual(moved.slice(1), kept);
    assert.equal(moved[0].action, 'CREATE_RECORD');
  } finally {
    await api.expect(200, 'POST', '/api/v1/admin/migrate-mount', { new_mount_point: MOUNT });
    await rm(MOVED, { recursive: true, force: true });
  }
  assert.equal((await history(zone)).length, kept.length + 1);

  await api.expect(200, 'DELETE', `/api/v1/zones/${zone}`);
  assert.equal((await api.call('GET', `/api/v1/zones/${zone}/history`)).status, 404);
  await assert.rejects(readdir(historyDir(zone)), { code: 'ENOENT' });
  await createServedZone(api, zone);
  assert.deepEqual((await history(zone)).map((v) => [v.version, v.action]), [[1, 'CREATE_ZONE']]);
});

test('the bounds hold: the oldest versions go first', async () => {
  const refused = [{ max_versions: -1 }, { max_versions: 10001 }, { max_bytes: -5 }, { max_versions: 'ten' }];
  for (const body of refused) {
    const answer = await api.call('PUT', '/api/v1/settings/history', body);
    assert.equal(answer.status, 400, JSON.stringify(body));
  }
  assert.deepEqual(await api.expect(200, 'GET', '/api/v1/settings/history'), DEFAULT_BOUNDS);

  const zone = uniqueZone('bound');
  await createServedZone(api, zone);
  await api.expect(200, 'PUT', '/api/v1/settings/history', { max_versions: 5 });
  for (let i = 1; i <= 7; i += 1) await addHost(zone, `b${i}`);
  const versions = await history(zone);
  assert.deepEqual(versions.map((v) => v.version), [8, 7, 6, 5, 4]);
  const files = (await readdir(historyDir(zone))).filter((f) => f !== 'index.json').sort();
  assert.deepEqual(files, ['v00000004.txt', 'v00000005.txt', 'v00000006.txt', 'v00000007.txt', 'v00000008.txt']);
  assert.equal((await api.call('GET', `/api/v1/zones/${zone}/history/3`)).status, 404);

  // Room for two versions of this size and no more.
  const size = versions[0].bytes;
  await api.expect(200, 'PUT', '/api/v1/settings/history', { max_versions: 100, max_bytes: 2 * size + 40 });
  await addHost(zone, 'b8');
  assert.deepEqual((await history(zone)).map((v) => v.version), [9, 8]);
});
