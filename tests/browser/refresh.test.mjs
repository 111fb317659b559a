// Views show what a change did without a reload: after a storage move the
// new directory is the one in use. The API is answered in the browser and
// keeps the state a real service would.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openBrowser, url } from './browser.mjs';
import { loginToken, mockApi, signedInServer } from './mock-api.mjs';

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

test('after a storage move the new directory is shown in use, also when it is none of the usual places', async () => {
  const { page } = browser;
  let mount = '/data/zones';
  const usual = ['/data/zones', '/mnt'];
  const calls = await mockApi(page, {
    ...signedInServer,
    'GET /api/v1/config': () => ({ body: { ...signedInServer['GET /api/v1/config'].body, mount_point: mount } }),
    'GET /api/v1/admin/mounts': () => ({
      body: usual.map((path) => ({ path, exists: true, free_space: '10.0 GB', current: path === mount })),
    }),
    'POST /api/v1/admin/migrate-mount': (call) => {
      const from = mount;
      mount = call.body.new_mount_point;
      return { body: { message: 'migrated', zones_migrated: 2, old_mount_point: from, new_mount_point: mount } };
    },
  });
  await page.goto(url('/login'));
  await page.evaluate((t) => window.localStorage.setItem('quorv_token', t), loginToken({ sub: 'admin' }));
  await page.goto(url('/system/configuration'));
  const form = page.getByRole('form', { name: 'Move zone storage' });
  const inUse = (path) => form.getByRole('listitem').filter({ hasText: path }).filter({ hasText: 'in use' });
  await inUse('/data/zones').waitFor();

  await form.getByLabel('New zone directory').fill('/srv/zones');
  await form.getByRole('button', { name: 'Move zone storage' }).click();
  await page.getByRole('dialog', { name: 'Move zone storage' }).getByRole('button', { name: 'Move', exact: true }).click();
  await page.locator('.toast', { hasText: 'Moved 2 zones to /srv/zones.' }).waitFor();
  await inUse('/srv/zones').waitFor();
  assert.equal(await inUse('/data/zones').count(), 0, 'the old directory is no longer in use');
  assert.equal(await page.getByRole('form', { name: 'Server settings' }).getByLabel('Zone directory (mount point)').inputValue(), '/srv/zones');
  assert.ok(calls.filter((c) => c.path === '/api/v1/admin/mounts').length >= 2, 'the list was read again');
});
