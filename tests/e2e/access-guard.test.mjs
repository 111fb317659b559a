// Credentials on the wire: a request that needs them is refused on its
// headers before any body is read, a live stream ends once its credentials
// lapse, and set-up's log stream neither outlives the installer nor stays
// open to anyone once set-up is complete.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { adminToken, ADMIN, freshHost, withService } from './service.mjs';

beforeEach(freshHost);

// Sends `head` alone and collects what comes back until the server closes
// the connection; the wait is a hang guard, not a speed goal.
function exchangeHead(port, head) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(head));
    let received = '';
    const guard = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no answer and no close; got ${JSON.stringify(received)}`));
    }, 60_000);
    socket.setEncoding('utf8');
    socket.on('data', (text) => { received += text; });
    socket.on('close', () => { clearTimeout(guard); resolve(received); });
    socket.on('error', () => {});
  });
}

test('a request without valid credentials is refused on its headers, its body never sent', () => withService({}, async (service) => {
  const cases = [
    { name: 'no credentials', header: '', answer: '{"code":"AUTH_REQUIRED","error":"authentication required"}' },
    { name: 'unknown API key', header: 'X-API-Key: not-a-key\r\n', answer: '{"code":"INVALID_API_KEY","error":"invalid API key"}' },
    { name: 'bad bearer token', header: 'Authorization: Bearer a.b.c\r\n', answer: '{"code":"INVALID_TOKEN","error":"invalid or expired token"}' },
  ];
  for (const { name, header, answer } of cases) {
    const reply = await exchangeHead(service.port,
      `POST /api/v1/zones HTTP/1.1\r\nHost: x\r\n${header}Content-Type: application/json\r\nContent-Length: 60000000\r\n\r\n`);
    const [head, body] = reply.split('\r\n\r\n');
    assert.match(head, /^HTTP\/1\.1 401 /, name);
    assert.match(head, /\r\nConnection: close/i, name);
    assert.equal(body, answer, name);
  }
}));

// Opens the live query feed and resolves once the server ends it.
async function openFeed(port, headers) {
  const response = await fetch(`http://127.0.0.1:${port}/api/v1/analytics/tail`, { headers });
  assert.equal(response.status, 200);
  const reader = response.body.getReader();
  const ended = (async () => {
    try {
      for (;;) if ((await reader.read()).done) return 'ended';
    } catch {
      return 'cut off';
    }
  })();
  return { ended, cancel: () => reader.cancel().catch(() => {}) };
}

// Resolves with the stream's end, or 'still open' after a generous wait.
function endOf(feed) {
  return Promise.race([feed.ended, new Promise((resolve) => setTimeout(() => resolve('still open'), 30_000))]);
}

test('live streams end once their credentials lapse', () => withService({}, async (service) => {
  const login = await adminToken(service);
  const cases = [
    {
      name: 'API token revoked',
      async open() {
        const created = await service.call('POST', '/api/v1/admin/tokens', { bearer: login, json: { name: 'feed' } });
        assert.equal(created.status, 201);
        const listed = await service.call('GET', '/api/v1/admin/tokens', { bearer: login });
        this.id = listed.json.find((t) => t.name === 'feed').id;
        return { 'X-API-Key': created.json.token };
      },
      async lapse() {
        assert.equal((await service.call('DELETE', `/api/v1/admin/tokens/${this.id}`, { bearer: login })).status, 200);
      },
    },
    {
      name: 'password changed',
      async open() {
        const token = (await service.call('POST', '/auth/login', { json: ADMIN })).json.token;
        return { Authorization: `Bearer ${token}` };
      },
      async lapse() {
        const changed = await service.call('POST', '/api/v1/config/password', {
          bearer: login, json: { current_password: ADMIN.password, new_password: 'another long password' },
        });
        assert.equal(changed.status, 200, changed.body);
      },
    },
  ];
  for (const c of cases) {
    const feed = await openFeed(service.port, await c.open());
    await c.lapse();
    const outcome = await endOf(feed);
    feed.cancel();
    assert.notEqual(outcome, 'still open', c.name);
  }
}));

test('set-up log stream ends with no run going and asks for credentials once set-up is complete', () => withService({}, async (service) => {
  const idle = await service.request('GET', '/setup/logs');
  assert.equal(idle.status, 200);
  assert.equal(idle.headers['content-type'], 'text/event-stream');
  assert.equal(idle.body, '');
  const login = await adminToken(service);
  const anonymous = await service.call('GET', '/setup/logs');
  assert.equal(anonymous.status, 401);
  assert.equal(anonymous.body, '{"code":"AUTH_REQUIRED","error":"authentication required"}');
  const authed = await service.call('GET', '/setup/logs', { bearer: login });
  assert.equal(authed.status, 200);
}));
