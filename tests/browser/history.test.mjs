// A zone's History tab against a real service and the sandbox's named: the
// versions a few changes left, two of them compared, and a revert that asks
// first, shows what it will do, and is served with a higher serial.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { after, before, test } from 'node:test';
import { openBrowser } from './browser.mjs';
import { dig, eventually, run, screenshot, startService } from './real-host.mjs';

const ADMIN = { username: 'historyadmin', password: 'history views password' };
const zone = `history-${randomBytes(3).toString('hex')}.test`;

let service;
let browser;
let page;

before(async () => {
  service = await startService();
  const token = await service.signUp(ADMIN);
  // The name server lies outside the zone, so the zone needs no glue.
  await service.call('POST', '/api/v1/zones', { name: zone, nameserver: 'ns1.example.net', admin_email: `hostmaster@${zone}` });
  for (const [name, value] of [['www', '192.0.2.1'], ['mail', '192.0.2.2']]) {
    await service.call('POST', '/api/v1/records', { zone_id: zone, name, type: 'A', value, ttl: 300 });
  }
  browser = await openBrowser();
  page = browser.page;
  await page.goto(`${service.base}/login`);
  await page.evaluate((t) => window.localStorage.setItem('quorv_token', t), token);
});

after(async () => {
  await browser?.close();
  await service?.call('DELETE', `/api/v1/zones/${zone}`).catch(() => {});
  await service?.stop();
});

async function servedSerial() {
  const answer = await run('dig', ['@127.0.0.1', '+short', '+time=2', '+tries=1', zone, 'SOA']);
  return Number(answer.stdout.trim().split(' ')[2] ?? 0);
}

test('history: versions listed with who and what, two compared, a revert confirmed with its diff and served', async () => {
  await page.goto(`${service.base}/zones/${zone}?tab=history`);
  const table = page.getByRole('table', { name: 'Zone versions' });
  await table.waitFor();
  const rows = table.locator('tbody tr');
  assert.equal(await rows.count(), 3);
  const newest = rows.first();
  assert.match(await newest.textContent(), /historyadmin/);
  assert.match(await newest.textContent(), /Record added/);
  assert.equal(await newest.getByLabel('1 added').textContent(), '+1');
  assert.equal(await newest.getByLabel('0 removed').textContent(), '−0');

  // Versions 1 and 3: both records came between them.
  await page.getByLabel('Compare version 1').check();
  await page.getByLabel('Compare version 3').check();
  const comparison = page.getByRole('list', { name: 'Changes from version 1 to version 3' });
  await comparison.waitFor();
  const lines = await comparison.getByRole('listitem').allTextContents();
  assert.deepEqual(lines, [`+Added${`mail.${zone}. 300 A 192.0.2.2`}`, `+Added${`www.${zone}. 300 A 192.0.2.1`}`]);
  const colour = await comparison.getByRole('listitem').first().evaluate((li) => getComputedStyle(li).backgroundColor);
  assert.notEqual(colour, 'rgba(0, 0, 0, 0)', 'added lines are coloured as well as named');
  await screenshot(page, 'history-compare');

  // Revert to version 2 (www only): the dialog names what goes, Cancel keeps everything.
  const before = await servedSerial();
  await rows.filter({ hasText: /^\s*2/ }).getByRole('button', { name: 'Revert' }).click();
  const dialog = page.getByRole('dialog', { name: `Revert ${zone} to version 2?` });
  const planned = dialog.getByRole('list', { name: 'Changes a revert to version 2 makes' });
  await planned.waitFor();
  assert.deepEqual(await planned.getByRole('listitem').allTextContents(), [`−Removed${`mail.${zone}. 300 A 192.0.2.2`}`]);
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  assert.equal(await rows.count(), 3, 'a cancelled revert changes nothing');

  await rows.filter({ hasText: /^\s*2/ }).getByRole('button', { name: 'Revert' }).click();
  await dialog.getByRole('button', { name: 'Revert' }).click();
  await page.locator('.toast', { hasText: 'Reverted to version 2; it is now version 4.' }).waitFor();
  await eventually('the revert is served', async () => (await servedSerial()) > before);
  assert.deepEqual(await dig(`mail.${zone}`, 'A'), []);
  assert.deepEqual(await dig(`www.${zone}`, 'A'), ['192.0.2.1']);
  await eventually('the list shows the revert', async () => (await rows.count()) === 4);
  assert.match(await rows.first().textContent(), /Reverted/);
});

test('history bounds: saved from Configuration, 0 versions turns history off', async () => {
  await page.goto(`${service.base}/system/configuration`);
  const form = page.getByRole('form', { name: 'Zone history' });
  const versions = form.getByLabel(/Versions kept per zone/);
  assert.equal(await versions.inputValue(), '100');
  assert.equal(await form.getByLabel('Space per zone (MiB)').inputValue(), '50');
  await versions.fill('-3');
  await form.getByRole('button', { name: 'Save history bounds' }).click();
  await form.getByRole('alert').filter({ hasText: 'whole numbers' }).waitFor();
  assert.deepEqual(await service.call('GET', '/api/v1/settings/history'), { max_bytes: 52428800, max_versions: 100 });

  await versions.fill('0');
  await form.getByLabel('Space per zone (MiB)').fill('8');
  await form.getByRole('button', { name: 'Save history bounds' }).click();
  await page.locator('.toast', { hasText: 'Zone history turned off.' }).waitFor();
  assert.deepEqual(await service.call('GET', '/api/v1/settings/history'), { max_bytes: 8 * 1024 * 1024, max_versions: 0 });
  await service.call('PUT', '/api/v1/settings/history', { max_versions: 100, max_bytes: 52428800 });
});
