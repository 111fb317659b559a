// The set-up wizard from a fresh host to sign-in: storage, HTTPS, the live
// installer log, the admin account. The API is answered in the browser.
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
  bind_installed: false, bind_running: false, config_valid: false, mount_point_set: false,
  setup_done: false, installing: false, failed: false,
};

const LOG = [
  '=== Quorvane DNS Manager - BIND Setup ===', '', '▶ Checking DNS resolution', '  DNS resolution OK',
  '✓ Checking DNS resolution', '▶ Installing BIND9', '  bind9 is already the newest version', '✓ Installing BIND9',
];

// The event stream as the service sends it, ending with `last`.
async function streamLog(page, lines) {
  await page.route('**/setup/logs', (route) => route.fulfill({
    status: 200,
    headers: { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' },
    body: lines.map((line) => `data: ${line}\n\n`).join(''),
  }));
}

async function throughToInstall(page) {
  const storage = page.getByRole('form', { name: 'Storage' });
  await storage.getByLabel('Mount point').fill('/srv/zones');
  await storage.getByRole('button', { name: 'Next' }).click();
  const https = page.getByRole('region', { name: 'HTTPS' });
  await https.getByLabel(/self-signed certificate/).check();
  await https.getByLabel('Common name').fill('dns.example.net');
  await https.getByRole('button', { name: 'Install BIND' }).click();
}

test('a fresh host goes from storage to sign-in with the installer log shown live', async () => {
  const { page } = browser;
  let created = false;
  const calls = await mockApi(page, {
    'GET /auth/status': () => ({ body: { admin_configured: created } }),
    'GET /setup/status': { body: { ...freshHost, mount_point: '/data/zones' } },
    'GET /setup/validate-mount': { status: 400, body: { error: 'path does not exist: /nope' } },
    'POST /setup/run': { body: { message: 'installation started', mount_point: '/srv/zones' } },
    'POST /setup/admin': () => {
      created = true;
      return { body: { message: 'admin created' } };
    },
  });
  await streamLog(page, [...LOG, '', '=== SETUP COMPLETE ===', '__DONE__']);
  await page.goto(url('/setup'));

  const storage = page.getByRole('form', { name: 'Storage' });
  // The field takes the host's mount point once the first status arrives.
  await page.waitForFunction(() => document.querySelector('form[aria-label="Storage"] input')?.value === '/data/zones');
  await storage.getByLabel('Mount point').fill('/nope');
  await storage.getByRole('button', { name: 'Validate' }).click();
  assert.match(await storage.getByRole('status').textContent(), /path does not exist/);

  await throughToInstall(page);
  const log = page.getByTestId('install-log');
  await log.getByText('=== SETUP COMPLETE ===').waitFor();
  assert.match(await log.innerText(), /▶ Installing BIND9\s+bind9 is already the newest version\s+✓ Installing BIND9/);
  const run = calls.find((c) => c.path === '/setup/run');
  assert.deepEqual(run.body, { mount_point: '/srv/zones', generate_ssl: true, common_name: 'dns.example.net' });

  const admin = page.getByRole('form', { name: 'Create the admin account' });
  await admin.getByLabel('Username').fill('admin');
  await admin.getByLabel('Password', { exact: true }).fill('long-enough-1');
  await admin.getByLabel('Confirm password').fill('long-enough-1');
  await admin.getByRole('button', { name: 'Create admin account' }).click();
  await waitForPath(page, '/login');
});

test('a failed run shows the step in the log and offers to try again', async () => {
  const { page } = browser;
  const calls = await mockApi(page, {
    'GET /auth/status': { body: { admin_configured: false } },
    'GET /setup/status': { body: freshHost },
    'POST /setup/run': { body: { message: 'installation started', mount_point: '/srv/zones' } },
  });
  await streamLog(page, [...LOG.slice(0, 6), '  E: Unable to locate package bind9', '✗ Installing BIND9: exit status 100', '', '=== SETUP FAILED ===', '__FAILED__']);
  await page.goto(url('/setup'));
  await throughToInstall(page);
  await page.getByRole('button', { name: 'Try again' }).waitFor();
  assert.match(await page.getByTestId('install-log').textContent(), /✗ Installing BIND9: exit status 100/);
  const again = calls.next('/setup/run');
  await page.getByRole('button', { name: 'Try again' }).click();
  await again;
  assert.equal(calls.filter((c) => c.path === '/setup/run').length, 2);
});

test('a host already installed starts at the admin step', async () => {
  const { page } = browser;
  await mockApi(page, {
    'GET /auth/status': { body: { admin_configured: false } },
    'GET /setup/status': { body: { ...freshHost, bind_installed: true, bind_running: true, config_valid: true, mount_point_set: true } },
  });
  await page.goto(url('/setup'));
  await page.getByRole('form', { name: 'Create the admin account' }).waitFor();
});
