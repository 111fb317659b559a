// Many writers at once: no change to a zone is lost, and zones changed side by
// side all end up in zones.conf and in named.
import { test, before, beforeEach, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  answersExactly, createServedZone, declaredZones, dig, eventually, readZoneFile, recordsOf, soaSerial,
  startDnsService, tidyZoneStorage, uniqueZone, useLoopbackGlue, zonesOnDisk,
} from './dns-helpers.mjs';

let service;
let api;

before(async () => {
  ({ service, api } = await startDnsService());
});
beforeEach(() => useLoopbackGlue(api));
// The suites after this one find the zone storage as the sandbox made it.
afterEach(() => tidyZoneStorage(api));
after(() => service?.stop());

const WRITERS = 50;

test('fifty parallel creates on one zone all land in the file and in named, each audited', async () => {
  const zone = uniqueZone('race');
  await createServedZone(api, zone);
  const first = await soaSerial(zone);
  const hosts = Array.from({ length: WRITERS }, (_, i) => ({ name: `h${i}`, value: `198.51.100.${i + 1}` }));
  const answers = await Promise.all(hosts.map(({ name, value }) =>
    api.call('POST', '/api/v1/records', { zone_id: zone, name, type: 'A', value, ttl: 300 })));
  assert.deepEqual(answers.map((a) => a.status), hosts.map(() => 201), answers.map((a) => a.body).join('\n'));

  const file = await readZoneFile(zone);
  for (const { name, value } of hosts) {
    assert.match(file, new RegExp(`^${name} 300 IN A ${value.replaceAll('.', '\\.')}$`, 'm'));
  }
  const listed = (await recordsOf(api, zone)).filter((r) => r.type === 'A' && /^h\d+$/.test(r.name));
  assert.equal(listed.length, WRITERS);
  // Writes queued behind one in progress share its successor's step: one
  // serial step per step, never more than one per write.
  const last = Number(/^\s+(\d+) ; serial$/m.exec(file)[1]);
  assert.ok(last > first && last <= first + WRITERS, `serial ${last} after ${first}`);
  await eventually('named serves the last write', () => soaSerial(zone), (serial) => serial === last);
  for (const { name, value } of hosts) {
    assert.deepEqual(await dig(`${name}.${zone}`, 'A'), [value], name);
  }
  const audited = await api.expect(200, 'GET', '/api/v1/admin/audit-log?limit=500');
  const entries = audited.filter((e) => e.zone === zone && e.action === 'CREATE_RECORD');
  assert.equal(entries.length, WRITERS);
  await api.expect(200, 'DELETE', `/api/v1/zones/${zone}`);
});

test('racing creates of one zone make one zone', async () => {
  const zone = uniqueZone('twin');
  const answers = await Promise.all(Array.from({ length: 6 }, (_, i) =>
    api.call('POST', '/api/v1/zones', { name: i % 2 ? zone.toUpperCase() : zone, nameserver: 'ns1.example.net' })));
  assert.deepEqual(answers.map((a) => a.status).sort(), [201, 409, 409, 409, 409, 409]);
  for (const lost of answers.filter((a) => a.status === 409)) {
    assert.deepEqual(lost.json, { error: 'zone already exists', detail: zone, code: 'ZONE_ALREADY_EXISTS' });
  }
  assert.equal((await declaredZones()).filter((name) => name === zone).length, 1);
  await eventually(`named serves ${zone}`, () => soaSerial(zone), (serial) => serial !== null);
  await api.expect(200, 'DELETE', `/api/v1/zones/${zone}`);
});

test('zones created and changed side by side are all declared and served', async () => {
  const zones = Array.from({ length: 8 }, () => uniqueZone('side'));
  const created = await Promise.all(zones.map((zone) =>
    api.call('POST', '/api/v1/zones', { name: zone, nameserver: `ns1.${zone}` })));
  assert.deepEqual(created.map((a) => a.status), zones.map(() => 201), created.map((a) => a.body).join('\n'));
  const declaredAll = await declaredZones();
  for (const zone of zones) assert.ok(declaredAll.includes(zone), `zones.conf declares ${zone}`);

  const records = await Promise.all(zones.flatMap((zone, z) => [0, 1, 2].map((i) =>
    api.call('POST', '/api/v1/records', { zone_id: zone, name: `r${i}`, type: 'TXT', value: `zone ${z} item ${i}` }))));
  assert.deepEqual(records.map((a) => a.status), records.map(() => 201), records.map((a) => a.body).join('\n'));
  for (const [z, zone] of zones.entries()) {
    for (const i of [0, 1, 2]) await answersExactly(`r${i}.${zone}`, 'TXT', [`"zone ${z} item ${i}"`]);
  }

  // Deletes racing each other and creates, a few rounds over: zones.conf must
  // end up declaring exactly the zones that still have a file.
  let going = zones;
  for (let round = 0; round < 3; round += 1) {
    const coming = Array.from({ length: 6 }, () => uniqueZone('side'));
    const changes = await Promise.all([
      ...going.map((zone) => api.call('DELETE', `/api/v1/zones/${zone}`)),
      ...coming.map((zone) => api.call('POST', '/api/v1/zones', { name: zone, nameserver: 'ns1.example.net' })),
    ]);
    assert.deepEqual(changes.map((a) => a.status), [...going.map(() => 200), ...coming.map(() => 201)]);
    const declared = (await declaredZones()).sort();
    assert.deepEqual(declared, await zonesOnDisk(), `round ${round}: zones.conf declares exactly the zones on disk`);
    for (const zone of going) assert.ok(!declared.includes(zone), `round ${round}: ${zone} is no longer declared`);
    going = coming;
  }
  await Promise.all(going.map((zone) => api.expect(200, 'DELETE', `/api/v1/zones/${zone}`)));
});
