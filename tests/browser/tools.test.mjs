// Templates, a zone made from one, zone import and the lookup tool, against
// a real service and the sandbox's named. The service runs on its own port with its
// own config.env, so the admin account made here is not the shared one's.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openBrowser, waitForPath } from './browser.mjs';
import { dig, eventually, startService } from './real-host.mjs';

const ADMIN = { username: 'toolsadmin', password: 'tools password 1' };
const zone = `tools-${randomBytes(3).toString('hex')}.test`;
const scanned = `imported-${randomBytes(3).toString('hex')}.test`;
const pasted = `pasted-${randomBytes(3).toString('hex')}.test`;
const importDir = mkdtempSync(join(tmpdir(), 'quorvane-import-'));

let service;
let base;
let token;
let call;
let browser;
let page;

before(async () => {
  service = await startService();
  ({ base, call } = service);
  token = await service.signUp(ADMIN);
  browser = await openBrowser();
  page = browser.page;
  await page.goto(`${base}/login`);
  await page.evaluate((t) => window.localStorage.setItem('quorv_token', t), token);
});

after(async () => {
  await browser?.close();
  for (const name of [zone, scanned, pasted]) {
    if (token) await call('DELETE', `/api/v1/zones/${name}`).catch(() => {});
  }
  await service?.stop();
  rmSync(importDir, { recursive: true, force: true });
});

