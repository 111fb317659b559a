// Changes made while BIND cannot take them: named stopped, a configuration
// that fails its check, a zone that named-checkzone rejects. The change is
// kept and reported as a warning; BIND serves it once it can.
import { test, before, beforeEach, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import {
  answersExactly, createServedZone, dig, digStatus, eventually, findRecord, readZoneFile, soaSerial,
  startDnsService, tidyZoneStorage, uniqueZone, useLoopbackGlue,
} from './dns-helpers.mjs';
import { run } from './service.mjs';

const RELOAD_FAILED = 'zone written but BIND reload failed: ';
const LOCAL_CONF = '/etc/bind/named.conf.local';
const NAMED_PID = '/run/named/named.pid';
const SYSTEMCTL_LOG = `${process.env.QUORVANE_SANDBOX}/state/systemctl.log`;

let service;
let api;

before(async () => {
  ({ service, api } = await startDnsService());
});
beforeEach(() => useLoopbackGlue(api));
// The suites after this one find the zone storage as the sandbox made it.
afterEach(() => tidyZoneStorage(api));
after(() => service?.stop());

async function auditActions() {
  return (await api.expect(200, 'GET', '/api/v1/admin/audit-log?n=1000')).map((e) => e.action);
}

test('BIND status, reload and restart report the real named', async () => {
  assert.deepEqual(await api.expect(200, 'GET', '/api/v1/bind/status'), { name: 'named', status: 'running' });
  assert.deepEqual(await api.expect(200, 'POST', '/api/v1/bind/reload'), { message: 'BIND reloaded' });
  const pid = await readFile(NAMED_PID, 'utf8');
  assert.deepEqual(await api.expect(200, 'POST', '/api/v1/bind/restart'), { message: 'BIND restarted' });
  const newPid = await readFile(NAMED_PID, 'utf8');
  assert.notEqual(newPid, pid, 'a restart runs a new named');
  assert.equal(await digStatus('localhost', 'SOA'), 'NOERROR');
  const actions = await auditActions();
  assert.deepEqual(actions.slice(0, 2), ['RESTART_BIND', 'RELOAD_BIND']);
});

test('with named stopped every change is stored and answered with the reload warning; a restart serves it', async () => {
  const zone = uniqueZone('stopped');
  await createServedZone(api, zone);
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'old', type: 'A', value: '192.0.2.1' });
  await answersExactly(`old.${zone}`, 'A', ['192.0.2.1']);
  const old = await findRecord(api, zone, 'old', 'A');
  const second = uniqueZone('stopped');
  const audited = (await auditActions()).length;

  assert.equal((await run('systemctl', ['stop', 'named'])).code, 0);
  try {
    assert.deepEqual(await api.expect(200, 'GET', '/api/v1/bind/status'),
      { name: 'named', status: 'stopped', message: 'inactive' });

    const created = await api.expect(201, 'POST', '/api/v1/records',
      { zone_id: zone, name: 'new', type: 'A', value: '192.0.2.2' });
    assert.deepEqual(Object.keys(created), ['record', 'warning']);
    assert.equal(created.record.value, '192.0.2.2');
    const changes = [
      ['record create', created],
      ['record update', await api.expect(200, 'PUT', `/api/v1/records/${old.id}?zone=${zone}`,
        { name: 'old', type: 'A', value: '192.0.2.3' })],
      ['bulk create', await api.expect(201, 'POST', '/api/v1/records/bulk',
        { zone_id: zone, records: [{ name: 'bulk', type: 'TXT', value: 'while stopped' }] })],
      ['zone update', await api.expect(200, 'PUT', `/api/v1/zones/${zone}`, { admin_email: 'later@example.net' })],
    ];
    for (const [what, answer] of changes) {
      assert.ok(answer.warning?.startsWith(RELOAD_FAILED), `${what}: ${JSON.stringify(answer)}`);
    }
    const zoneCreated = await api.expect(201, 'POST', '/api/v1/zones', { name: second, nameserver: `ns1.${second}` });
    assert.equal(zoneCreated.warning, undefined);
    assert.equal(zoneCreated.warnings.length, 2, 'glue warning first, reload warning last');
    assert.match(zoneCreated.warnings[0], /^auto-created glue A record ns1\./);
    assert.ok(zoneCreated.warnings[1].startsWith(RELOAD_FAILED));

    const reload = await api.call('POST', '/api/v1/bind/reload');
    assert.equal(reload.status, 500);
    assert.equal(reload.json.error, 'reload failed');
    assert.equal(reload.json.code, 'BIND_RELOAD_FAILED');
    assert.ok(reload.json.detail, 'the failure is described');

    assert.match(await readZoneFile(zone), /^new 3600 IN A 192\.0\.2\.2$/m, 'the change is on disk');

    assert.deepEqual(await api.expect(200, 'POST', '/api/v1/bind/restart'), { message: 'BIND restarted' });
  } finally {
    await run('systemctl', ['start', 'named']);
  }
  await answersExactly(`new.${zone}`, 'A', ['192.0.2.2']);
  assert.deepEqual(await dig(`old.${zone}`, 'A'), ['192.0.2.3']);
  assert.deepEqual(await dig(`bulk.${zone}`, 'TXT'), ['"while stopped"']);
  assert.match((await dig(zone, 'SOA'))[0], / later\.example\.net\. /);
  await answersExactly(`ns1.${second}`, 'A', ['127.0.0.1']);

  const all = await auditActions();
  const actions = all.slice(0, all.length - audited);
  assert.ok(!actions.includes('RELOAD_BIND'), 'a failed reload is not audited');
  assert.equal(actions[0], 'RESTART_BIND');
  await api.expect(200, 'DELETE', `/api/v1/zones/${zone}`);
  await api.expect(200, 'DELETE', `/api/v1/zones/${second}`);
});

