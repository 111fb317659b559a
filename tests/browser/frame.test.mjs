// The application frame: every client route, the navigation, the breadcrumbs,
// the BIND indicator and the avatar, with the API answered in the browser.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openBrowser, url, waitForPath } from './browser.mjs';
import { loginToken, mockApi, signedInServer } from './mock-api.mjs';

let browser;
test.beforeEach(async () => {
  browser = await openBrowser();
});
test.afterEach(async () => {
  await browser?.close();
});

async function signedInAs(page, token) {
  await page.goto(url('/login'));
  await page.evaluate((t) => window.localStorage.setItem('quorv_token', t), token);
}

const crumbs = async (page) =>
  (await page.getByRole('navigation', { name: 'Breadcrumb' }).textContent()).split('/');

test('every client route opens its view inside the frame', async () => {
  const { page, problems } = browser;
  await mockApi(page, signedInServer);
  await signedInAs(page, loginToken({ sub: 'admin' }));
  const routes = [
    ['/dashboard', '/dashboard', 'Dashboard', ['DNS', 'Dashboard']],
    ['/zones', '/zones', 'Zones', ['DNS', 'Zones']],
    ['/zones/example.com', '/zones/example.com', 'example.com', ['DNS', 'Zones', 'example.com']],
    ['/records', '/records', 'Records', ['DNS', 'Records']],
    ['/import', '/import', 'Import', ['DNS', 'Import']],
    ['/templates', '/templates', 'Templates', ['DNS', 'Templates']],
    ['/tools/lookup', '/tools/lookup', 'DNS lookup', ['Tools', 'DNS lookup']],
    ['/system/bind', '/system/bind', 'BIND service', ['System', 'BIND service']],
    ['/system/bind-options', '/system/bind-options', 'BIND options', ['System', 'BIND options']],
    ['/system/configuration', '/system/configuration', 'Configuration', ['System', 'Configuration']],
    ['/system/security', '/system/security', 'Security', ['System', 'Security']],
    ['/system/audit', '/system/audit', 'Audit log', ['System', 'Audit log']],
    ['/system/tokens', '/system/tokens', 'API tokens', ['System', 'API tokens']],
    ['/system/secondaries', '/system/secondaries', 'Secondaries', ['System', 'Secondaries']],
    ['/system/webhooks', '/system/webhooks', 'Webhooks', ['System', 'Webhooks']],
    ['/system/settings', '/system/settings', 'Settings', ['System', 'Settings']],
    ['/', '/dashboard', 'Dashboard', ['DNS', 'Dashboard']],
    ['/no/such/view', '/dashboard', 'Dashboard', ['DNS', 'Dashboard']],
  ];

  for (const [path, landing, heading, trail] of routes) {
    await page.goto(url(path));
    await waitForPath(page, landing);
    await page.getByRole('heading', { level: 1, name: heading, exact: true }).waitFor();
    assert.deepEqual(await crumbs(page), trail, path);
    assert.equal(await page.getByText(/coming release/i).count(), 0, `${path} is a working view`);
  }

  const nav = page.getByRole('navigation', { name: 'Sections' });
  const links = await nav.getByRole('link').evaluateAll((as) => as.map((a) => a.getAttribute('href')));
  const sections = routes.map(([, landing]) => landing).filter((p) => !p.startsWith('/zones/'));
  assert.deepEqual([...new Set(links)].sort(), [...new Set(sections)].sort());
  assert.deepEqual(problems, []);
});

test('the BIND indicator follows the BIND status', async () => {
  const { page } = browser;
  const cases = [
    { answer: { body: { name: 'named', status: 'running' } }, shown: 'BIND running', state: 'running' },
    { answer: { body: { name: 'named', status: 'stopped', message: 'inactive' } }, shown: 'BIND stopped', state: 'stopped' },
    { answer: { status: 500, body: { error: 'boom' } }, shown: 'BIND status unknown', state: 'unknown' },
  ];
  let current;
  await mockApi(page, { ...signedInServer, 'GET /api/v1/bind/status': () => current.answer });
  await signedInAs(page, loginToken({ sub: 'admin' }));
  for (const c of cases) {
    current = c;
    await page.goto(url('/zones'));
    const indicator = page.locator(`.bind-indicator[data-state="${c.state}"]`);
    await indicator.waitFor();
    assert.equal((await indicator.textContent()).trim(), c.shown);
  }
});

test('the BIND status is re-read every 30 seconds, never retried and never on focus', async () => {
  const { page } = browser;
  await page.clock.install();
  const calls = await mockApi(page, {
    ...signedInServer,
    // Each answer is told apart by its text, so the page shows when it has one.
    'GET /api/v1/bind/status': () => ({ status: 500, body: { error: `unavailable #${bindReads()}` } }),
    'GET /health': { body: { status: 'ok' } },
  });
  const bindReads = () => calls.filter((call) => call.path === '/api/v1/bind/status').length;
  const nextBindRead = () => calls.next('/api/v1/bind/status');
  const shown = (n) => page.locator(`.bind-indicator[data-state="unknown"][title="unavailable #${n}"]`).waitFor();
  await signedInAs(page, loginToken({ sub: 'admin' }));

  let next = nextBindRead();
  await page.goto(url('/zones'));
  await next;
  await shown(1);

  // Reads come in order, so a retry or a shorter period would be counted
  // before the read that the 30-second timer starts.
  next = nextBindRead();
  await page.clock.runFor(30_000);
  await next;
  assert.equal(bindReads(), 2);
  await shown(2);

  // A read caused by focus would start before the marker call that follows it.
  const marker = calls.next('/health');
  await page.evaluate(async () => {
    for (const target of [window, document]) {
      target.dispatchEvent(new Event('visibilitychange'));
      target.dispatchEvent(new Event('focus'));
    }
    for (let i = 0; i < 20; i++) await Promise.resolve();
    await fetch('/health');
  });
  await marker;
  assert.equal(bindReads(), 2);

  next = nextBindRead();
  await page.clock.runFor(30_000);
  await next;
  assert.equal(bindReads(), 3);
});

test('the avatar shows the first two characters of the token subject', async () => {
  const { page } = browser;
  await mockApi(page, signedInServer);
  const cases = [
    [loginToken({ sub: 'alice' }), 'AL'],
    [loginToken({ sub: 'éva' }), 'ÉV'],
    [loginToken({ sub: 'x' }), 'X'],
    [loginToken({ sub: 42 }), '—'],
    [loginToken({ exp: 4102444800 }), '—'],
    ['not-a-token', '—'],
  ];
  for (const [token, initials] of cases) {
    await signedInAs(page, token);
    await page.goto(url('/zones'));
    await page.getByText('BIND running').waitFor();
    assert.equal(await page.getByTestId('avatar').textContent(), initials, token);
  }
});

test('set-up hands over to sign-in once an admin account exists', async () => {
  const { page } = browser;
  await mockApi(page, {
    'GET /auth/status': { body: { admin_configured: true } },
    'GET /setup/status': { body: { bind_installed: true, bind_running: true, config_valid: true, mount_point_set: true, setup_done: true, installing: false, failed: false } },
  });
  await page.goto(url('/setup'));
  await waitForPath(page, '/login');
});
