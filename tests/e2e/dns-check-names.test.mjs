// What the real named would refuse at its next load is refused up front:
// host names against check-names (named's "fail" for primary zones), and
// directives hidden behind a lone CR, which named reads as a line end.
import { test, before, beforeEach, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import {
  createServedZone, dig, digStatus, eventually, soaSerial, startDnsService, tidyZoneStorage, uniqueZone,
  useLoopbackGlue,
} from './dns-helpers.mjs';

let service;
let api;

before(async () => {
  ({ service, api } = await startDnsService());
});
beforeEach(() => useLoopbackGlue(api));
afterEach(() => tidyZoneStorage(api));
after(() => service?.stop());

test('host names named refuses are refused up front; the zone is served after a restart', async () => {
  const zone = uniqueZone('names');
  await createServedZone(api, zone);
  const refusals = [
    [{ name: 'my_host', type: 'A', value: '192.0.2.9' }, /^name: my_host\./],
    [{ name: '@', type: 'MX', value: 'mail_1.example.net', priority: 10 }, /^value: mail_1\.example\.net/],
    [{ name: 'sub', type: 'NS', value: 'ns_1.example.net' }, /^value: ns_1\.example\.net/],
  ];
  for (const [record, detail] of refusals) {
    const refused = await api.call('POST', '/api/v1/records', { zone_id: zone, ...record });
    assert.equal(refused.status, 400, refused.body);
    assert.equal(refused.json.error, 'invalid record');
    assert.match(refused.json.detail, detail);
  }
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: '_acme-challenge', type: 'TXT', value: 'token' });
  await api.expect(201, 'POST', '/api/v1/records', {
    zone_id: zone, name: '_sip._tcp', type: 'SRV', value: `ns1.${zone}`, priority: 1, weight: 1, port: 5060,
  });

  assert.deepEqual(await api.expect(200, 'POST', '/api/v1/bind/restart'), { message: 'BIND restarted' });
  await eventually(`named serves ${zone} after the restart`, () => soaSerial(zone), (serial) => serial !== null);
  assert.equal(await digStatus(zone, 'SOA'), 'NOERROR');
  assert.deepEqual(await dig(`_acme-challenge.${zone}`, 'TXT'), ['"token"']);
});

test('a paste import with a directive behind a lone CR is refused and reads nothing outside the storage', async () => {
  const zone = uniqueZone('cr');
  const outside = `/tmp/outside-${zone}.db`;
  await writeFile(outside, 'leak IN TXT "outside the storage"\n');
  for (const directive of [`$INCLUDE ${outside}`, '$INCLUDE /dev/zero', '$GENERATE 1-3 g$ A 192.0.2.$']) {
    const content = `$TTL 300\n@ IN SOA ns1.example.net. hostmaster.example.net. 1 3600 900 604800 300\n`
      + `@ IN NS ns1.example.net.\nwww IN A 192.0.2.1\r${directive}\n`;
    const refused = await api.call('POST', '/api/v1/admin/import-text', { name: zone, content });
    assert.equal(refused.status, 400, refused.body);
    assert.equal(refused.json.error, 'invalid zone file');
    assert.match(refused.json.detail, /line 4/);
  }
  assert.equal(await digStatus(`leak.${zone}`, 'TXT'), 'REFUSED');
});