async function reloadRequests() {
  const log = await readFile(SYSTEMCTL_LOG, 'utf8').catch(() => '');
  return log.split('\n').filter((line) => line === 'reload named').length;
}

test('a configuration that fails named-checkconf blocks the server reload; a record change reloads its zone alone', async () => {
  const zone = uniqueZone('badconf');
  await createServedZone(api, zone);
  const original = await readFile(LOCAL_CONF, 'utf8');
  await writeFile(LOCAL_CONF, `${original}\nnot-an-option yes;\n`);
  try {
    const reloads = await reloadRequests();
    const reload = await api.call('POST', '/api/v1/bind/reload');
    assert.equal(reload.status, 500);
    assert.equal(reload.json.error, 'reload failed');
    assert.equal(reload.json.code, 'BIND_RELOAD_FAILED');
    assert.match(reload.json.detail, /named\.conf\.local:\d+: unknown option 'not-an-option'/);

    // Reloading one zone does not read the configuration, so the change is served.
    const created = await api.expect(201, 'POST', '/api/v1/records',
      { zone_id: zone, name: 'pending', type: 'A', value: '192.0.2.9' });
    assert.equal(created.warning, undefined);
    assert.deepEqual(await dig(`pending.${zone}`, 'A'), ['192.0.2.9']);
    assert.equal(await reloadRequests(), reloads, 'BIND is never asked to load a broken configuration');
  } finally {
    await writeFile(LOCAL_CONF, original);
  }
  assert.deepEqual(await api.expect(200, 'POST', '/api/v1/bind/reload'), { message: 'BIND reloaded' });
  await api.expect(200, 'DELETE', `/api/v1/zones/${zone}`);
});

test('a change named-checkzone rejects is refused, the file kept and named serving the last good zone', async () => {
  const zone = uniqueZone('checkzone');
  await createServedZone(api, zone);
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'web', type: 'A', value: '192.0.2.80' });
  await answersExactly(`web.${zone}`, 'A', ['192.0.2.80']);
  const good = await soaSerial(zone);
  const before = await readZoneFile(zone);

  // CNAME beside other data at one name passes the value checks but not BIND's.
  const clash = await api.expect(400, 'POST', '/api/v1/records', { zone_id: zone, name: 'web', type: 'CNAME', value: 'elsewhere.example.net' });
  assert.equal(clash.error, 'zone rejected by BIND');
  assert.equal(clash.code, 'ZONE_REJECTED');
  assert.match(clash.detail, /CNAME and other data/);
  assert.equal(await readZoneFile(zone), before);
  assert.equal(await soaSerial(zone), good);
  assert.deepEqual(await dig(`web.${zone}`, 'A'), ['192.0.2.80']);
  await api.expect(200, 'DELETE', `/api/v1/zones/${zone}`);
});
