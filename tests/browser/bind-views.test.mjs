// The BIND options view and a zone's DNSSEC tab against a real service and
// the sandbox's named: options are checked with dig and named-checkconf's
// refusals, signing with the keys and DS records BIND itself made.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { openBrowser } from './browser.mjs';
import { eventually, run, screenshot, startService } from './real-host.mjs';

const ADMIN = { username: 'bindadmin', password: 'bind views password' };
const OPTIONS_FILE = '/etc/bind/named.conf.options';
const OPTIONS_STORE = '/etc/quorvane-dns-manager/bind-options.json';
const zone = `signed-${randomBytes(3).toString('hex')}.test`;

let service;
let browser;
let page;
let savedOptions;
let savedStore;

before(async () => {
  savedOptions = readFileSync(OPTIONS_FILE);
  savedStore = existsSync(OPTIONS_STORE) ? readFileSync(OPTIONS_STORE) : undefined;
  service = await startService();
  const token = await service.signUp(ADMIN);
  // The name server lies outside the zone, so the zone needs no glue.
  await service.call('POST', '/api/v1/zones', { name: zone, nameserver: 'ns1.example.net', admin_email: `hostmaster@${zone}` });
  browser = await openBrowser();
  page = browser.page;
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: service.base });
  await page.goto(`${service.base}/login`);
  await page.evaluate((t) => window.localStorage.setItem('quorv_token', t), token);
});

after(async () => {
  await browser?.close();
  await service?.call('DELETE', `/api/v1/zones/${zone}`).catch(() => {});
  await service?.stop();
  // The sandbox's own options come back for the tests after these.
  if (savedOptions) {
    writeFileSync(OPTIONS_FILE, savedOptions);
    if (savedStore) writeFileSync(OPTIONS_STORE, savedStore);
    else rmSync(OPTIONS_STORE, { force: true });
    await run('systemctl', ['reload', 'named']);
  }
});

async function versionAnswer() {
  return (await run('dig', ['@127.0.0.1', '+short', '+time=2', '+tries=1', 'version.bind', 'CH', 'TXT'])).stdout.trim();
}

const toast = (text) => page.locator('.toast', { hasText: text }).last();

test('BIND options: a saved change is served, a value named-checkconf refuses leaves the file as it was', async () => {
  assert.notEqual(await versionAnswer(), '"hidden"', 'the sandbox starts with the version shown');
  await page.goto(`${service.base}/system/bind-options`);
  const form = page.getByRole('form', { name: 'BIND options' });
  const hide = form.getByLabel("Hide BIND's version");
  const outcome = form.getByRole('status');
  const save = async (text) => {
    await form.getByRole('button', { name: 'Save and reload' }).click();
    await outcome.filter({ hasText: text }).waitFor();
  };

  // The stored default hides the version; saving it with a transfer list puts both in force.
  assert.equal(await hide.isChecked(), true);
  await form.getByLabel(/Allow zone transfers/).fill('\n 127.0.0.1 \n\n127.0.0.2\n');
  await save('BIND options saved and reloaded.');
  assert.equal(await form.getByLabel(/Allow zone transfers/).inputValue(), '127.0.0.1\n127.0.0.2');
  await eventually('named hides its version', async () => (await versionAnswer()) === '"hidden"');
  assert.match(readFileSync(OPTIONS_FILE, 'utf8'), /^ {4}allow-transfer \{\n {8}127\.0\.0\.1;\n {8}127\.0\.0\.2;\n {4}\};$/m);
  assert.deepEqual((await service.call('GET', '/api/v1/admin/bind-options')).allow_transfer, ['127.0.0.1', '127.0.0.2']);

  await hide.uncheck();
  await save('BIND options saved and reloaded.');
  await eventually('named shows its version', async () => !['', '"hidden"'].includes(await versionAnswer()));
  await hide.check();
  await save('BIND options saved and reloaded.');
  await eventually('named hides its version again', async () => (await versionAnswer()) === '"hidden"');

  // A value only named-checkconf refuses: its message is shown and nothing changes.
  const before = readFileSync(OPTIONS_FILE);
  await form.getByLabel(/Rate limit/).fill('5000');
  await save('responses-per-second 5000 > 1000');
  assert.match(await outcome.getAttribute('class'), /alert-error/);
  assert.deepEqual(readFileSync(OPTIONS_FILE), before);
  assert.equal(await versionAnswer(), '"hidden"');
  assert.equal((await service.call('GET', '/api/v1/admin/bind-options')).rate_limit_rps, 0);
  await screenshot(page, 'bind-options-refused');

  await page.reload();
  assert.equal(await form.getByLabel(/Allow zone transfers/).inputValue(), '127.0.0.1\n127.0.0.2');
  assert.equal(await form.getByLabel(/Rate limit/).inputValue(), '0');
});

