// Automation credentials in the web client, against a real service and the
// sandbox's named: a scoped token made in the token form, and a zone's
// RFC 2136 update keys on its "Dynamic updates" tab.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { after, before, test } from 'node:test';
import { openBrowser } from './browser.mjs';
import { startService } from './real-host.mjs';

const ADMIN = { username: 'robotadmin', password: 'robot password 1' };
const zone = `robots-${randomBytes(3).toString('hex')}.test`;

let service;
let base;
let call;
let browser;
let page;

before(async () => {
  service = await startService();
  ({ base, call } = service);
  const token = await service.signUp(ADMIN);
  await call('POST', '/api/v1/zones', { name: zone, nameserver: 'ns1.example.net' });
  browser = await openBrowser();
  page = browser.page;
  await page.goto(`${base}/login`);
  await page.evaluate((t) => window.localStorage.setItem('quorv_token', t), token);
});

after(async () => {
  await browser?.close();
  await call?.('DELETE', `/api/v1/zones/${zone}`).catch(() => {});
  await service?.stop();
});

const withKey = (key, method, path, body) =>
  fetch(`${base}${path}`, { method, headers: { 'X-API-Key': key, 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

test('a token limited to one zone\'s ACME records is made in the form and listed as readable text', async () => {
  await page.goto(`${base}/system/tokens`);
  const form = page.getByRole('form', { name: 'Create token' });
  await form.getByLabel('Token name').fill('acme robot');
  await form.getByLabel('Limit what this token may touch').check();
  await form.getByLabel('Zones', { exact: true }).fill(zone);
  await form.getByLabel('Record types (empty: all)').fill('TXT');
  await form.getByLabel('Record names (empty: all)').fill('_acme-challenge');
  await form.getByLabel('Access').selectOption('records');
  await form.getByRole('button', { name: 'Create token' }).click();
  const key = await page.getByTestId('new-token').textContent();
  const row = page.getByRole('table', { name: 'API tokens' }).getByRole('row', { name: /acme robot/ });
  await row.getByText(`Change records on ${zone}: TXT named _acme-challenge`).waitFor();

  const txt = await withKey(key, 'POST', '/api/v1/records', { zone_id: zone, name: '_acme-challenge', type: 'TXT', value: 'proof' });
  assert.equal(txt.status, 201, await txt.text());
  const other = await withKey(key, 'POST', '/api/v1/records', { zone_id: zone, name: 'www', type: 'A', value: '192.0.2.1' });
  assert.equal(other.status, 403);
  assert.equal((await other.json()).code, 'TOKEN_SCOPE');
});

test('an update key is made on the zone\'s tab with a copyable nsupdate snippet, and deleted after a question', async () => {
  await page.goto(`${base}/zones/${zone}?tab=updates`);
  await page.getByText('No update keys.').waitFor();
  const form = page.getByRole('form', { name: 'Create update key' });
  await form.getByLabel('Key name').fill(`acme.${zone}`);
  await form.getByRole('button', { name: 'Create key' }).click();
  const secret = await page.getByTestId('new-update-secret').textContent();
  assert.match(secret, /^[A-Za-z0-9+/]+=*$/);
  await page.getByText(`nsupdate -y hmac-sha256:acme.${zone}:${secret}`).waitFor();
  await page.getByText(`dns_rfc2136_name = acme.${zone}`).waitFor();
  const table = page.getByRole('table', { name: 'Update keys' });
  await table.getByText(`name _acme-challenge.${zone}. TXT`).waitFor();
  assert.equal((await call('GET', `/api/v1/zones/${zone}/update-keys`)).length, 1);

  await table.getByRole('button', { name: 'Delete' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Delete key' }).click();
  await page.getByText('No update keys.').waitFor();
  assert.deepEqual(await call('GET', `/api/v1/zones/${zone}/update-keys`), []);
});
