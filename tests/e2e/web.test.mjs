// Serving of the embedded web client, the fallback and trailing-slash redirects.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { freshHost, startService } from './service.mjs';

let service;
let index;

before(async () => {
  await freshHost();
  service = await startService();
  index = await service.request('GET', '/');
});
after(async () => {
  await service?.stop();
});

test('the index page is the web client', () => {
  assert.equal(index.status, 200);
  assert.equal(index.headers['content-type'], 'text/html; charset=utf-8');
  assert.match(index.body, /<title>Quorvane DNS Manager<\/title>/);
});

test('static files answer with their content types', async () => {
  const script = index.body.match(/<script[^>]+src="\/(assets\/[^"]+\.js)"/)?.[1];
  const style = index.body.match(/<link[^>]+href="\/(assets\/[^"]+\.css)"/)?.[1];
  assert.ok(script, 'index.html names its script bundle');
  const cases = [
    { path: '/favicon.svg', type: 'image/svg+xml', body: /<svg/ },
    { path: `/${script}`, type: 'application/javascript; charset=utf-8', body: /\S/ },
    ...(style ? [{ path: `/${style}`, type: 'text/css; charset=utf-8', body: /\S/ }] : []),
  ];
  for (const { path, type, body } of cases) {
    const answer = await service.request('GET', path);
    assert.equal(answer.status, 200, path);
    assert.equal(answer.headers['content-type'], type, path);
    assert.match(answer.body, body, path);
    assert.notEqual(answer.body, index.body, path);
  }
});

test('unknown, directory and traversal paths get the index page', async () => {
  const passwd = await readFile('/etc/passwd', 'utf8');
  const cases = [
    ['GET', '/dashboard'],
    ['GET', '/setup'],
    ['GET', '/no/such/file.txt'],
    ['GET', '/assets'],
    ['GET', '/assets/'],
    ['GET', '/../index.html'],
    ['GET', '/../../../../etc/passwd'],
    ['GET', '/assets/..%2f..%2fetc/passwd'],
    ['GET', '/assets/%2e%2e/%2e%2e/%2e%2e/etc/passwd'],
    ['GET', '/./favicon.svg'],
    ['DELETE', '/favicon.svg/'],
  ];
  for (const [method, path] of cases) {
    const answer = await service.request(method, path);
    assert.equal(answer.status, 200, `${method} ${path}`);
    assert.equal(answer.headers['content-type'], 'text/html; charset=utf-8', `${method} ${path}`);
    assert.equal(answer.body, index.body, `${method} ${path}`);
    assert.ok(!answer.body.includes(passwd.split('\n')[0]), `${method} ${path}`);
  }
});

test('unknown API paths answer 404 with the error envelope; every answer forbids sniffing', async () => {
  for (const [method, path] of [['GET', '/api/v1/nope'], ['PATCH', '/api/v1/zones'], ['POST', '/api/v2/x']]) {
    const answer = await service.request(method, path);
    assert.equal(answer.status, 404, `${method} ${path}`);
    assert.equal(answer.body, '{"code":"NOT_FOUND","error":"not found"}', `${method} ${path}`);
    assert.equal(answer.headers['x-content-type-options'], 'nosniff', `${method} ${path}`);
  }
  for (const path of ['/', '/dashboard', '/favicon.svg']) {
    const answer = await service.request('GET', path);
    assert.equal(answer.headers['x-content-type-options'], 'nosniff', path);
    assert.equal(answer.headers['x-frame-options'], 'DENY', path);
    assert.equal(answer.headers['referrer-policy'], 'same-origin', path);
    assert.match(answer.headers['content-security-policy'], /(^|; )script-src 'self'(;|$)/, path);
  }
  // The page itself holds no inline script the policy would block.
  assert.doesNotMatch(index.body, /<script(?![^>]*\bsrc=)[^>]*>/);
  assert.equal((await service.request('GET', '/health')).headers['x-content-type-options'], 'nosniff');
});

test('a trailing slash redirects to the route: 301 for GET, 307 otherwise', async () => {
  const cases = [
    ['GET', '/api/v1/zones/', 301, '/api/v1/zones'],
    ['POST', '/api/v1/zones/', 307, '/api/v1/zones'],
    ['PUT', '/api/v1/zones/example.com/', 307, '/api/v1/zones/example.com'],
    ['GET', '/health/', 301, '/health'],
  ];
  for (const [method, path, status, location] of cases) {
    const answer = await service.request(method, path);
    assert.equal(answer.status, status, `${method} ${path}`);
    assert.equal(answer.headers.location, location, `${method} ${path}`);
  }
});
