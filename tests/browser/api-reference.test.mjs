// The user menu's "API reference" against a real service: the page shows the
// operations of the document the service serves, and offers the document.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { openBrowser, waitForPath } from './browser.mjs';
import { startService } from './real-host.mjs';

const ADMIN = { username: 'refadmin', password: 'reference password 1' };
const DOCUMENT = JSON.parse(readFileSync(new URL('../../src/api/meta/openapi.json', import.meta.url), 'utf8'));
const operations = Object.values(DOCUMENT.paths).reduce((n, item) => n + Object.keys(item).length, 0);

let service;
let browser;

before(async () => {
  service = await startService();
  const token = await service.signUp(ADMIN);
  browser = await openBrowser();
  await browser.page.goto(`${service.base}/login`);
  await browser.page.evaluate((t) => window.localStorage.setItem('quorv_token', t), token);
});

after(async () => {
  await browser?.close();
  await service?.stop();
});

test('the user menu leads to the API reference, which lists every documented operation', async () => {
  const { page, problems } = browser;
  await page.goto(`${service.base}/dashboard`);
  await page.locator('button.user-button').click();
  await page.getByRole('menuitem', { name: 'API reference' }).click();
  await waitForPath(page, '/api-reference');
  await page.getByRole('heading', { level: 1, name: 'API reference' }).waitFor();

  const table = page.getByRole('table', { name: 'API operations' });
  await table.waitFor();
  assert.equal(await table.locator('tbody tr').count(), operations);
  await table.getByRole('row', { name: /GET \/api\/v1\/zones\/\{id\}/ }).first().waitFor();
  assert.match(await page.getByText(/operations \(OpenAPI 3\.1\)/).textContent(), new RegExp(`${operations} operations`));

  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Download openapi.json' }).click(),
  ]);
  assert.equal(download.suggestedFilename(), 'openapi.json');
  const saved = JSON.parse(readFileSync(await download.path(), 'utf8'));
  assert.deepEqual(saved, DOCUMENT);
  assert.deepEqual(problems, []);
});
