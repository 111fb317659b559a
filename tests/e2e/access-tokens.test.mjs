// API tokens and the legacy key in X-API-Key, and the token file on disk.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFile, stat } from 'node:fs/promises';
import { ADMIN, SERVICE_DIR, adminToken, freshHost, newSecret, withService } from './service.mjs';

beforeEach(freshHost);

const TOKENS_FILE = `${SERVICE_DIR}/api-tokens.json`;
const INVALID_API_KEY = '{"code":"INVALID_API_KEY","error":"invalid API key"}';
const RFC3339_UTC = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?Z$/;

// Last use is stamped off the request thread: wait until `read` shows it on
// every token.
async function onceUsed(read) {
  for (let attempt = 0; attempt < 400; attempt += 1) {
    const tokens = await read();
    if (tokens.every((token) => token.last_used !== undefined)) return tokens;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error('last_used was never recorded');
}

test('an API token opens /api/v1 in X-API-Key until it is revoked, and only its digest is stored', async () => {
  const secret = newSecret();
  let key;
  let id;
  await withService({ secret }, async (service) => {
    const bearer = await adminToken(service);
    const empty = await service.call('POST', '/api/v1/admin/tokens', { bearer, json: { name: '' } });
    assert.equal(empty.status, 400);
    assert.equal(empty.body, '{"error":"name is required"}');

    const created = await service.call('POST', '/api/v1/admin/tokens', { bearer, json: { name: 'ci deploy' } });
    assert.equal(created.status, 201);
    assert.deepEqual(Object.keys(created.json), ['id', 'message', 'token']);
    assert.equal(created.json.message, 'Save this token now — it will not be shown again');
    key = created.json.token;
    assert.match(key, /^[0-9a-f]{64}$/);

    const [fresh] = (await service.call('GET', '/api/v1/admin/tokens', { bearer })).json;
    assert.deepEqual(Object.keys(fresh), ['id', 'name', 'created_at'], 'never used: no last_used');
    id = fresh.id;
    assert.match(id, /^[0-9a-f]{16}$/);
    assert.equal(fresh.name, 'ci deploy');
    assert.match(fresh.created_at, RFC3339_UTC);

    const used = await service.call('GET', '/api/v1/security/settings', { apiKey: key });
    assert.equal(used.status, 200, used.body);
    const [info] = await onceUsed(async () => (await service.call('GET', '/api/v1/admin/tokens', { bearer })).json);
    assert.deepEqual(Object.keys(info), ['id', 'name', 'created_at', 'last_used']);
    assert.match(info.last_used, RFC3339_UTC);
    assert.ok(Date.parse(info.last_used) >= Date.parse(info.created_at));

    const upper = await service.call('GET', '/api/v1/security/settings', { apiKey: key.toUpperCase() });
    assert.equal(upper.status, 401);
    assert.equal(upper.body, INVALID_API_KEY);

    assert.equal((await stat(TOKENS_FILE)).mode & 0o777, 0o600);
    const stored = await onceUsed(async () => JSON.parse(await readFile(TOKENS_FILE, 'utf8')));
    assert.ok(!(await readFile(TOKENS_FILE, 'utf8')).includes(key), 'the key itself is never stored');
    assert.equal(stored.length, 1);
    assert.deepEqual(Object.keys(stored[0]), ['id', 'name', 'hash', 'created_at', 'last_used']);
    assert.equal(stored[0].hash, createHash('sha256').update(key).digest('hex'));
  });

  // A new process knows the token from its file alone.
  await withService({ secret }, async (service) => {
    const listed = await service.call('GET', '/api/v1/admin/tokens', { apiKey: key });
    assert.equal(listed.status, 200, listed.body);
    assert.equal(listed.json[0].id, id);

    const revoked = await service.call('DELETE', `/api/v1/admin/tokens/${id}`, { apiKey: key });
    assert.equal(revoked.status, 200);
    assert.equal(revoked.body, '{"message":"token revoked"}');
    const refused = await service.call('GET', '/api/v1/admin/tokens', { apiKey: key });
    assert.equal(refused.status, 401);
    assert.equal(refused.body, INVALID_API_KEY);

    const bearer = (await service.call('POST', '/auth/login', { json: ADMIN })).json.token;
    const again = await service.call('DELETE', `/api/v1/admin/tokens/${id}`, { bearer });
    assert.equal(again.status, 404);
    assert.equal(again.body, '{"error":"token not found"}');
    assert.equal((await service.call('GET', '/api/v1/admin/tokens', { bearer })).body, '[]');
    assert.equal(await readFile(TOKENS_FILE, 'utf8'), '[]');
  });
});

test('tokens of the same name live and die apart; the legacy key works beside them', async () => {
  const legacy = newSecret();
  await withService({ env: { API_KEY: legacy } }, async (service) => {
    const bearer = await adminToken(service);
    const keys = [];
    for (let i = 0; i < 2; i += 1) {
      keys.push((await service.call('POST', '/api/v1/admin/tokens', { bearer, json: { name: 'twin' } })).json.token);
    }
    assert.notEqual(keys[0], keys[1]);
    const listed = (await service.call('GET', '/api/v1/admin/tokens', { apiKey: legacy })).json;
    assert.deepEqual(listed.map((info) => info.name), ['twin', 'twin']);
    assert.notEqual(listed[0].id, listed[1].id);

    assert.equal((await service.call('DELETE', `/api/v1/admin/tokens/${listed[0].id}`, { apiKey: keys[1] })).status, 200);
    const cases = [
      { name: 'revoked twin', apiKey: keys[0], status: 401 },
      { name: 'surviving twin', apiKey: keys[1], status: 200 },
      { name: 'legacy key', apiKey: legacy, status: 200 },
      { name: 'legacy key with one byte more', apiKey: `${legacy}0`, status: 401 },
      { name: 'legacy key cut short', apiKey: legacy.slice(0, -1), status: 401 },
    ];
    for (const { name, apiKey, status } of cases) {
      const answer = await service.call('GET', '/api/v1/admin/tokens', { apiKey });
      assert.equal(answer.status, status, name);
      if (status === 401) assert.equal(answer.body, INVALID_API_KEY, name);
    }
  });

  // Without API_KEY the old legacy value is just an unknown key.
  await freshHost();
  await withService({}, async (service) => {
    const answer = await service.call('GET', '/api/v1/admin/tokens', { apiKey: legacy });
    assert.equal(answer.status, 401);
    assert.equal(answer.body, INVALID_API_KEY);
  });
});
