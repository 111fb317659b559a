// Zones created, updated, exported and deleted through the API: what lands in
// zones.conf and the zone file, and what the sandbox's named serves.
import { test, before, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { stat } from 'node:fs/promises';
import {
  answersExactly, createServedZone, declaredZones, dig, digStatus, digWithTTL, eventually, readZoneFile,
  readZonesConf, soaSerial, startDnsService, tidyZoneStorage, uniqueZone, useLoopbackGlue, zoneFile,
} from './dns-helpers.mjs';

let service;
let api;

before(async () => {
  ({ service, api } = await startDnsService());
});
// The suites after this one find the zone storage as the sandbox made it.
afterEach(() => tidyZoneStorage(api));
after(() => service?.stop());

const NOT_FOUND = (zone) => ({ error: 'zone not found', detail: zone, code: 'ZONE_NOT_FOUND' });

test('a zone with an in-zone name server is served with its glue, updated, exported and deleted', async () => {
  await useLoopbackGlue(api);
  const zone = uniqueZone('life');
  const created = await api.expect(201, 'POST', '/api/v1/zones', {
    name: ` ${zone.toUpperCase()}. `, nameserver: `ns1.${zone}`, admin_email: 'ops@example.net',
    default_ttl: 7200, description: 'e2e zone',
  });
  assert.equal(created.zone.id, zone);
  assert.equal(created.zone.name, zone);
  assert.equal(created.zone.description, 'e2e zone');
  assert.equal(created.warning, `auto-created glue A record ns1.${zone} → 127.0.0.1 (in-zone NS target)`);

  const dir = zoneFile(zone).replace(/\/[^/]+$/, '');
  assert.ok((await readZonesConf()).includes(
    `zone "${zone}" {\n    type master;\n    file "${zoneFile(zone)}";\n};\n`));
  assert.match(dir, /^\/data\/zones\/l\/i\/life-/);

  const serial = await eventually(`named serves ${zone}`, () => soaSerial(zone), (s) => s !== null);
  assert.deepEqual(await dig(zone, 'SOA'), [`ns1.${zone}. ops.example.net. ${serial} 3600 900 604800 300`]);
  assert.deepEqual(await digWithTTL(zone, 'NS'), [['7200', `ns1.${zone}.`]], 'the apex NS takes the zone TTL');
  assert.deepEqual(await digWithTTL(`ns1.${zone}`, 'A'), [['3600', '127.0.0.1']]);

  const shown = await api.expect(200, 'GET', `/api/v1/zones/${zone}`);
  assert.deepEqual(
    [shown.nameserver, shown.admin_email, shown.default_ttl, shown.dnssec],
    [`ns1.${zone}`, 'ops@example.net', 7200, false]);
  assert.deepEqual(shown.records.map((r) => [r.name, r.type, r.value, r.ttl]),
    [['@', 'NS', `ns1.${zone}`, 7200], ['ns1', 'A', '127.0.0.1', 3600]]);
  const listed = await api.expect(200, 'GET', `/api/v1/zones?q=${zone.slice(0, 13).toUpperCase()}`);
  assert.deepEqual(listed.data.map((z) => z.name), [zone]);
  assert.equal(listed.meta.total, 1);

  const again = await api.call('POST', '/api/v1/zones', { name: zone });
  assert.equal(again.status, 409);
  assert.deepEqual(again.json, { error: 'zone already exists', detail: zone, code: 'ZONE_ALREADY_EXISTS' });

  const updated = await api.expect(200, 'PUT', `/api/v1/zones/${zone}`, { admin_email: 'dns@example.net', default_ttl: 900 });
  assert.deepEqual(updated, { message: 'zone updated' });
  const newSerial = await eventually('the updated SOA', () => soaSerial(zone), (s) => s > serial);
  assert.deepEqual(await dig(zone, 'SOA'), [`ns1.${zone}. dns.example.net. ${newSerial} 3600 900 604800 300`]);
  assert.match(await readZoneFile(zone), /^\$TTL 900$/m);
  assert.deepEqual(await digWithTTL(zone, 'NS'), [['7200', `ns1.${zone}.`]], 'records keep the TTL they were read with');
  assert.deepEqual(await dig(`ns1.${zone}`, 'A'), ['127.0.0.1'], 'records survive an update');

  const exported = await api.call('GET', `/api/v1/zones/${zone}/export`);
  assert.equal(exported.status, 200);
  assert.equal(exported.headers['content-disposition'], `attachment; filename="${zone}.zone"`);
  assert.equal(exported.headers['content-type'], 'text/plain; charset=utf-8');
  assert.equal(exported.body, await readZoneFile(zone));

  assert.deepEqual(await api.expect(200, 'DELETE', `/api/v1/zones/${zone}`), { message: 'zone deleted' });
  await eventually(`named drops ${zone}`, () => digStatus(zone, 'SOA'), (status) => status === 'REFUSED');
  assert.ok(!(await declaredZones()).includes(zone));
  await assert.rejects(stat(dir), { code: 'ENOENT' });
  for (const [method, path] of [['GET', `/api/v1/zones/${zone}`], ['DELETE', `/api/v1/zones/${zone}`]]) {
    const gone = await api.call(method, path);
    assert.equal(gone.status, 404, `${method} ${path}`);
    assert.deepEqual(gone.json, NOT_FOUND(zone));
  }
});

test('zone defaults give new zones their name servers and mailbox', async () => {
  const saved = await api.expect(200, 'PUT', '/api/v1/settings/zone-defaults', {
    nameservers: [' NS1.Example.net. ', 'ns2.example.net', '', 'ns1.example.net'],
    admin_email: 'hostmaster@example.net', server_ip: '127.0.0.1',
  });
  assert.deepEqual(saved.defaults.nameservers, ['ns1.example.net', 'ns2.example.net']);
  const zone = uniqueZone('defaults');
  await api.expect(201, 'POST', '/api/v1/zones', { name: zone, nameserver: 'ignored.example.org', use_defaults: true });
  const serial = await eventually(`named serves ${zone}`, () => soaSerial(zone), (s) => s !== null);
  assert.deepEqual(await dig(zone, 'SOA'), [`ns1.example.net. hostmaster.example.net. ${serial} 3600 900 604800 300`]);
  assert.deepEqual(await dig(zone, 'NS'), ['ns1.example.net.', 'ns2.example.net.']);
  const file = await readZoneFile(zone);
  assert.ok(!file.includes('@ IN NS'), 'apex NS records replace the default NS line');
});

test('an in-zone name server without glue is refused until the defaults give a server address', async () => {
  await api.expect(200, 'PUT', '/api/v1/settings/zone-defaults', { nameservers: [], admin_email: '', server_ip: '' });
  const zone = uniqueZone('noglue');
  const refused = await api.expect(400, 'POST', '/api/v1/zones', { name: zone, nameserver: `ns1.${zone}` });
  assert.equal(refused.code, 'ZONE_REJECTED');
  assert.match(refused.detail, /has no address records/);
  assert.match(refused.detail, /\(Name server address\)/);
  assert.ok(!(await declaredZones()).includes(zone));

  await api.expect(200, 'PUT', '/api/v1/settings/zone-defaults', { nameservers: [], admin_email: '', server_ip: '192.0.2.53' });
  const created = await api.expect(201, 'POST', '/api/v1/zones', { name: zone, nameserver: `ns1.${zone}` });
  assert.match(created.warning, /^auto-created glue A record/);
  await answersExactly(`ns1.${zone}`, 'A', ['192.0.2.53']);
  assert.equal(await digStatus(zone, 'SOA'), 'NOERROR');
  await api.expect(200, 'PUT', '/api/v1/settings/zone-defaults', { nameservers: [], admin_email: '', server_ip: '' });
  await api.expect(200, 'DELETE', `/api/v1/zones/${zone}`);
});

test('names that are no zone are refused or not found, and touch nothing', async () => {
  const conf = await readZonesConf();
  const refused = [
    ['localhost', 'zone name must contain at least one dot (e.g. example.com)'],
    ['a..b.test', 'empty label (consecutive dots)'],
    ['x/../y.test', 'label "x/" contains invalid character \'/\''],
  ];
  for (const [name, detail] of refused) {
    const answer = await api.call('POST', '/api/v1/zones', { name });
    assert.equal(answer.status, 400, name);
    assert.deepEqual(answer.json, { error: 'invalid zone name', detail, code: 'ZONE_INVALID_NAME' }, name);
  }
  for (const id of ['..%2F..%2Fetc', 'a%5Cb.test', 'missing-zone.test']) {
    const decoded = decodeURIComponent(id);
    for (const [method, path] of [['GET', `/api/v1/zones/${id}`], ['DELETE', `/api/v1/zones/${id}`],
      ['GET', `/api/v1/records?zone=${id}`]]) {
      const answer = await api.call(method, path);
      assert.equal(answer.status, 404, `${method} ${path}`);
      assert.deepEqual(answer.json, NOT_FOUND(decoded), `${method} ${path}`);
    }
  }
  assert.equal(await readZonesConf(), conf);
  // A zone made and deleted again leaves the declarations as they were.
  await useLoopbackGlue(api);
  const served = await createServedZone(api, uniqueZone('last'));
  await api.expect(200, 'DELETE', `/api/v1/zones/${served.zone.name}`);
  assert.equal(await readZonesConf().then((text) => text.replace(/^\/\/ Updated: .*\n/m, '')),
    conf.replace(/^\/\/ Updated: .*\n/m, ''));
});
