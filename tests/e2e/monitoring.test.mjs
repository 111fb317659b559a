// The API document and the metrics scrape of the real service beside the
// sandbox's named: the document is the one in the repository, the main
// routes answer as it says (every call of these suites is checked against
// it, see openapi-check.mjs), and the scrape passes promtool.
import { test, before, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createServedZone, startDnsService, tidyZoneStorage, uniqueZone, useLoopbackGlue } from './dns-helpers.mjs';
import { DOCUMENT } from './openapi-check.mjs';

let service;
let api;
let key;

before(async () => {
  ({ service, api, key } = await startDnsService());
});
// The suites after this one find the zone storage as the sandbox made it.
afterEach(() => tidyZoneStorage(api));
after(() => service?.stop());

// promtool's verdict on a scrape: its exit status and what it printed.
async function promtool(text) {
  const child = spawn('promtool', ['check', 'metrics'], { stdio: ['pipe', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  child.stdin.end(text);
  const [code] = await once(child, 'close');
  return { code, output };
}

const sample = (text, name) => {
  const line = text.split('\n').find((l) => l.startsWith(`${name} `));
  return line === undefined ? undefined : Number(line.slice(name.length + 1));
};

test('the served document is the one in the repository and needs credentials', async () => {
  assert.equal((await service.call('GET', '/api/v1/openapi.json')).status, 401);
  const served = await api.expect(200, 'GET', '/api/v1/openapi.json');
  assert.deepEqual(served, DOCUMENT);
});

test('the main routes answer as the document says', async () => {
  await useLoopbackGlue(api);
  const zone = uniqueZone('doc');
  await createServedZone(api, zone);
  await api.expect(200, 'GET', '/api/v1/zones?limit=5');
  await api.expect(200, 'GET', `/api/v1/zones/${zone}`);
  const created = await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'mx', type: 'MX', value: `mail.${zone}`, priority: 10 });
  const id = (created.record ?? created).id;
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'mail', type: 'A', value: '192.0.2.25' });
  await api.expect(200, 'PUT', `/api/v1/records/${id}?zone=${zone}`, { name: 'mx', type: 'MX', value: `mail.${zone}`, priority: 20 });
  await api.expect(201, 'POST', '/api/v1/records/bulk', { zone_id: zone, records: [{ name: 'a', type: 'A', value: '192.0.2.1' }, { name: 'bad', type: 'SOA', value: 'x' }] });
  const records = await api.expect(200, 'GET', `/api/v1/records?zone=${zone}`);
  const doomed = records.find((r) => r.name === 'a').id;
  await api.expect(200, 'DELETE', `/api/v1/records/${doomed}?zone=${zone}`);
  await api.expect(200, 'GET', `/api/v1/zones/${zone}/deleted-records`);
  await api.expect(404, 'GET', '/api/v1/zones/missing-zone.test');
  await api.expect(400, 'POST', '/api/v1/records', { zone_id: zone, name: '@', type: 'CNAME', value: 'x.example.net' });
  for (const path of ['/api/v1/bind/status', '/api/v1/config', '/api/v1/settings/zone-defaults', '/api/v1/security/settings',
    '/api/v1/admin/tokens', '/api/v1/templates', '/api/v1/admin/webhooks', '/api/v1/admin/bind-options',
    '/api/v1/admin/audit-log?n=5', '/api/v1/settings/ssl/status', '/api/v1/security/my-ip', `/api/v1/dnssec/${zone}`]) {
    await api.expect(200, 'GET', path);
  }
  for (const path of ['/health', '/auth/status', '/setup/status']) await api.expect(200, 'GET', path);
});

test('a scrape needs credentials or an allowed address, and passes promtool', async () => {
  assert.equal((await service.call('GET', '/metrics')).status, 401);
  const scraped = await service.call('GET', '/metrics', { apiKey: key });
  assert.equal(scraped.status, 200);
  assert.equal(scraped.headers['content-type'], 'text/plain; version=0.0.4; charset=utf-8');
  const verdict = await promtool(scraped.body);
  assert.deepEqual(verdict, { code: 0, output: '' });

  const settings = await api.expect(200, 'GET', '/api/v1/security/settings');
  await api.expect(200, 'PUT', '/api/v1/security/settings', { ...settings, metrics_allowed_ips: ['127.0.0.0/8'] });
  assert.equal((await service.call('GET', '/metrics')).status, 200);
  await api.expect(200, 'PUT', '/api/v1/security/settings', { ...settings, metrics_allowed_ips: ['::1'] });
  assert.equal((await service.call('GET', '/metrics')).status, 403);
  await api.expect(200, 'PUT', '/api/v1/security/settings', settings);
});

test('a zone change shows in the phases, the counts and the request totals', async () => {
  await useLoopbackGlue(api);
  const before = (await service.call('GET', '/metrics', { apiKey: key })).body;
  const zone = uniqueZone('metrics');
  await createServedZone(api, zone);
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'www', type: 'A', value: '192.0.2.80' });
  const after = (await service.call('GET', '/metrics', { apiKey: key })).body;

  for (const phase of ['parse', 'render', 'check', 'commit', 'reload']) {
    const name = `quorvane_zone_change_phase_duration_seconds_count{phase="${phase}"}`;
    assert.ok(sample(after, name) > (sample(before, name) ?? 0), phase);
  }
  assert.equal(sample(after, 'quorvane_zones'), sample(before, 'quorvane_zones') + 1);
  assert.ok(sample(after, 'quorvane_records') > sample(before, 'quorvane_records'));
  assert.ok(sample(after, 'quorvane_http_requests_total{group="records",status="201"}') >= 1);
  // The scrape itself runs on a handler thread.
  assert.ok(sample(after, 'quorvane_handler_pool_busy_threads') >= 1);
  assert.ok(sample(after, 'quorvane_handler_pool_threads') >= 1);
  assert.ok(sample(after, 'quorvane_http_open_connections') >= 1);
  assert.match(after, /^quorvane_build_info\{build="[^"]+",version="0\.1\.0"\} 1$/m);
  assert.equal((await promtool(after)).code, 0);
});
