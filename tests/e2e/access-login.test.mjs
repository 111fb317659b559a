// The admin account, login tokens and how /api/v1 judges a bearer token.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { readFile, stat } from 'node:fs/promises';
import { ADMIN, DEFAULT_CONFIG, adminToken, freshHost, newSecret, withService } from './service.mjs';

beforeEach(freshHost);

const AUTH_REQUIRED = '{"code":"AUTH_REQUIRED","error":"authentication required"}';
const INVALID_TOKEN = '{"code":"INVALID_TOKEN","error":"invalid or expired token"}';
const INVALID_API_KEY = '{"code":"INVALID_API_KEY","error":"invalid API key"}';
const DEFAULT_SETTINGS = {
  rate_limit_enabled: true,
  rate_limit_login: 5,
  rate_limit_api: 60,
  admin_login_whitelist: [],
  api_key_whitelist: [],
  firewall_enabled: false,
  firewall_allowed_ips: [],
  trusted_proxies: [],
  metrics_allowed_ips: [],
};

const base64url = (value) => Buffer.from(typeof value === 'string' ? value : JSON.stringify(value)).toString('base64url');
const decodePart = (part) => JSON.parse(Buffer.from(part, 'base64url').toString('utf8'));
const HASHES = { HS256: 'sha256', HS384: 'sha384', HS512: 'sha512' };

// A compact JWT signed with HMAC; `hash` names the digest when the header
// claims something else.
function signJWT(header, claims, key, hash = HASHES[header.alg]) {
  const signed = `${base64url(header)}.${base64url(claims)}`;
  return `${signed}.${createHmac(hash, key).update(signed).digest('base64url')}`;
}

function configValues(text) {
  return Object.fromEntries(text.split('\n').filter((line) => line.includes('=')).map((line) => {
    const at = line.indexOf('=');
    return [line.slice(0, at), line.slice(at + 1)];
  }));
}

test('a fresh service asks for credentials and lets the admin account be created once', async () => {
  const secret = newSecret();
  await withService({ secret }, async (service) => {
    const refused = await service.request('GET', '/api/v1/security/settings');
    assert.equal(refused.status, 401);
    assert.equal(refused.headers['content-type'], 'application/json; charset=utf-8');
    assert.equal(refused.body, AUTH_REQUIRED);
    assert.equal((await service.request('GET', '/auth/status')).body, '{"admin_configured":false}');

    const early = await service.call('POST', '/auth/login', { json: ADMIN });
    assert.equal(early.status, 401);
    assert.equal(early.body, '{"code":"SETUP_REQUIRED","error":"admin account not configured"}');

    const invalid = [
      { json: { username: 'ab', password: ADMIN.password }, error: /^username must be at least 3 characters$/ },
      { json: { username: ADMIN.username, password: 'seven77' }, error: /^password must be at least 8 characters$/ },
      { json: { username: ADMIN.username }, error: /password/, notError: /at least/ },
      { json: { username: ADMIN.username, password: 'p'.repeat(73) }, status: 500, error: /^failed to hash password$/ },
    ];
    for (const { json, status = 400, error, notError } of invalid) {
      const answer = await service.call('POST', '/setup/admin', { json });
      assert.equal(answer.status, status, answer.body);
      assert.match(answer.json.error, error);
      if (notError) assert.doesNotMatch(answer.json.error, notError);
    }
    assert.equal((await service.request('GET', '/auth/status')).body, '{"admin_configured":false}');

    const created = await service.call('POST', '/setup/admin', { json: ADMIN });
    assert.equal(created.status, 200);
    assert.equal(created.body, '{"message":"admin account created"}');
    assert.equal((await service.request('GET', '/auth/status')).body, '{"admin_configured":true}');

    const intruder = { username: 'intruder', password: 'another password' };
    const again = await service.call('POST', '/setup/admin', { json: intruder });
    assert.equal(again.status, 409);
    assert.equal(again.body, '{"error":"admin account already configured"}');
    assert.equal((await service.call('POST', '/auth/login', { json: intruder })).status, 401);

    const file = await readFile(DEFAULT_CONFIG, 'utf8');
    assert.equal((await stat(DEFAULT_CONFIG)).mode & 0o777, 0o600);
    const values = configValues(file);
    assert.equal(values.ADMIN_USER, ADMIN.username);
    assert.match(values.ADMIN_HASH, /^\$2a\$10\$[./A-Za-z0-9]{53}$/);
    assert.equal(values.SETUP_COMPLETE, 'true');
    assert.ok(!file.includes(ADMIN.password), 'the password is stored only as its hash');
  });

  // A new process reads the account back from the file.
  await withService({ secret }, async (service) => {
    assert.equal((await service.request('GET', '/auth/status')).body, '{"admin_configured":true}');
    assert.equal((await service.call('POST', '/auth/login', { json: ADMIN })).status, 200);
    assert.equal((await service.call('POST', '/setup/admin', { json: ADMIN })).status, 409);
  });
});

