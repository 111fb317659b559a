// A first zone as a new administrator makes it, against the sandbox's
// named: a name server inside the zone with the address given beside it, a
// refusal told in the form's words, records that point at addresses or
// repeat a record refused, and a paste over a stored zone that asks first
// and keeps what it drops in the trash.
import { test, before, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  answersExactly, dig, eventually, readZoneFile, soaSerial, startDnsService, tidyZoneStorage, uniqueZone,
} from './dns-helpers.mjs';

let service;
let api;

before(async () => {
  ({ service, api } = await startDnsService());
});
afterEach(() => tidyZoneStorage(api));
after(() => service?.stop());

test('a first zone with its name server inside gets the address as glue and is served', async () => {
  for (const [label, address, type] of [['first4', '127.0.0.53', 'A'], ['first6', '::1', 'AAAA']]) {
    const zone = uniqueZone(label);
    await api.expect(201, 'POST', '/api/v1/zones', { name: zone, nameserver: `ns1.${zone}`, nameserver_ip: address });
    await eventually(`named serves ${zone}`, () => soaSerial(zone), (serial) => serial !== null);
    await answersExactly(`ns1.${zone}`, type, [address]);
  }
});

test('without the address the refusal names the form field and no file of ours', async () => {
  const zone = uniqueZone('noglue');
  const refused = await api.call('POST', '/api/v1/zones', { name: zone, nameserver: `ns1.${zone}` });
  assert.equal(refused.status, 400);
  assert.equal(refused.json.code, 'ZONE_REJECTED');
  assert.match(refused.json.detail, new RegExp(`NS 'ns1\\.${zone.replace(/\./g, '\\.')}' has no address records`));
  assert.match(refused.json.detail, /\(Name server address\)/);
  assert.doesNotMatch(refused.json.detail, /\/|not loaded due to errors/);
  assert.ok(refused.json.details.some((line) => line.includes('not loaded due to errors')), refused.body);
  const lines = refused.json.detail.split('\n');
  assert.equal(new Set(lines).size, lines.length, 'no line twice');
});

test('targets that are addresses and records the zone holds are refused; named serves the zone unchanged', async () => {
  const zone = uniqueZone('checks');
  await api.expect(201, 'POST', '/api/v1/zones', { name: zone, nameserver: `ns1.${zone}`, nameserver_ip: '127.0.0.53' });
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'www', type: 'A', value: '192.0.2.80' });
  const before = await readZoneFile(zone);
  const cases = [
    [{ name: '@', type: 'MX', value: '192.0.2.25', priority: 10 }, 400, /must be a host name, not an IP address/],
    [{ name: 'alias', type: 'CNAME', value: '2001:db8::1' }, 400, /must be a host name/],
    [{ name: 'sip', type: 'SRV', value: '192.0.2.9', priority: 0, weight: 0, port: 5060 }, 400, /must be a host name/],
    [{ name: 'www', type: 'A', value: '192.0.2.80' }, 409, /already in the zone/],
    [{ name: `www.${zone}.`, type: 'A', value: '192.0.2.80', ttl: 60 }, 409, /already in the zone/],
  ];
  for (const [record, status, detail] of cases) {
    const answer = await api.call('POST', '/api/v1/records', { zone_id: zone, ...record });
    assert.equal(answer.status, status, `${JSON.stringify(record)}: ${answer.body}`);
    assert.match(answer.json.detail, detail);
    if (status === 409) assert.equal(answer.json.code, 'RECORD_ALREADY_EXISTS');
  }
  assert.equal(await readZoneFile(zone), before);
  await answersExactly(`www.${zone}`, 'A', ['192.0.2.80']);
});

test('a paste over a stored zone replaces it only when told, and what it drops waits in the trash', async () => {
  const zone = uniqueZone('replace');
  const text = (serial, extra) =>
    `$TTL 300\n@ IN SOA ns1.example.net. hostmaster.example.net. ( ${serial} 3600 900 604800 300 )\n`
    + `@ IN NS ns1.example.net.\n${extra}`;
  const first = text(2024060101, 'old IN A 192.0.2.61\nkept IN A 192.0.2.62\n');
  await api.expect(200, 'POST', '/api/v1/admin/import-text', { name: zone, content: first });
  await answersExactly(`old.${zone}`, 'A', ['192.0.2.61']);

  const second = text(2024060102, 'kept IN A 192.0.2.62\nnew IN A 192.0.2.63\n');
  const asked = await api.call('POST', '/api/v1/admin/import-text', { name: zone, content: second });
  assert.equal(asked.status, 409, asked.body);
  assert.equal(asked.json.code, 'ZONE_IMPORT_REPLACES');
  assert.match(asked.json.detail, new RegExp(`${zone.replace(/\./g, '\\.')} exists with 3 records`));
  assert.equal(await readZoneFile(zone), first);

  await api.expect(200, 'POST', '/api/v1/admin/import-text', { name: zone, content: second, overwrite: true });
  await answersExactly(`new.${zone}`, 'A', ['192.0.2.63']);
  const trash = await api.expect(200, 'GET', `/api/v1/zones/${zone}/deleted-records`);
  const entries = Array.isArray(trash) ? trash : trash.data ?? trash.records;
  assert.deepEqual(entries.map((e) => [e.name, e.type, e.value]), [['old', 'A', '192.0.2.61']]);
  await api.expect(200, 'POST', `/api/v1/zones/${zone}/deleted-records/${entries[0].id}/restore`);
  await answersExactly(`old.${zone}`, 'A', ['192.0.2.61']);
  assert.deepEqual(await dig(`kept.${zone}`, 'A'), ['192.0.2.62']);
});
