// Smoke test of the embedded web client against a running service.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { BASE_URL, openBrowser, url, waitForPath } from './browser.mjs';

// Each test gets its own browser, so nothing of one page leaks into the next.
let browser;
test.beforeEach(async () => {
  browser = await openBrowser();
});
test.afterEach(async () => {
  await browser?.close();
});

async function adminConfigured() {
  const answer = await fetch(url('/auth/status'));
  assert.equal(answer.status, 200, 'GET /auth/status');
  assert.match(answer.headers.get('content-type') ?? '', /^application\/json/, 'GET /auth/status answers JSON');
  const body = await answer.json();
  assert.equal(typeof body.admin_configured, 'boolean');
  return body.admin_configured;
}

test('the page carries the product title', async () => {
  const { page } = browser;
  await page.goto(url('/'));
  assert.equal(await page.title(), 'Quorvane DNS Manager');
});

test('a guarded path sends a fresh host to set-up, a set-up host to sign-in', async () => {
  const { page } = browser;
  const configured = await adminConfigured();
  await page.goto(url('/dashboard'));
  await waitForPath(page, configured ? '/login' : '/setup');
  const heading = configured ? 'Sign in' : 'Set-up needed';
  await page.getByRole('heading', { name: heading }).waitFor();
});

test('script, style sheet and both fonts load without errors', async () => {
  const { page, problems } = browser;
  const loaded = new Map();
  page.on('response', (response) => {
    loaded.set(new URL(response.url()).pathname, {
      status: response.status(),
      type: response.headers()['content-type'] ?? '',
    });
  });
  await page.goto(url('/login'));
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  const fonts = await page.evaluate(async () => {
    const faces = ['16px "Inter Variable"', '16px "JetBrains Mono Variable"'];
    const results = await Promise.all(faces.map((face) => document.fonts.load(face)));
    return results.map((list) => list.length);
  });
  assert.deepEqual(fonts, [1, 1], 'each variable face loads one font file');

  const byKind = (pattern) => [...loaded].filter(([path]) => pattern.test(path));
  const expectations = [
    { pattern: /^\/assets\/[^/]+\.js$/, type: 'application/javascript; charset=utf-8', count: 1 },
    { pattern: /^\/assets\/[^/]+\.css$/, type: 'text/css; charset=utf-8', count: 1 },
    { pattern: /^\/fonts\/[^/]+\.woff2$/, type: 'font/woff2', count: 2 },
  ];
  for (const { pattern, type, count } of expectations) {
    const found = byKind(pattern);
    assert.equal(found.length, count, `${pattern} loaded ${count} time(s): ${found.map(([p]) => p)}`);
    for (const [path, info] of found) {
      assert.equal(info.status, 200, path);
      assert.equal(info.type, type, path);
    }
  }
  assert.deepEqual(problems, [], `problems on ${BASE_URL}`);
});

test('the icon and the four logos are served as pictures', async () => {
  const cases = [
    ['/favicon.svg', 'image/svg+xml'],
    ['/logos/logo.svg', 'image/svg+xml'],
    ['/logos/logo-mark.svg', 'image/svg+xml'],
    ['/logos/logo-light.png', 'image/png'],
    ['/logos/logo-dark.png', 'image/png'],
  ];
  for (const [path, type] of cases) {
    const answer = await fetch(url(path));
    assert.equal(answer.status, 200, path);
    assert.equal(answer.headers.get('content-type'), type, path);
    const bytes = new Uint8Array(await answer.arrayBuffer());
    const head = new TextDecoder().decode(bytes.subarray(0, 8));
    assert.ok(type === 'image/png' ? head.slice(1, 4) === 'PNG' : head.startsWith('<svg'), `${path} content`);
  }
});
