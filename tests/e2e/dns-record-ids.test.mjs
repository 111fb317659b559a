// Record IDs on the wire: records whose contents hash to one ID are listed
// apart and reached one at a time, as the sandbox's named shows; every
// change answers the ID the listing shows, whatever form the input took.
import { test, before, beforeEach, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  createServedZone, dig, digStatus, eventually, recordsOf, startDnsService, tidyZoneStorage,
  uniqueZone, useLoopbackGlue,
} from './dns-helpers.mjs';

let service;
let api;

before(async () => {
  ({ service, api } = await startDnsService());
});
beforeEach(() => useLoopbackGlue(api));
afterEach(() => tidyZoneStorage(api));
after(() => service?.stop());

// Two owners whose A records for one address and TTL share one content hash.
const SHARED = '89dabcf5';
const PAIR = ['q4usx9ez', 'a554mfcj'];

const trashOf = (zone) => api.expect(200, 'GET', `/api/v1/zones/${zone}/deleted-records`);

test('two records sharing a hash are listed apart, and a delete takes only the one it names', async () => {
  const zone = uniqueZone('ids');
  await createServedZone(api, zone);
  const answered = [];
  for (const name of PAIR) {
    const created = await api.expect(201, 'POST', '/api/v1/records',
      { zone_id: zone, name, type: 'A', value: '192.0.2.1', ttl: 3600 });
    answered.push(created.id);
  }
  assert.deepEqual(answered, [SHARED, `${SHARED}-2`]);
  const listed = (await recordsOf(api, zone)).filter((r) => PAIR.includes(r.name));
  assert.deepEqual(listed.map((r) => [r.name, r.id]), [[PAIR[0], SHARED], [PAIR[1], `${SHARED}-2`]]);
  for (const name of PAIR) {
    await eventually(`${name} served`, () => dig(`${name}.${zone}`, 'A'), (got) => got.includes('192.0.2.1'));
  }

  await api.expect(200, 'DELETE', `/api/v1/records/${SHARED}-2?zone=${zone}`);
  await eventually(`${PAIR[1]} gone`, () => digStatus(`${PAIR[1]}.${zone}`, 'A'), (status) => status === 'NXDOMAIN');
  assert.deepEqual(await dig(`${PAIR[0]}.${zone}`, 'A'), ['192.0.2.1']);
  const trash = await trashOf(zone);
  assert.deepEqual(trash.map((e) => [e.id, e.name]), [[`${SHARED}-2`, PAIR[1]]]);

  // The one left holds the plain ID alone; restoring puts the other back
  // under the ID the listing shows.
  const restored = await api.expect(200, 'POST', `/api/v1/zones/${zone}/deleted-records/${SHARED}-2/restore`);
  const after = (await recordsOf(api, zone)).filter((r) => PAIR.includes(r.name));
  assert.deepEqual(after.map((r) => [r.name, r.id]), [[PAIR[0], SHARED], [PAIR[1], `${SHARED}-2`]]);
  assert.equal(restored.record.id, `${SHARED}-2`);
  await eventually(`${PAIR[1]} back`, () => dig(`${PAIR[1]}.${zone}`, 'A'), (got) => got.includes('192.0.2.1'));
});

test('a bulk delete of one of two records sharing a hash leaves the other served', async () => {
  const zone = uniqueZone('idbulk');
  await createServedZone(api, zone);
  const created = await api.expect(201, 'POST', '/api/v1/records/bulk', {
    zone_id: zone, records: PAIR.map((name) => ({ name, type: 'A', value: '192.0.2.1', ttl: 3600 })),
  });
  assert.deepEqual(created.records.map((r) => r.id), [SHARED, `${SHARED}-2`]);
  assert.deepEqual(await api.expect(200, 'POST', '/api/v1/records/bulk-delete', { zone, ids: [SHARED] }), { deleted: 1 });
  await eventually(`${PAIR[0]} gone`, () => digStatus(`${PAIR[0]}.${zone}`, 'A'), (status) => status === 'NXDOMAIN');
  assert.deepEqual(await dig(`${PAIR[1]}.${zone}`, 'A'), ['192.0.2.1']);
  assert.deepEqual((await trashOf(zone)).map((e) => e.name), [PAIR[0]]);
});

test('create and update answer the listed ID for input the service normalises', async () => {
  const zone = uniqueZone('idforms');
  await createServedZone(api, zone);
  const forms = [
    { name: `abs.${zone}.`, type: 'A', value: '192.0.2.1' },
    { name: 'padded', type: 'A', value: '  192.0.2.2 ' },
    { name: 'alias', type: 'CNAME', value: `abs.${zone}.` },
    { name: 'quoted', type: 'TXT', value: '"some text"' },
    { name: 'out.example.net.', type: 'A', value: '192.0.2.3' },
  ];
  for (const form of forms) {
    const before = new Set((await recordsOf(api, zone)).map((r) => r.id));
    const created = await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, ...form });
    const added = (await recordsOf(api, zone)).filter((r) => !before.has(r.id));
    assert.deepEqual(added.map((r) => r.id), [created.id], JSON.stringify(form));

    const moved = { ...form, ttl: 120 };
    const updated = await api.expect(200, 'PUT', `/api/v1/records/${created.id}?zone=${zone}`, moved);
    const listed = await recordsOf(api, zone);
    assert.ok(!listed.some((r) => r.id === created.id), `old ID gone: ${JSON.stringify(form)}`);
    assert.equal(listed.filter((r) => r.id === updated.id).length, 1, JSON.stringify(moved));
    assert.equal(listed.find((r) => r.id === updated.id).ttl, 120);
  }
  assert.deepEqual(await dig(`abs.${zone}`, 'A'), ['192.0.2.1']);
});
