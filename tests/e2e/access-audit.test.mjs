// The audit trail of logins, tokens and security changes, as the API and the
// file show it.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { appendFile, readFile, stat } from 'node:fs/promises';
import { ADMIN, SERVICE_DIR, freshHost, withService } from './service.mjs';

beforeEach(freshHost);

const AUDIT_FILE = `${SERVICE_DIR}/audit.log`;
const TIMESTAMP = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?(Z|[+-]\d\d:\d\d)$/;
const SETTINGS = {
  rate_limit_enabled: true,
  rate_limit_login: 5,
  rate_limit_api: 60,
  admin_login_whitelist: [],
  api_key_whitelist: [],
  firewall_enabled: false,
  firewall_allowed_ips: [],
};

const withoutTime = ({ timestamp, ...rest }) => rest;

test('the audit log shows logins, token creation and security changes newest first with who and from where', async () => {
  await withService({}, async (service) => {
    const login = (json, host) => service.call('POST', '/auth/login', { json, host });
    assert.equal((await login(ADMIN)).status, 401, 'no account yet: SETUP_REQUIRED, not audited');
    assert.equal((await service.call('POST', '/setup/admin', { json: ADMIN })).status, 200);
    assert.equal((await login({ username: ADMIN.username, password: 'not the password' })).status, 401);
    assert.equal((await login({ username: 'mallory', password: ADMIN.password })).status, 401);
    const bearer = (await login(ADMIN)).json.token;
    const created = await service.call('POST', '/api/v1/admin/tokens', { bearer, json: { name: 'ci <deploy> & co' } });
    const apiKey = created.json.token;
    const put = (credentials) => service.call('PUT', '/api/v1/security/settings', { ...credentials, json: SETTINGS });
    assert.equal((await put({ apiKey })).status, 200);
    assert.equal((await put({ bearer, host: '::1' })).status, 200);

    const expected = [
      { user: 'dnsadmin', ip: '::1', action: 'SECURITY_UPDATE' },
      { user: 'token:ci <deploy> & co', ip: '127.0.0.1', action: 'SECURITY_UPDATE' },
      { user: 'dnsadmin', ip: '127.0.0.1', action: 'TOKEN_CREATE', detail: 'ci <deploy> & co' },
      { user: 'dnsadmin', ip: '127.0.0.1', action: 'LOGIN' },
      { user: 'mallory', ip: '127.0.0.1', action: 'LOGIN_FAILED', detail: 'unknown username' },
      { user: 'dnsadmin', ip: '127.0.0.1', action: 'LOGIN_FAILED', detail: 'wrong password' },
    ];
    const listed = await service.call('GET', '/api/v1/admin/audit-log', { bearer });
    assert.equal(listed.status, 200);
    assert.deepEqual(listed.json.map(withoutTime), expected);
    for (const entry of listed.json) {
      assert.deepEqual(Object.keys(entry), ['timestamp', ...Object.keys(withoutTime(entry))], 'members in order');
      assert.match(entry.timestamp, TIMESTAMP);
    }
    const times = listed.json.map((entry) => Date.parse(entry.timestamp));
    assert.deepEqual(times, [...times].sort((a, b) => b - a), 'newest first');

    const counts = [
      { query: '?n=2', count: 2 },
      { query: '?n=0', count: 6 },
      { query: '?n=1001', count: 6 },
      { query: '?n=many', count: 6 },
    ];
    for (const { query, count } of counts) {
      const { json } = await service.call('GET', `/api/v1/admin/audit-log${query}`, { bearer });
      assert.deepEqual(json.map(withoutTime), expected.slice(0, count), query);
    }

    // The file is compact JSON lines, oldest first, with <, > and & escaped.
    assert.equal((await stat(AUDIT_FILE)).mode & 0o777, 0o640);
    const text = await readFile(AUDIT_FILE, 'utf8');
    assert.ok(text.endsWith('}\n'));
    const lines = text.trimEnd().split('\n');
    assert.deepEqual(lines.map((line) => withoutTime(JSON.parse(line))), [...expected].reverse());
    assert.match(lines[3], /"detail":"ci \\u003cdeploy\\u003e \\u0026 co"/);
    const compact = (line) => JSON.stringify(JSON.parse(line))
      .replace(/</g, '\\u003c').replace(/>/g, '\\u003e').replace(/&/g, '\\u0026');
    for (const line of lines) assert.equal(line, compact(line));
  });
});

test('the audit log of a fresh host is an empty list, and reading it is not audited', async () => {
  await withService({ env: { API_KEY: 'legacy-key-for-audit' } }, async (service) => {
    for (let i = 0; i < 2; i += 1) {
      const answer = await service.call('GET', '/api/v1/admin/audit-log', { apiKey: 'legacy-key-for-audit' });
      assert.equal(answer.status, 200);
      assert.equal(answer.body, '[]');
    }
  });
});

test('an anonymous client cannot flood the audit log, and a broken line never breaks reading it', async () => {
  await withService({ env: { API_KEY: 'legacy-key-for-audit' } }, async (service) => {
    assert.equal((await service.call('POST', '/setup/admin', { json: ADMIN })).status, 200);
    const cases = [
      // Over the open routes' body cap: refused before anything is read.
      { username: 'm'.repeat(70 * 1024), status: 413 },
      { username: 'm'.repeat(257), status: 400, body: '{"error":"username must be at most 256 bytes"}' },
    ];
    for (const { username, status, body } of cases) {
      const answer = await service.call('POST', '/auth/login', { json: { username, password: 'x' } });
      assert.equal(answer.status, status, `${username.length} bytes`);
      if (body) assert.equal(answer.body, body);
    }
    assert.equal((await stat(AUDIT_FILE).catch(() => null))?.size ?? 0, 0, 'nothing audited');

    await appendFile(AUDIT_FILE, `${'x'.repeat(2 << 20)}\n{"action":\n`);
    assert.equal((await service.call('POST', '/auth/login', { json: { username: 'mallory', password: 'x' } })).status, 401);
    const answer = await service.call('GET', '/api/v1/admin/audit-log', { apiKey: 'legacy-key-for-audit' });
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.json.map(({ action, user }) => [action, user]), [['LOGIN_FAILED', 'mallory']]);
  });
});
