// Rate limits and address allow lists, judged on the real peer address of
// loopback connections over IPv4 (127.0.0.1) and IPv6 (::1).
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, rm, stat } from 'node:fs/promises';
import { ADMIN, SERVICE_DIR, adminToken, freshHost, newSecret, withService } from './service.mjs';

beforeEach(freshHost);

const SECURITY_FILE = `${SERVICE_DIR}/security.json`;
const RATE_LIMITED = '{"code":"RATE_LIMITED","error":"too many requests — try again later"}';
const IP_RESTRICTED = '{"code":"IP_RESTRICTED","error":"access denied from this IP address"}';
const AUTH_REQUIRED = '{"code":"AUTH_REQUIRED","error":"authentication required"}';
const DEFAULTS = Object.freeze({
  rate_limit_enabled: true,
  rate_limit_login: 5,
  rate_limit_api: 60,
  admin_login_whitelist: [],
  api_key_whitelist: [],
  firewall_enabled: false,
  firewall_allowed_ips: [],
  trusted_proxies: [],
  metrics_allowed_ips: [],
});

async function putSettings(service, credentials, changes) {
  const answer = await service.call('PUT', '/api/v1/security/settings', { ...credentials, json: { ...DEFAULTS, ...changes } });
  assert.equal(answer.status, 200, answer.body);
  assert.equal(answer.body, '{"message":"settings saved"}');
}

function assertRateLimited(answer, what) {
  assert.equal(answer.status, 429, what);
  assert.equal(answer.headers['retry-after'], '60', what);
  assert.equal(answer.body, RATE_LIMITED, what);
}

test('the sixth quick login attempt from one address is refused for a minute', async () => {
  const legacy = newSecret();
  await withService({ env: { API_KEY: legacy } }, async (service) => {
    assert.equal((await service.call('POST', '/setup/admin', { json: ADMIN })).status, 200);
    const wrong = { username: ADMIN.username, password: 'not the password' };
    for (let attempt = 1; attempt <= 5; attempt += 1) {
      const answer = await service.call('POST', '/auth/login', { json: wrong });
      assert.equal(answer.status, 401, `attempt ${attempt}: ${answer.body}`);
    }
    assertRateLimited(await service.call('POST', '/auth/login', { json: ADMIN }), 'sixth attempt, right password');

    const elsewhere = await service.call('POST', '/auth/login', { json: ADMIN, host: '::1' });
    assert.equal(elsewhere.status, 200, 'another address has a bucket of its own');

    // The refused attempt never reached the login itself.
    const log = (await service.call('GET', '/api/v1/admin/audit-log', { apiKey: legacy })).json;
    assert.deepEqual(log.map((entry) => `${entry.action} ${entry.ip}`), [
      'LOGIN ::1',
      ...Array(5).fill('LOGIN_FAILED 127.0.0.1'),
    ]);
  });
});

test('the API rate limit comes before authentication and follows the settings at once', async () => {
  const legacy = newSecret();
  await withService({ env: { API_KEY: legacy } }, async (service) => {
    await putSettings(service, { apiKey: legacy }, { rate_limit_api: 3 });
    for (let attempt = 1; attempt <= 3; attempt += 1) {
      const answer = await service.request('GET', '/api/v1/admin/tokens');
      assert.equal(answer.body, AUTH_REQUIRED, `attempt ${attempt}`);
    }
    assertRateLimited(await service.call('GET', '/api/v1/admin/tokens', { apiKey: legacy }), 'fourth request, valid key');
    assertRateLimited(await service.request('GET', '/api/v1/admin/tokens'), 'fifth request, no key');
    assert.equal((await service.call('GET', '/api/v1/admin/tokens', { apiKey: legacy, host: '::1' })).status, 200);

    // Limits of 0 or less mean the defaults; the switch off admits everything.
    await putSettings(service, { apiKey: legacy, host: '::1' }, { rate_limit_enabled: false, rate_limit_login: 0, rate_limit_api: -4 });
    const stored = await service.call('GET', '/api/v1/security/settings', { apiKey: legacy, host: '::1' });
    assert.deepEqual(stored.json, { ...DEFAULTS, rate_limit_enabled: false });
    for (let attempt = 1; attempt <= 8; attempt += 1) {
      assert.equal((await service.call('GET', '/api/v1/admin/tokens', { apiKey: legacy })).status, 200, `attempt ${attempt}`);
    }
  });
});

