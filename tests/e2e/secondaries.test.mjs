// Secondaries on the sandbox host: a stock named and a knotd in a network
// namespace of their own, configured only from the service's snippets,
// follow every zone through NOTIFY, transfers and the catalog zone.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile, rm } from 'node:fs/promises';
import { restoreSandboxBind } from './bind-helpers.mjs';
import { run } from './service.mjs';
import {
  ZONES_CONF, eventually, readZonesConf, startDnsService, tidyZoneStorage, uniqueZone, useLoopbackGlue,
  webhookReceiver,
} from './dns-helpers.mjs';
import {
  BIND_SECONDARY, KNOT_SECONDARY, KNOT_STORAGE, PRIMARY, answerAt, secondaryNetwork, serialAt, signaturesAt, startBindSecondary,
  startKnotSecondary,
} from './secondary-hosts.mjs';

const KEY_DIR = '/etc/bind/quorvane-keys';
// Generous deadlines: hang guards, not speed goals.
const SLOW = { tries: 240, pauseMs: 250 };

let service;
let api;
let net;
let hook;
const daemons = [];
const secondaries = {};
const existing = uniqueZone('before');

before(async () => {
  ({ service, api } = await startDnsService());
  await useLoopbackGlue(api);
  net = await secondaryNetwork();
  hook = await webhookReceiver();
  await api.expect(201, 'POST', '/api/v1/admin/webhooks',
    { name: 'replication', url: hook.url, events: ['secondary.unreachable', 'secondary.in_sync'] });
  await api.expect(201, 'POST', '/api/v1/zones', { name: existing, nameserver: `ns1.${existing}` });
});

// The service is gone by the time after() runs; the last test tidies through the API.
after(async () => {
  for (const d of daemons) await d.stop();
  await hook?.close();
  await net?.close();
  await service?.stop('SIGKILL');
  await rm(KEY_DIR, { recursive: true, force: true });
  await run('umount', [KNOT_STORAGE]);
  await rm('/data/zones/catalog', { recursive: true, force: true });
  await restoreSandboxBind();
});

test('zone declarations follow the server-wide transfer list until a secondary exists', async () => {
  assert.doesNotMatch(await readZonesConf(), /allow-transfer/);
  const axfr = async () => (await net.digFromOutside([`@${PRIMARY}`, existing, 'AXFR'])).stdout;
  await eventually('the transfer is refused', axfr, (out) => /Transfer failed/.test(out), SLOW);
  const options = await api.expect(200, 'GET', '/api/v1/admin/bind-options');
  await api.expect(200, 'PUT', '/api/v1/admin/bind-options', { ...options, allow_transfer: ['10.53.0.0/24'] });
  await eventually('the listed network may transfer', axfr, (out) => out.includes(`ns1.${existing}.`) && !/failed/.test(out), SLOW);
  await api.expect(200, 'PUT', '/api/v1/admin/bind-options', { ...options, allow_transfer: [] });
  await eventually('the transfer is refused again', axfr, (out) => /Transfer failed/.test(out), SLOW);
});

test('replication settings are validated and kept', async () => {
  const defaults = await api.expect(200, 'GET', '/api/v1/replication/settings');
  assert.deepEqual(defaults, { catalog_zone: 'catalog.quorvane.invalid', primary_addresses: [] });
  for (const bad of [{ primary_addresses: ['10.53.0.1; }; '] }, { catalog_zone: 'cat"alog.invalid' },
    { primary_addresses: ['ns1.example.net'] }]) {
    const refused = await api.call('PUT', '/api/v1/replication/settings', bad);
    assert.equal(refused.status, 400, JSON.stringify(bad));
  }
  const saved = await api.expect(200, 'PUT', '/api/v1/replication/settings', { primary_addresses: [PRIMARY] });
  assert.deepEqual(saved, { catalog_zone: 'catalog.quorvane.invalid', primary_addresses: [PRIMARY] });
});

