// Sign-in, the guard and the session, with the API answered in the browser.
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

const storedToken = (page) => page.evaluate(() => window.localStorage.getItem('quorv_token'));

async function signIn(page, username, password) {
  await page.getByLabel('Username').fill(username);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

test('a failed sign-in shows a message chosen from the error and keeps the session empty', async () => {
  const { page } = browser;
  const cases = [
    { status: 401, body: { error: 'invalid credentials', code: 'INVALID_CREDENTIALS' }, shown: 'Incorrect username or password.' },
    { status: 400, body: { error: 'username and password required', code: 'CREDENTIALS_REQUIRED' }, shown: 'Enter both username and password.' },
    // The code decides, not the text: a known text under no code is shown as it is.
    { status: 401, body: { error: 'invalid credentials' }, shown: 'invalid credentials' },
    { status: 500, body: { error: 'token signing failed' }, shown: 'token signing failed' },
    {
      status: 429,
      body: { error: 'too many requests — try again later', code: 'RATE_LIMITED' },
      shown: 'too many requests — try again later',
    },
    { status: 500, body: undefined, shown: 'Internal Server Error' },
    { status: 200, body: {}, shown: 'Sign in failed. Please try again.' },
  ];
  let current;
  const calls = await mockApi(page, {
    'GET /auth/status': { body: { admin_configured: true } },
    'POST /auth/login': () => current,
  });
  for (const c of cases) {
    current = c;
    await page.goto(url('/login'));
    await signIn(page, 'admin', 'secret-pass');
    const alert = page.getByRole('alert');
    await alert.waitFor();
    assert.equal(await alert.textContent(), c.shown, `answer ${c.status} ${JSON.stringify(c.body)}`);
    assert.equal(new URL(page.url()).pathname, '/login');
    assert.equal(await storedToken(page), null);
  }
  const logins = calls.filter((call) => call.path === '/auth/login');
  assert.equal(logins.length, cases.length);
  for (const login of logins) {
    assert.deepEqual(login.body, { username: 'admin', password: 'secret-pass' });
    assert.equal(login.headers.authorization, undefined, 'the login call is open');
    assert.equal(login.headers['content-type'], 'application/json');
  }
});

test('a login refused for want of an admin account opens set-up and stays there', async () => {
  const { page } = browser;
  // The account disappears between the guard's check and the login.
  let adminExists = true;
  await mockApi(page, {
    'GET /auth/status': () => ({ body: { admin_configured: adminExists } }),
    'GET /setup/status': { body: { bind_installed: false, bind_running: false, config_valid: false, mount_point_set: false, setup_done: false, installing: false, failed: false } },
    'POST /auth/login': { status: 401, body: { error: 'admin account not configured', code: 'SETUP_REQUIRED' } },
  });
  await page.goto(url('/dashboard'));
  await waitForPath(page, '/login');
  adminExists = false;
  await signIn(page, 'admin', 'whatever1');
  await page.getByRole('heading', { name: 'Set-up needed' }).waitFor();
  assert.equal(new URL(page.url()).pathname, '/setup');
});

test('signing in returns to the remembered path and sends the token on API calls only', async () => {
  const { page } = browser;
  const token = loginToken({ sub: 'alice', iat: 1, exp: 4102444800 });
  const calls = await mockApi(page, { ...signedInServer, 'POST /auth/login': { body: { token } } });
  await page.goto(url('/system/audit?n=200'));
  await waitForPath(page, '/login');
  await signIn(page, 'alice', 'correct-horse');
  await waitForPath(page, '/system/audit');
  assert.equal(new URL(page.url()).search, '?n=200');
  assert.equal(await storedToken(page), token);

  await page.getByText('BIND running').waitFor();
  assert.equal(await page.getByTestId('avatar').textContent(), 'AL');
  const crumbs = page.getByRole('navigation', { name: 'Breadcrumb' });
  assert.equal((await crumbs.textContent()).replace(/\s+/g, ''), 'System/Auditlog');

  const bindCall = calls.find((call) => call.path === '/api/v1/bind/status');
  assert.equal(bindCall.headers.authorization, `Bearer ${token}`);
  assert.equal(bindCall.headers.accept, 'application/json');
  for (const call of calls.filter((c) => !c.path.startsWith('/api/'))) {
    assert.equal(call.headers.authorization, undefined, `${call.method} ${call.path} is open`);
  }
});

test('a 401 from an authenticated call signs the browser out', async () => {
  const { page } = browser;
  await mockApi(page, {
    'GET /auth/status': { body: { admin_configured: true } },
    'GET /api/v1/bind/status': { status: 401, body: { error: 'invalid or expired token', code: 'INVALID_TOKEN' } },
  });
  await page.goto(url('/login'));
  await page.evaluate((t) => window.localStorage.setItem('quorv_token', t), loginToken({ sub: 'alice' }));
  await page.goto(url('/zones'));
  await waitForPath(page, '/login');
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  assert.equal(await storedToken(page), null);
});

test('the user menu leads to settings and signs out', async () => {
  const { page } = browser;
  await mockApi(page, signedInServer);
  await page.goto(url('/login'));
  await page.evaluate((t) => window.localStorage.setItem('quorv_token', t), loginToken({ sub: 'alice' }));
  await page.goto(url('/dashboard'));

  await page.getByRole('button', { name: 'alice', exact: true }).click();
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  await waitForPath(page, '/system/settings');
  await page.getByRole('heading', { name: 'Settings' }).waitFor();

  await page.getByRole('button', { name: 'alice', exact: true }).click();
  await page.getByRole('menuitem', { name: 'Sign out' }).click();
  await waitForPath(page, '/login');
  assert.equal(await storedToken(page), null);
  // Signed out means signed out: the guarded view is gone for good.
  await page.goto(url('/dashboard'));
  await waitForPath(page, '/login');
});
