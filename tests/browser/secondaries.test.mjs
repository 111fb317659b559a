// The Secondaries view against a real service: a secondary added through the
// form gets a real TSIG key, its configuration snippets show that key, the
// dashboard and the zone page show its state, and removing it asks first.
// The secondary's address has no route inside the sandbox, so it is
// reported unreachable and nothing leaves the machine.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openBrowser } from './browser.mjs';
import { screenshot, startService } from './real-host.mjs';

const ADMIN = { username: 'secadmin', password: 'secondaries password' };
const zone = `sec-${process.pid}.example`;

let service;
let base;
let call;
let token;

before(async () => {
  service = await startService();
  ({ base, call } = service);
  token = await service.signUp(ADMIN);
  await call('POST', '/api/v1/zones', { name: zone, nameserver: 'ns1.example.net', admin_email: `hostmaster@${zone}` });
});

after(async () => {
  if (token) {
    for (const s of (await call('GET', '/api/v1/secondaries').catch(() => [])) ?? []) {
      await call('DELETE', `/api/v1/secondaries/${s.id}`).catch(() => {});
    }
    await call('DELETE', `/api/v1/zones/${zone}`).catch(() => {});
  }
  await service?.stop();
});

test('a secondary is added, configured from its snippets, watched and removed', async () => {
  const browser = await openBrowser();
  try {
    const { page } = browser;
    const toast = (text) => page.locator('.toast', { hasText: text }).last();
    await page.goto(`${base}/login`);
    await page.evaluate((t) => window.localStorage.setItem('quorv_token', t), token);
    await page.goto(`${base}/system/secondaries`);
    await page.getByRole('heading', { level: 1, name: 'Secondaries' }).waitFor();
    await page.getByText('No secondaries yet.').waitFor();

    const settings = page.getByRole('form', { name: 'Replication settings' });
    await settings.getByLabel(/Addresses secondaries reach/).fill('192.0.2.1');
    await settings.getByRole('button', { name: 'Save' }).click();
    await toast('Replication settings saved.').waitFor();

    const form = page.getByRole('form', { name: 'Add secondary' });
    await form.getByLabel('Name').fill('ns2');
    await form.getByLabel('Address').fill('not an address');
    await form.getByRole('button', { name: 'Add secondary' }).click();
    await form.getByRole('alert').filter({ hasText: /not an IP address/ }).waitFor();

    await form.getByLabel('Address').fill('192.0.2.2');
    await form.getByRole('button', { name: 'Add secondary' }).click();
    await toast('Secondary ns2 added.').waitFor();
    const secret = (await page.getByTestId('new-secondary-key').locator('p.mono').textContent()).trim();
    assert.match(secret, /^[A-Za-z0-9+/]{43}=$/);

    const table = page.getByRole('table', { name: 'Secondaries' });
    await table.getByText('ns2').waitFor();
    await table.locator('.badge-danger', { hasText: 'Unreachable' }).waitFor({ timeout: 60_000 });
    assert.ok(!(await table.textContent()).includes(secret), 'the list never shows the secret');
    await page.getByTestId('secondary-summary').filter({ hasText: '0 in sync · 0 behind · 1 unreachable' }).waitFor();

    await table.getByRole('button', { name: 'Configuration' }).click();
    const config = page.getByRole('dialog', { name: 'Configuration for ns2' });
    await config.getByLabel('BIND statements', { exact: true }).filter({ hasText: secret }).waitFor();
    assert.match(await config.getByLabel('BIND options', { exact: true }).textContent(), /catalog-zones \{\n {4}zone "catalog\.quorvane\.invalid" default-primaries \{ 192\.0\.2\.1 key "quorvane-ns2"; \};/);
    assert.match(await config.getByLabel('Knot DNS', { exact: true }).textContent(), /catalog-role: interpret/);
    await screenshot(page, 'secondary-config');
    await page.keyboard.press('Escape');

    await page.goto(`${base}/dashboard`);
    await page.getByTestId('secondary-states').filter({ hasText: '0 in sync · 0 behind · 1 unreachable' }).waitFor();
    await page.goto(`${base}/zones/${zone}`);
    await page.getByTestId('zone-secondary').filter({ hasText: /ns2.*Unreachable/ }).waitFor();

    await page.goto(`${base}/system/secondaries`);
    await page.getByRole('table', { name: 'Secondaries' }).getByRole('button', { name: 'Remove' }).click();
    await page.getByRole('dialog', { name: 'Remove ns2' }).getByRole('button', { name: 'Remove' }).click();
    await toast('Secondary ns2 removed.').waitFor();
    await page.getByText('No secondaries yet.').waitFor();
    assert.deepEqual(await call('GET', '/api/v1/secondaries'), []);
  } finally {
    await browser.close();
  }
});