test('login issues a 24-hour HS256 token over the signing secret and refuses wrong credentials', async () => {
  const secret = newSecret();
  await withService({ secret }, async (service) => {
    const token = await adminToken(service);
    const parts = token.split('.');
    assert.equal(parts.length, 3);
    for (const part of parts) assert.match(part, /^[A-Za-z0-9_-]+$/, 'base64url without padding');
    assert.deepEqual(decodePart(parts[0]), { alg: 'HS256', typ: 'JWT' });
    const claims = decodePart(parts[1]);
    // pwv: the stamp of the password the token was issued under.
    assert.deepEqual(Object.keys(claims).sort(), ['exp', 'iat', 'pwv', 'sub']);
    assert.match(claims.pwv, /^[-_A-Za-z0-9]{22}$/);
    assert.equal(claims.sub, ADMIN.username);
    assert.ok(Number.isInteger(claims.iat) && Number.isInteger(claims.exp));
    assert.equal(claims.exp - claims.iat, 86400, 'a login token lives exactly one day');
    const expected = createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest('base64url');
    assert.equal(parts[2], expected, 'signed with HMAC-SHA256 over JWT_SECRET');

    const settings = await service.call('GET', '/api/v1/security/settings', { bearer: token });
    assert.equal(settings.status, 200);
    assert.equal(settings.body, JSON.stringify(DEFAULT_SETTINGS));

    const wrong = [
      { name: 'wrong password', json: { username: ADMIN.username, password: 'not the password' } },
      { name: 'user name in other case', json: { username: ADMIN.username.toUpperCase(), password: ADMIN.password } },
    ];
    for (const { name, json } of wrong) {
      const answer = await service.call('POST', '/auth/login', { json });
      assert.equal(answer.status, 401, name);
      assert.equal(answer.body, '{"code":"INVALID_CREDENTIALS","error":"invalid credentials"}', name);
    }
    const incomplete = await service.call('POST', '/auth/login', { json: { username: ADMIN.username } });
    assert.equal(incomplete.status, 400);
    assert.equal(incomplete.body, '{"code":"CREDENTIALS_REQUIRED","error":"username and password required"}');
  });
});

test('/api/v1 accepts only bearer tokens that verify with the signing secret', async () => {
  const secret = newSecret();
  await withService({ secret }, async (service) => {
    const login = await adminToken(service);
    const now = Math.floor(Date.now() / 1000);
    const sub = ADMIN.username;
    const [loginHeader, , loginSignature] = login.split('.');
    const signed = (alg, claims, key = secret, hash) => `Bearer ${signJWT({ alg, typ: 'JWT' }, claims, key, hash)}`;
    const later = now + 3600;
    const cases = [
      { name: 'login token', auth: `Bearer ${login}`, status: 200 },
      // A token without exp would never expire; one without the stamp of the
      // current password was not issued by this login.
      { name: 'HS512 over the secret, no exp', auth: signed('HS512', { sub }), body: INVALID_TOKEN },
      { name: 'HS512 over the secret, no password stamp', auth: signed('HS512', { sub, exp: later }), body: INVALID_TOKEN },
      { name: 'signed with another key', auth: signed('HS256', { sub, exp: later }, newSecret()), body: INVALID_TOKEN },
      { name: 'alg none, no signature', auth: `Bearer ${base64url({ alg: 'none', typ: 'JWT' })}.${base64url({ sub })}.`, body: INVALID_TOKEN },
      { name: 'alg none with an HMAC signature', auth: signed('none', { sub }, secret, 'sha256'), body: INVALID_TOKEN },
      { name: 'RS256 header, HMAC signature', auth: signed('RS256', { sub }, secret, 'sha256'), body: INVALID_TOKEN },
      { name: 'claims changed under a valid signature', auth: `Bearer ${loginHeader}.${base64url({ sub: 'mallory', exp: later })}.${loginSignature}`, body: INVALID_TOKEN },
      { name: 'expired', auth: signed('HS256', { sub, exp: now - 60 }), body: INVALID_TOKEN },
      { name: 'not yet valid', auth: signed('HS256', { sub, nbf: later }), body: INVALID_TOKEN },
      { name: 'not a token', auth: 'Bearer garbage', body: INVALID_TOKEN },
      { name: 'two blanks after Bearer', auth: `Bearer  ${login}`, body: INVALID_TOKEN },
      { name: 'scheme in lower case', auth: `bearer ${login}`, body: AUTH_REQUIRED },
      { name: 'basic scheme', auth: `Basic ${Buffer.from(`${sub}:${ADMIN.password}`).toString('base64')}`, body: AUTH_REQUIRED },
      { name: 'valid bearer, unknown X-API-Key', auth: `Bearer ${login}`, apiKey: newSecret(), body: INVALID_API_KEY },
      { name: 'valid bearer, empty X-API-Key', auth: `Bearer ${login}`, apiKey: '', status: 200 },
    ];
    for (const { name, auth, apiKey, status = 401, body } of cases) {
      const headers = { Authorization: auth };
      if (apiKey !== undefined) headers['X-API-Key'] = apiKey;
      const answer = await service.request('GET', '/api/v1/security/settings', { headers });
      assert.equal(answer.status, status, `${name}: ${answer.body}`);
      if (body) assert.equal(answer.body, body, name);
    }
  });

  // Tokens die with the secret that signed them.
  await freshHost();
  await withService({}, async (service) => {
    await adminToken(service);
    const old = signJWT({ alg: 'HS256', typ: 'JWT' }, { sub: ADMIN.username }, secret);
    const answer = await service.call('GET', '/api/v1/security/settings', { bearer: old });
    assert.equal(answer.status, 401);
    assert.equal(answer.body, INVALID_TOKEN);
  });
});