test('DNSSEC tab: signing on shows BIND\'s keys and DS records, a DS record is copied, signing off asks first', async () => {
  const earlier = browser.problems.length;
  await page.goto(`${service.base}/zones/${zone}?tab=dnssec`);
  const tab = page.getByRole('region', { name: 'DNSSEC' });
  const state = tab.getByTestId('dnssec-state');
  await state.filter({ hasText: 'disabled' }).waitFor();
  await tab.getByRole('button', { name: 'Enable DNSSEC' }).click();
  await tab.getByRole('status').filter({ hasText: 'DNSSEC signing enabled' }).waitFor();
  await state.filter({ hasText: 'enabled' }).waitFor();

  // BIND makes the keys once it has loaded the policy; the tab is refreshed until they show.
  const keys = tab.getByRole('table', { name: 'DNSSEC keys' });
  const dsRecord = tab.getByTestId('ds-record');
  await eventually('the tab shows the keys and DS records', async () => {
    if ((await keys.isVisible()) && (await dsRecord.isVisible())) return true;
    await Promise.all([
      page.waitForResponse((r) => r.url().endsWith(`/api/v1/dnssec/${zone}`)),
      tab.getByRole('button', { name: 'Refresh' }).click(),
    ]);
    return false;
  }, 50);

  const status = await service.call('GET', `/api/v1/dnssec/${zone}`);
  const [key] = status.keys;
  const [ds] = status.ds_records;
  const row = keys.getByRole('row').filter({ hasText: String(key.tag) });
  const cells = await row.getByRole('cell').allTextContents();
  assert.deepEqual(cells.slice(0, 3), ['CSK', String(key.tag), 'ECDSAP256SHA256']);
  assert.equal(cells[3], new Date(key.created).toISOString().replace('.000Z', 'Z'));
  assert.match(cells[5], /^20\d\d-\d\d-\d\dT\d\d:\d\d:\d\dZ$/, 'the key has been activated');
  const dsText = `${zone}. IN DS ${ds.display}`;
  assert.match(ds.display, new RegExp(`^${key.tag} 13 2 [0-9A-F]{64}$`));
  assert.equal(await dsRecord.textContent(), dsText);
  assert.match(await tab.locator('pre.rndc-status').textContent(), /dnssec-policy: default/);

  await tab.getByRole('button', { name: 'Copy ds record' }).click();
  await toast('DS record copied.').waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), dsText);
  await screenshot(page, 'dnssec');

  // Turning signing off asks first: cancelled, nothing changes.
  const confirm = page.getByRole('dialog', { name: 'Disable DNSSEC' });
  await tab.getByRole('button', { name: 'Disable DNSSEC' }).click();
  await confirm.getByRole('button', { name: 'Cancel' }).click();
  await confirm.waitFor({ state: 'detached' });
  assert.equal((await service.call('GET', `/api/v1/dnssec/${zone}`)).enabled, true);

  await tab.getByRole('button', { name: 'Disable DNSSEC' }).click();
  await confirm.getByRole('button', { name: 'Disable DNSSEC' }).click();
  await tab.getByRole('status').filter({ hasText: 'DNSSEC signing disabled' }).waitFor();
  await state.filter({ hasText: 'disabled' }).waitFor();
  assert.equal(await dsRecord.count(), 0);
  const declared = readFileSync('/data/zones/zones.conf', 'utf8');
  const block = declared.slice(declared.indexOf(`zone "${zone}" {`));
  assert.doesNotMatch(block.slice(0, block.indexOf('\n};')), /dnssec-policy|inline-signing/);
  assert.deepEqual(browser.problems.slice(earlier), []);
});
