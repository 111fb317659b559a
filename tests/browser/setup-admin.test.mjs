// The set-up page's admin step, with the API answered in the browser.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openBrowser, url, waitForPath } from './browser.mjs';
import { mockApi } from './mock-api.mjs';

let browser;
test.beforeEach(async () => {
  browser = await openBrowser();
});
test.afterEach(async () => {
  await browser?.close();
});

const freshHost = {
  bind_installed: true,
  bind_running: true,
  config_valid: true,
  mount_point_set: true,
  setup_done: false,
  installing: false,
  failed: false,
};

async function fill(page, username, password, confirm) {
  const form = page.getByRole('form', { name: 'Create the admin account' });
  await form.getByLabel('Username').fill(username);
  await form.getByLabel('Password', { exact: true }).fill(password);
  await form.getByLabel('Confirm password').fill(confirm);
  await form.getByRole('button', { name: 'Create admin account' }).click();
}

test('the admin step checks the form, creates the account and hands over to sign-in', async () => {
  const { page } = browser;
  let created = false;
  const calls = await mockApi(page, {
    'GET /auth/status': () => ({ body: { admin_configured: created } }),
    'GET /setup/status': () => ({ body: { ...freshHost, setup_done: created } }),
    'POST /setup/admin': () => {
      created = true;
      return { body: { message: 'admin created' } };
    },
  });
  await page.goto(url('/setup'));

  const cases = [
    ['admin', 'short', 'short', 'The password needs 8 characters or more.'],
    ['admin', 'long-enough-1', 'long-enough-2', 'The two passwords differ.'],
  ];
  for (const [username, password, confirm, message] of cases) {
    await fill(page, username, password, confirm);
    assert.equal(await page.getByRole('alert').textContent(), message);
  }
  assert.equal(calls.filter((c) => c.path === '/setup/admin').length, 0, 'refused forms send nothing');

  await fill(page, 'admin', 'long-enough-1', 'long-enough-1');
  await page.getByText('Admin account created').waitFor();
  const sent = calls.find((c) => c.path === '/setup/admin');
  assert.deepEqual(sent.body, { username: 'admin', password: 'long-enough-1' });
  assert.equal(sent.headers.authorization, undefined, 'set-up is an open call');
  await waitForPath(page, '/login');
});

test('a refusal from the service is shown as it came', async () => {
  const { page } = browser;
  await mockApi(page, {
    'GET /auth/status': { body: { admin_configured: false } },
    'GET /setup/status': { body: freshHost },
    'POST /setup/admin': { status: 400, body: { error: 'username must be at least 3 characters' } },
  });
  await page.goto(url('/setup'));
  await fill(page, 'ab', 'long-enough-1', 'long-enough-1');
  assert.equal(await page.getByRole('alert').textContent(), 'username must be at least 3 characters');
  assert.equal(new URL(page.url()).pathname, '/setup');
});