test('the API-key allow list refuses X-API-Key requests from outside it, and only those', async () => {
  await withService({}, async (service) => {
    const bearer = await adminToken(service);
    const key = (await service.call('POST', '/api/v1/admin/tokens', { bearer, json: { name: 'ci' } })).json.token;
    const cases = [
      { list: ['10.0.0.0/8'], host: '127.0.0.1', allowed: false },
      { list: ['10.0.0.0/8', '127.0.0.0/8'], host: '127.0.0.1', allowed: true },
      { list: ['127.0.0.1'], host: '127.0.0.1', allowed: true },
      { list: ['127.0.0.1'], host: '::1', allowed: false },
      { list: ['::1'], host: '::1', allowed: true },
      { list: ['::/0'], host: '::1', allowed: true },
      // Single addresses compare as addresses, not as text.
      { list: ['0:0:0:0:0:0:0:1'], host: '::1', allowed: true },
      { list: ['::ffff:127.0.0.1'], host: '127.0.0.1', allowed: true },
      { list: ['::ffff:127.0.0.2'], host: '127.0.0.1', allowed: false },
      // A list of only empty entries is not empty: it admits no one.
      { list: [''], host: '127.0.0.1', allowed: false },
    ];
    for (const { list, host, allowed } of cases) {
      const name = `${JSON.stringify(list)} from ${host}`;
      await putSettings(service, { bearer }, { api_key_whitelist: list });
      const withKey = await service.call('GET', '/api/v1/admin/tokens', { apiKey: key, host });
      assert.equal(withKey.status, allowed ? 200 : 403, name);
      if (!allowed) assert.equal(withKey.body, IP_RESTRICTED, name);
      const unknownKey = await service.call('GET', '/api/v1/admin/tokens', { apiKey: newSecret(), host });
      assert.equal(unknownKey.status, allowed ? 401 : 403, `${name}, unknown key`);
      const withBearer = await service.call('GET', '/api/v1/admin/tokens', { bearer, host });
      assert.equal(withBearer.status, 200, `${name}, bearer`);
    }

    const bad = await service.call('PUT', '/api/v1/security/settings', {
      bearer,
      json: { ...DEFAULTS, api_key_whitelist: ['127.0.0.1', '10.0.0'] },
    });
    assert.equal(bad.status, 400);
    assert.equal(bad.body, '{"error":"invalid IP/CIDR \\"10.0.0\\""}');
    const kept = (await service.call('GET', '/api/v1/security/settings', { bearer })).json;
    assert.deepEqual(kept.api_key_whitelist, [''], 'a refused update changes nothing');

    await putSettings(service, { bearer }, { api_key_whitelist: [] });
    assert.equal((await service.call('GET', '/api/v1/admin/tokens', { apiKey: key })).status, 200);
  });
});

test('the login allow list refuses logins from outside it before any rate token is taken, also after a restart', async () => {
  const secret = newSecret();
  await withService({ secret }, async (service) => {
    const bearer = await adminToken(service);
    await putSettings(service, { bearer }, { admin_login_whitelist: ['::1'] });
    for (let attempt = 1; attempt <= 6; attempt += 1) {
      const answer = await service.call('POST', '/auth/login', { json: ADMIN });
      assert.equal(answer.status, 403, `attempt ${attempt}`);
      assert.equal(answer.body, IP_RESTRICTED);
    }
    assert.equal((await service.call('POST', '/auth/login', { json: ADMIN, host: '::1' })).status, 200);
    await putSettings(service, { bearer }, { admin_login_whitelist: ['10.0.0.0/8'] });
  });

  assert.equal((await stat(SECURITY_FILE)).mode & 0o777, 0o600);
  assert.deepEqual(JSON.parse(await readFile(SECURITY_FILE, 'utf8')).admin_login_whitelist, ['10.0.0.0/8']);
  await withService({ secret }, async (service) => {
    for (const host of ['127.0.0.1', '::1']) {
      const answer = await service.call('POST', '/auth/login', { json: ADMIN, host });
      assert.equal(answer.status, 403, host);
      assert.equal(answer.body, IP_RESTRICTED, host);
    }
  });

  // Removing the settings file by hand lifts the restriction at the next start.
  await rm(SECURITY_FILE);
  await withService({ secret }, async (service) => {
    assert.equal((await service.call('POST', '/auth/login', { json: ADMIN })).status, 200);
  });
});

test('behind a trusted proxy the forwarded client is limited, allowed and audited; elsewhere the header counts for nothing', async () => {
  const legacy = newSecret();
  await withService({ env: { API_KEY: legacy } }, async (service) => {
    const key = { apiKey: legacy };
    await putSettings(service, key, { rate_limit_api: 2, trusted_proxies: ['::1'], api_key_whitelist: ['203.0.113.0/24', '127.0.0.1'] });
    const viaProxy = (forwarded) => ({ ...key, host: '::1', headers: { 'X-Forwarded-For': forwarded } });

    const mine = await service.call('GET', '/api/v1/security/my-ip', viaProxy('198.51.100.1, 203.0.113.9'));
    assert.equal(mine.status, 200, mine.body);
    assert.deepEqual(mine.json, { ip: '203.0.113.9' });
    // The allow list judges the forwarded client, not the proxy.
    const outside = await service.call('GET', '/api/v1/security/my-ip', viaProxy('198.51.100.1'));
    assert.equal(outside.status, 403);
    assert.equal(outside.body, IP_RESTRICTED);
    // The rate limit counts the forwarded client: its bucket of 2 is spent, another client's is full.
    assert.equal((await service.call('GET', '/api/v1/security/my-ip', viaProxy('203.0.113.9'))).status, 200);
    assertRateLimited(await service.call('GET', '/api/v1/security/my-ip', viaProxy('203.0.113.9')), 'third from one client');
    assert.equal((await service.call('GET', '/api/v1/security/my-ip', viaProxy('203.0.113.10'))).status, 200);

    // From a peer that is no trusted proxy the header is ignored.
    const direct = await service.call('GET', '/api/v1/security/my-ip', { ...key, headers: { 'X-Forwarded-For': '203.0.113.77' } });
    assert.deepEqual(direct.json, { ip: '127.0.0.1' });

    await putSettings(service, { ...key, host: '::1', headers: { 'X-Forwarded-For': '203.0.113.11' } },
      { rate_limit_enabled: false, trusted_proxies: ['::1'] });
    const log = (await service.call('GET', '/api/v1/admin/audit-log', key)).json;
    assert.deepEqual(log.map((entry) => `${entry.action} ${entry.ip}`).slice(0, 2), [
      'SECURITY_UPDATE 203.0.113.11', 'SECURITY_UPDATE 127.0.0.1',
    ]);
  });
});
