// Which reload a change asks of the real named: a change of one zone's file
// reloads that zone alone and is answered once named serves it; a zone added
// or removed has named read its zone list again. named logs every command it
// receives on its control channel, which tells them apart.
import { test, before, beforeEach, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import {
  createServedZone, dig, digStatus, readZoneFile, soaSerial, startDnsService, tidyZoneStorage,
  uniqueZone, useLoopbackGlue,
} from './dns-helpers.mjs';

const NAMED_LOG = '/var/log/named/default.log';

let service;
let api;

before(async () => {
  ({ service, api } = await startDnsService());
});
beforeEach(() => useLoopbackGlue(api));
afterEach(() => tidyZoneStorage(api));
after(() => service?.stop());

// The control-channel commands named logged since `from` (a log length).
async function controlCommands(from) {
  const log = (await readFile(NAMED_LOG, 'utf8')).slice(from);
  return [...log.matchAll(/received control channel command '([^']*)'/g)].map((m) => m[1]);
}
const logLength = async () => (await readFile(NAMED_LOG, 'utf8')).length;

function fileSerial(text) {
  return Number(/^\s+(\d+)\s*; serial/m.exec(text)[1]);
}

test('a record change reloads its zone alone and is served when answered', async () => {
  const zone = uniqueZone('narrow');
  const other = uniqueZone('bystander');
  await createServedZone(api, zone);
  await createServedZone(api, other);

  for (let i = 1; i <= 3; i += 1) {
    const from = await logLength();
    const created = await api.expect(201, 'POST', '/api/v1/records',
      { zone_id: zone, name: `host${i}`, type: 'A', value: `192.0.2.${i}` });
    assert.equal(created.warning, undefined);
    // No polling: the answer means named serves the new serial already.
    assert.deepEqual(await dig(`host${i}.${zone}`, 'A'), [`192.0.2.${i}`]);
    assert.equal(await soaSerial(zone), fileSerial(await readZoneFile(zone)));
    assert.deepEqual(await controlCommands(from), [`reload ${zone}`]);
  }

  const from = await logLength();
  const record = (await api.expect(200, 'GET', `/api/v1/records?zone=${zone}`)).find((r) => r.name === 'host1');
  await api.expect(200, 'DELETE', `/api/v1/records/${record.id}?zone=${zone}`);
  assert.equal(await digStatus(`host1.${zone}`, 'A'), 'NXDOMAIN');
  assert.deepEqual(await controlCommands(from), [`reload ${zone}`]);
});

test('adding and removing a zone has named read its zone list, without a full reload', async () => {
  const zone = uniqueZone('listed');
  const from = await logLength();
  await api.expect(201, 'POST', '/api/v1/zones', { name: zone, nameserver: `ns1.${zone}` });
  assert.notEqual(await soaSerial(zone), null, 'served when answered');
  await api.expect(200, 'DELETE', `/api/v1/zones/${zone}`);
  assert.equal(await digStatus(zone, 'SOA'), 'REFUSED');
  assert.deepEqual(await controlCommands(from), ['reconfig', 'reconfig']);
});