test('a custom template is made from record rows, blank rows dropped, and deleted', async () => {
  await page.goto(`${base}/templates`);
  await page.getByRole('article', { name: 'Template Full Stack' }).waitFor();
  const form = page.getByRole('form', { name: 'New template' });
  await form.getByLabel('Name', { exact: true }).first().fill('Office');
  await form.getByLabel('Description').fill('printers');
  const row = form.getByRole('group', { name: 'Record row 1' });
  await row.getByLabel('Name', { exact: true }).fill('printer');
  await row.getByLabel('Value', { exact: true }).fill('192.0.2.40');
  await form.getByRole('button', { name: 'Add record row' }).click();
  await form.getByRole('button', { name: 'Save template' }).click();
  const card = page.getByRole('article', { name: 'Template Office' });
  await card.getByText('192.0.2.40').waitFor();
  const stored = (await call('GET', '/api/v1/templates')).find((t) => t.name === 'Office');
  assert.deepEqual(stored.records, [{ name: 'printer', type: 'A', value: '192.0.2.40', ttl: 3600 }]);

  await card.getByRole('button', { name: 'Delete' }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
  await card.waitFor({ state: 'detached' });
  assert.equal((await call('GET', '/api/v1/templates')).length, 4);
});

test('a zone made from the Basic Web template is served with its records, and a record opens the lookup', async () => {
  await page.goto(`${base}/zones`);
  await page.getByRole('button', { name: 'Add zone' }).click();
  const form = page.getByRole('dialog', { name: 'Add zone' });
  await form.getByLabel('Zone name').fill(zone);
  await form.getByLabel('Template').selectOption({ label: 'Basic Web' });
  await form.getByText('A record at apex + www CNAME').waitFor();
  const defaults = form.getByLabel('Use the zone defaults');
  if (await defaults.isChecked()) await defaults.uncheck();
  await form.getByLabel('Primary name server').fill('ns1.example.net');
  // The template asks for its web address instead of publishing a stand-in.
  await form.getByLabel('Web address (IPv4 or IPv6)').fill('192.0.2.80');
  await form.getByRole('button', { name: 'Create zone' }).click();
  await waitForPath(page, `/zones/${zone}`);
  const records = page.getByRole('table', { name: 'Records' });
  await records.getByRole('row').filter({ hasText: 'CNAME' }).waitFor();
  await eventually(`www.${zone} served`, async () => (await dig(`www.${zone}`, 'CNAME')).includes(`${zone}.`));
  assert.deepEqual(await dig(zone, 'A'), ['192.0.2.80']);

  await page.getByRole('link', { name: 'Look up www CNAME' }).click();
  await waitForPath(page, '/tools/lookup');
  const result = page.getByRole('region', { name: 'Lookup result' }).or(page.locator('[aria-label="Lookup result"]'));
  await result.getByText(`dig @127.0.0.1 www.${zone} CNAME`).waitFor();
  const output = await result.locator('pre').textContent();
  assert.match(output, new RegExp(`www\\.${zone.replace(/\./g, '\\.')}\\.\\s+3600\\s+IN\\s+CNAME\\s+${zone.replace(/\./g, '\\.')}\\.`));
  assert.doesNotMatch(await result.locator('pre').getAttribute('class'), /text-error/);
});

test('a template value left empty leaves its records out, and the client says which', async () => {
  const mail = `mail-${randomBytes(3).toString('hex')}.test`;
  await page.goto(`${base}/zones`);
  await page.getByRole('button', { name: 'Add zone' }).click();
  const form = page.getByRole('dialog', { name: 'Add zone' });
  await form.getByLabel('Zone name').fill(mail);
  await form.getByLabel('Template').selectOption({ label: 'Email' });
  const defaults = form.getByLabel('Use the zone defaults');
  if (await defaults.isChecked()) await defaults.uncheck();
  await form.getByLabel('Primary name server').fill('ns1.example.net');
  await form.getByLabel("Mail host's address (IPv4 or IPv6)").fill('');
  await form.getByLabel('DKIM public key (the p= value)').fill('');
  await form.getByRole('button', { name: 'Create zone' }).click();
  await waitForPath(page, `/zones/${mail}`);
  await page.locator('.toast-warning', {
    hasText: "Left out of the template: mail A (no value for Mail host's address); mail._domainkey TXT (no value for DKIM public key); @ MX (its mail host mail has no address).",
  }).waitFor();
  await eventually(`${mail} SPF served`, async () => (await dig(mail, 'TXT')).some((t) => t.includes('v=spf1')));
  assert.deepEqual(await dig(mail, 'MX'), []);
  assert.deepEqual(await dig(`mail._domainkey.${mail}`, 'TXT'), []);
  await call('DELETE', `/api/v1/zones/${mail}`);
});

test('the lookup form asks a chosen server and shows an empty answer as such', async () => {
  await page.goto(`${base}/tools/lookup`);
  const form = page.getByRole('form', { name: 'Lookup' });
  await form.getByLabel('Name', { exact: true }).fill(`nothing.${zone}`);
  await form.locator('select[name="lookup-type"]').selectOption('TXT');
  await form.getByRole('button', { name: 'Look up' }).click();
  const result = page.locator('[aria-label="Lookup result"]');
  await result.getByText(`dig @127.0.0.1 nothing.${zone} TXT`).waitFor();
  assert.match(await result.locator('pre').textContent(), /status: NXDOMAIN/);
});

function zoneText(address, extra = '') {
  return `$TTL 300\n@ IN SOA ns1.example.net. hostmaster.example.net. ( 2024010101 3600 900 604800 300 )\n`
    + `@ IN NS ns1.example.net.\nwww IN A ${address}\n${extra}`;
}

test('import: a scanned directory shows the status of each file, and the chosen zone is imported and served', async () => {
  const dir = importDir;
  writeFileSync(join(dir, `${scanned}.zone`), zoneText('192.0.2.61'));
  writeFileSync(join(dir, 'kept-out.test.zone'), zoneText('192.0.2.62', '$INCLUDE /etc/hostname\n'));
  await page.goto(`${base}/import`);
  const form = page.getByRole('form', { name: 'Scan a directory' });
  await form.getByRole('button', { name: 'Scan' }).click();
  await form.getByText('Directory is required.').waitFor();
  await form.getByLabel('Directory').fill(dir);
  await form.getByRole('button', { name: 'Scan' }).click();
  const files = page.getByRole('table', { name: 'Zone files' });
  const fresh = files.getByRole('row', { name: scanned });
  const refused = files.getByRole('row', { name: 'kept-out.test' });
  await fresh.getByText('New', { exact: true }).waitFor();
  await refused.getByText('Invalid', { exact: true }).waitFor();
  await refused.getByText(/\$INCLUDE/).waitFor();
  assert.equal(await refused.getByRole('checkbox').isDisabled(), true);
  assert.equal(await page.getByLabel('Scan summary').textContent(), '2 total · 1 new · 0 conflict · 1 invalid');

  await page.getByRole('button', { name: 'Select all valid' }).click();
  assert.equal(await fresh.getByRole('checkbox').isChecked(), true);
  await page.getByRole('button', { name: 'Import 1 selected' }).click();
  const results = page.getByRole('table', { name: 'Imported zones' });
  await results.getByRole('row', { name: scanned }).getByText('Imported', { exact: true }).waitFor();
  await eventually(`www.${scanned} served`, async () => (await dig(`www.${scanned}`, 'A')).includes('192.0.2.61'));
  // The scan is read again: what was new is now stored.
  await fresh.getByText('Conflict', { exact: true }).waitFor();
  assert.equal(await page.getByLabel('Scan summary').textContent(), '2 total · 0 new · 1 conflict · 1 invalid');
});

test('import: a pasted zone is stored, served, and a refused one says why', async () => {
  await page.goto(`${base}/import`);
  await page.getByRole('tab', { name: 'Paste a zone' }).click();
  const form = page.getByRole('form', { name: 'Paste a zone' });
  await form.getByLabel('Zone name').fill(pasted);
  await form.getByLabel('Zone file').fill(zoneText('192.0.2.71', 'www IN CNAME elsewhere.example.net.\n'));
  await form.getByRole('button', { name: 'Import zone' }).click();
  const refusal = page.getByRole('alert', { name: 'Import refused' });
  await refusal.getByText('invalid zone file').waitFor();
  await refusal.getByText(/CNAME/).first().waitFor();

  await form.getByLabel('Zone file').fill(zoneText('192.0.2.71'));
  await form.getByRole('button', { name: 'Import zone' }).click();
  await page.getByRole('status', { name: 'Import done' }).getByText('zone imported').waitFor();
  await eventually(`www.${pasted} served`, async () => (await dig(`www.${pasted}`, 'A')).includes('192.0.2.71'));
});

test('import: a paste over a stored zone asks first, naming the zone and its records', async () => {
  await page.goto(`${base}/import`);
  await page.getByRole('tab', { name: 'Paste a zone' }).click();
  const form = page.getByRole('form', { name: 'Paste a zone' });
  await form.getByLabel('Zone name').fill(pasted);
  await form.getByLabel('Zone file').fill(zoneText('192.0.2.72'));
  await form.getByRole('button', { name: 'Import zone' }).click();
  const ask = page.getByRole('dialog', { name: `Replace ${pasted}?` });
  await ask.getByText(`The zone ${pasted} exists with 2 records`).waitFor();
  await ask.getByRole('button', { name: 'Cancel' }).click();
  await page.getByRole('alert', { name: 'Import refused' }).getByText(`${pasted} was kept as it is`).waitFor();
  assert.deepEqual(await dig(`www.${pasted}`, 'A'), ['192.0.2.71']);

  await form.getByRole('button', { name: 'Import zone' }).click();
  await ask.getByRole('button', { name: 'Replace 2 records' }).click();
  await page.getByRole('status', { name: 'Import done' }).getByText('zone imported').waitFor();
  await eventually(`www.${pasted} replaced`, async () => (await dig(`www.${pasted}`, 'A')).includes('192.0.2.72'));
  // What the new file dropped waits in the zone's trash.
  const trash = await call('GET', `/api/v1/zones/${pasted}/deleted-records`);
  assert.deepEqual(trash.map((e) => [e.name, e.value]), [['www', '192.0.2.71']]);
});

test('add zone: a name server inside the new zone is offered with a field for its address', async () => {
  const inside = `first-${randomBytes(3).toString('hex')}.test`;
  await page.goto(`${base}/zones`);
  await page.getByRole('button', { name: 'Add zone' }).click();
  const form = page.getByRole('dialog', { name: 'Add zone' });
  await form.getByLabel('Zone name').fill(inside);
  const defaults = form.getByLabel('Use the zone defaults');
  if (await defaults.isChecked()) await defaults.uncheck();
  assert.equal(await form.getByLabel('Primary name server').inputValue(), `ns1.${inside}`);
  const address = form.getByLabel('Name server address');
  await address.fill('');
  await form.getByRole('button', { name: 'Create zone' }).click();
  await form.getByRole('alert').getByText(/Name server address: .* give its IPv4 or IPv6 address/).waitFor();
  await address.fill('127.0.0.54');
  await form.getByRole('button', { name: 'Create zone' }).click();
  await waitForPath(page, `/zones/${inside}`);
  await eventually(`ns1.${inside} served`, async () => (await dig(`ns1.${inside}`, 'A')).includes('127.0.0.54'));
  // A name server outside the zone needs no address here.
  await page.goto(`${base}/zones`);
  await page.getByRole('button', { name: 'Add zone' }).click();
  await form.getByLabel('Zone name').fill(`other-${inside}`);
  if (await defaults.isChecked()) await defaults.uncheck();
  await form.getByLabel('Primary name server').fill('ns1.example.net');
  assert.equal(await form.getByLabel('Name server address').count(), 0);
  await form.getByRole('button', { name: 'Cancel' }).click();
  await call('DELETE', `/api/v1/zones/${inside}`);
});