test('the admin set-up is decided once even when two requests race for it', async () => {
  await withService({}, async (service) => {
    const bodies = ['first', 'second', 'third'].map((name) => ({ username: `${name}-admin`, password: `${name} password` }));
    const answers = await Promise.all(bodies.map((json) => service.call('POST', '/setup/admin', { json })));
    const statuses = answers.map((answer) => answer.status).sort();
    assert.deepEqual(statuses, [200, 409, 409]);
    const winner = bodies[answers.findIndex((answer) => answer.status === 200)];
    assert.equal(configValues(await readFile(DEFAULT_CONFIG, 'utf8')).ADMIN_USER, winner.username);
    for (const json of bodies) {
      const login = await service.call('POST', '/auth/login', { json });
      assert.equal(login.status, json === winner ? 200 : 401, json.username);
    }
  });
});

test('a password change needs the current password and ends every earlier login', async () => {
  await withService({}, async (service) => {
    const bearer = await adminToken(service);
    const storedHash = async () => configValues(await readFile(DEFAULT_CONFIG, 'utf8')).ADMIN_HASH;
    const before = await storedHash();
    const change = (json) => service.call('POST', '/api/v1/config/password', { bearer, json });
    const refusals = [
      { json: { current_password: 'not the password', new_password: 'a new password' }, status: 401, error: 'incorrect current password', code: 'WRONG_CURRENT_PASSWORD' },
      { json: { current_password: ADMIN.password, new_password: 'short' }, status: 400, error: 'new password must be at least 8 characters' },
    ];
    for (const { json, status, error, code } of refusals) {
      const answer = await change(json);
      assert.equal(answer.status, status, error);
      assert.deepEqual(answer.json, code ? { code, detail: '', error } : { detail: '', error });
    }
    const missing = await change({ current_password: ADMIN.password });
    assert.equal(missing.status, 400);
    assert.equal(missing.json.error, 'current_password and new_password required');

    const changed = await change({ current_password: ADMIN.password, new_password: 'a new password' });
    assert.equal(changed.status, 200);
    assert.equal(changed.body, '{"message":"password changed"}');
    assert.equal((await service.call('POST', '/auth/login', { json: ADMIN })).status, 401);
    const renewed = await service.call('POST', '/auth/login', { json: { username: ADMIN.username, password: 'a new password' } });
    assert.equal(renewed.status, 200);
    const old = await service.call('GET', '/api/v1/security/settings', { bearer });
    assert.equal(old.status, 401, 'a token issued before the change is refused');
    assert.equal(old.body, INVALID_TOKEN);

    const log = (await service.call('GET', '/api/v1/admin/audit-log?n=3', { bearer: renewed.json.token })).json;
    assert.deepEqual(log.map((entry) => `${entry.action} ${entry.user}`), [
      `LOGIN ${ADMIN.username}`,
      `LOGIN_FAILED ${ADMIN.username}`,
      `CHANGE_PASSWORD ${ADMIN.username}`,
    ]);
    const after = await storedHash();
    assert.notEqual(after, before);
    assert.match(after, /^\$2a\$10\$[./A-Za-z0-9]{53}$/);
  });
});