test('adding secondaries: bad input changes nothing, the secret is shown once', async () => {
  const conf = await readFile(ZONES_CONF, 'utf8');
  const cases = [
    [{ name: 'ns2', address: '10.53.0.300' }, 400],
    [{ name: 'ns2"; }; include "/etc/shadow', address: BIND_SECONDARY }, 400],
    [{ name: 'ns2', address: BIND_SECONDARY, port: 70000 }, 400],
    [{ address: BIND_SECONDARY }, 400],
  ];
  for (const [body, status] of cases) {
    assert.equal((await api.call('POST', '/api/v1/secondaries', body)).status, status, JSON.stringify(body));
  }
  assert.equal(await readFile(ZONES_CONF, 'utf8'), conf);

  secondaries.bind = await api.expect(201, 'POST', '/api/v1/secondaries', { name: 'ns2', address: BIND_SECONDARY });
  assert.equal(secondaries.bind.key_name, 'quorvane-ns2');
  assert.match(secondaries.bind.key_secret, /^[A-Za-z0-9+/]{43}=$/);
  secondaries.knot = await api.expect(201, 'POST', '/api/v1/secondaries', { name: 'ns3', address: KNOT_SECONDARY, port: 53 });

  const keys = (await readdir(KEY_DIR)).sort();
  assert.deepEqual(keys, ['quorvane-ns2.key', 'quorvane-ns3.key']);
  for (const [body, status] of [[{ name: 'ns2', address: '10.53.0.9' }, 409], [{ name: 'ns9', address: BIND_SECONDARY }, 409]]) {
    assert.equal((await api.call('POST', '/api/v1/secondaries', body)).status, status, JSON.stringify(body));
  }
  assert.deepEqual((await readdir(KEY_DIR)).sort(), keys);

  const listed = await api.expect(200, 'GET', '/api/v1/secondaries');
  assert.equal(listed.length, 2);
  assert.ok(!JSON.stringify(listed).includes(secondaries.bind.key_secret));
  const declarations = await readZonesConf();
  assert.match(declarations, /zone "catalog\.quorvane\.invalid" \{/);
  assert.ok(declarations.includes(`allow-transfer { key "quorvane-ns2"; key "quorvane-ns3"; };`));
  assert.ok(declarations.includes(`also-notify { ${BIND_SECONDARY} port 53 key "quorvane-ns2"; ${KNOT_SECONDARY} port 53 key "quorvane-ns3"; };`));
});

test('secondaries configured only from the snippets follow every zone', async () => {
  const bindConfig = await api.expect(200, 'GET', `/api/v1/secondaries/${secondaries.bind.id}/config`);
  assert.ok(bindConfig.bind.statements.includes(secondaries.bind.key_secret));
  const knotConfig = await api.expect(200, 'GET', `/api/v1/secondaries/${secondaries.knot.id}/config`);
  daemons.push(await startBindSecondary(net, bindConfig.bind));
  daemons.push(await startKnotSecondary(net, knotConfig.knot));

  for (const server of [BIND_SECONDARY, KNOT_SECONDARY]) {
    await eventually(`${server} serves ${existing}`, () => serialAt(server, existing), (s) => s !== null, SLOW);
  }
  const fresh = uniqueZone('fresh');
  await api.expect(201, 'POST', '/api/v1/zones', { name: fresh, nameserver: `ns1.${fresh}` });
  for (const server of [BIND_SECONDARY, KNOT_SECONDARY]) {
    await eventually(`${server} serves the new zone`, () => serialAt(server, fresh), (s) => s !== null, SLOW);
  }

  await api.expect(201, 'POST', '/api/v1/records', { zone_id: fresh, name: 'www', type: 'A', value: '192.0.2.80', ttl: 300 });
  for (const server of [BIND_SECONDARY, KNOT_SECONDARY]) {
    await eventually(`${server} has the record`, () => answerAt(server, `www.${fresh}`, 'A'),
      (got) => got.includes('192.0.2.80'), SLOW);
  }

  const ns2 = await eventually('ns2 is in sync', () => api.expect(200, 'GET', '/api/v1/secondaries'),
    (list) => list.every((s) => s.state === 'in_sync'), SLOW);
  assert.ok(ns2.every((s) => s.zones_behind === 0 && s.zones_in_sync >= 2));
  const status = await api.expect(200, 'GET', `/api/v1/secondaries/${secondaries.bind.id}/status`);
  const row = status.zones.find((z) => z.zone === fresh);
  assert.equal(row.state, 'in_sync');
  assert.equal(row.primary_serial, row.secondary_serial);
  const perZone = await api.expect(200, 'GET', `/api/v1/zones/${fresh}/replication`);
  assert.deepEqual(perZone.secondaries.map((s) => s.state), ['in_sync', 'in_sync']);
  await hook.next('secondary.in_sync');

  await api.expect(200, 'DELETE', `/api/v1/zones/${fresh}`);
  for (const server of [BIND_SECONDARY, KNOT_SECONDARY]) {
    await eventually(`${server} drops the deleted zone`, () => serialAt(server, fresh), (s) => s === null, SLOW);
  }
});

test('a signed zone reaches the secondaries in its signed form', async () => {
  await api.expect(200, 'POST', `/api/v1/dnssec/${existing}`);
  for (const server of [BIND_SECONDARY, KNOT_SECONDARY]) {
    await eventually(`${server} serves the signed zone`, () => answerAt(server, existing, 'DNSKEY'),
      (keys) => keys.length > 0, SLOW);
    await eventually(`${server} serves the signatures`, () => signaturesAt(server, existing, 'SOA'),
      (signatures) => signatures.length > 0, SLOW);
  }
});

test('a transfer without the key is refused; with it, the zone comes', async () => {
  const denied = await net.digFromOutside([`@${PRIMARY}`, existing, 'AXFR']);
  assert.match(denied.stdout, /Transfer failed/);
  const key = `hmac-sha256:${secondaries.bind.key_name}:${secondaries.bind.key_secret}`;
  const signed = await net.digFromOutside(['-y', key, `@${PRIMARY}`, existing, 'AXFR']);
  assert.ok(signed.stdout.includes(`ns1.${existing}.`), signed.stdout);
  assert.doesNotMatch(signed.stdout, /failed/);
});

test('a stopped secondary is reported unreachable; removing it takes its key away', async () => {
  const seen = hook.received.length;
  await daemons[1].stop();
  await eventually('ns3 unreachable', () => api.expect(200, 'GET', '/api/v1/secondaries'),
    (list) => list.find((s) => s.name === 'ns3')?.state === 'unreachable', SLOW);
  const told = (d) => JSON.parse(d.raw.toString('utf8'));
  const delivery = await eventually('the webhook hears of it', () => hook.received.slice(seen).map(told),
    (events) => events.some((e) => e.event === 'secondary.unreachable' && e.secondary === 'ns3'), SLOW);
  assert.ok(!delivery.some((e) => e.secondary === 'ns2'));

  await api.expect(200, 'DELETE', `/api/v1/secondaries/${secondaries.knot.id}`);
  delete secondaries.knot;
  assert.deepEqual(await readdir(KEY_DIR), ['quorvane-ns2.key']);
  assert.doesNotMatch(await readZonesConf(), /quorvane-ns3|10\.53\.0\.3/);
  assert.equal((await api.call('DELETE', `/api/v1/secondaries/nope`)).status, 404);
});

test('removing the last secondary leaves the declarations as the options say', async () => {
  for (const s of Object.values(secondaries)) await api.expect(200, 'DELETE', `/api/v1/secondaries/${s.id}`);
  assert.deepEqual(await readdir(KEY_DIR), []);
  assert.doesNotMatch(await readZonesConf(), /allow-transfer|also-notify|catalog/);
  assert.deepEqual(await api.expect(200, 'GET', '/api/v1/secondaries'), []);
  await tidyZoneStorage(api);
});
