// The BIND options view and a zone's DNSSEC tab, with the API answered in the browser.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openBrowser, url } from './browser.mjs';
import { loginToken, mockApi, signedInServer } from './mock-api.mjs';

let browser;
test.beforeEach(async () => {
  browser = await openBrowser();
});
test.afterEach(async () => {
  await browser?.close();
});

async function signIn(page) {
  await page.goto(url('/login'));
  await page.evaluate((t) => window.localStorage.setItem('quorv_token', t), loginToken({ sub: 'admin' }));
}

const options = {
  check_names: 'warn', hide_version: true, forwarders: ['192.0.2.1'], forward_mode: 'first', allow_transfer: [],
  notify_secondaries: false, rate_limit_rps: 0, recursion_enabled: false, allow_recursion: 'none', minimal_responses: false,
};

test('BIND options: lists one entry per line, saved with the texts of each outcome', async () => {
  const { page } = browser;
  const answers = [
    { body: { message: 'bind options updated' } },
    { body: { message: 'bind options updated', warning: 'zone written but BIND reload failed: exit status 1' } },
    { status: 400, body: { error: 'named-checkconf failed — options file reverted', detail: 'responses-per-second 5000 > 1000', code: 'BIND_CHECKCONF_FAILED' } },
  ];
  const calls = await mockApi(page, {
    ...signedInServer,
    'GET /api/v1/admin/bind-options': { body: options },
    'PUT /api/v1/admin/bind-options': () => answers.shift(),
  });
  await signIn(page);
  await page.goto(url('/system/bind-options'));
  const form = page.getByRole('form', { name: 'BIND options' });
  const forwarders = form.getByLabel(/Forwarders/);
  assert.equal(await forwarders.inputValue(), '192.0.2.1');
  await forwarders.fill('192.0.2.1\n\n 192.0.2.2 \n');
  await form.getByLabel(/Rate limit/).fill('5000');

  const expected = ['BIND options saved and reloaded.', 'Saved — but: zone written but BIND reload failed: exit status 1', 'responses-per-second 5000 > 1000'];
  for (const text of expected) {
    await form.getByRole('button', { name: 'Save and reload' }).click();
    await form.getByRole('status').getByText(text).waitFor();
  }
  const sent = calls.find((c) => c.method === 'PUT');
  assert.deepEqual(sent.body, { ...options, forwarders: ['192.0.2.1', '192.0.2.2'], rate_limit_rps: 5000 });
});

test('DNSSEC tab: enable, keys and DS records with a copy button', async () => {
  const { page } = browser;
  let enabled = false;
  const signed = {
    zone: 'example.com', enabled: true, policy: 'default',
    keys: [{ tag: 12345, algorithm: 13, algorithm_name: 'ECDSAP256SHA256', role: 'CSK', created: '2026-12-15T08:00:00Z',
      publish: '2026-12-15T08:00:00Z', activate: '2026-12-15T08:00:00Z', inactive: '0001-01-01T00:00:00Z',
      delete: '0001-01-01T00:00:00Z', key_file: '/var/cache/bind/Kexample.com.+013+12345.key' }],
    ds_records: [{ tag: 12345, algorithm: 13, digest_algorithm: 2, digest: 'ABCDEF', display: '12345 13 2 ABCDEF' }],
    rndc_status: 'dnssec-policy: default', key_dir: '/var/cache/bind',
  };
  const calls = await mockApi(page, {
    ...signedInServer,
    'GET /api/v1/dnssec/example.com': () => ({
      body: enabled ? signed : { zone: 'example.com', enabled: false, keys: null, ds_records: null, key_dir: '/var/cache/bind' },
    }),
    'POST /api/v1/dnssec/example.com': () => {
      enabled = true;
      return { body: { message: 'DNSSEC signing enabled', zone: 'example.com' } };
    },
  });
  await page.addInitScript(() => {
    window.__copied = [];
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: async (text) => { window.__copied.push(text); } } });
  });
  await signIn(page);
  await page.goto(url('/zones/example.com?tab=dnssec'));
  const tab = page.getByRole('region', { name: 'DNSSEC' });
  assert.equal(await tab.getByTestId('dnssec-state').textContent(), 'disabled');
  await tab.getByRole('button', { name: 'Enable DNSSEC' }).click();
  await tab.getByTestId('ds-record').waitFor();
  assert.ok(calls.some((c) => c.method === 'POST' && c.path === '/api/v1/dnssec/example.com'));
  assert.equal(await tab.getByTestId('ds-record').textContent(), 'example.com. IN DS 12345 13 2 ABCDEF');
  assert.match(await tab.getByRole('table', { name: 'DNSSEC keys' }).textContent(), /CSK.*12345.*ECDSAP256SHA256.*2026-12-15T08:00:00Z/);
  await tab.getByRole('button', { name: /^Copy/ }).click();
  assert.deepEqual(await page.evaluate(() => window.__copied), ['example.com. IN DS 12345 13 2 ABCDEF']);
});
