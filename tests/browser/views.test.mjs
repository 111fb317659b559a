// The views against the real service and the sandbox's named, in the order a
// new administrator meets them: set-up, sign-in, zone and record work checked
// with dig, settings, tokens, webhooks, the password, the phone layout.
import assert from 'node:assert/strict';
import { createHmac, randomBytes } from 'node:crypto';
import { after, before, test } from 'node:test';
import { BASE_URL, openBrowser, url, waitForPath } from './browser.mjs';
import { dig, joinTxt, screenshot, servedSerial, startReceiver } from './real-host.mjs';

const ZONE = `views-${randomBytes(3).toString('hex')}.test`;
const USER = 'admin';
let password = 'first-password-1';
const LONG_TEXT = `v=long ${'0123456789'.repeat(30)}`;

let browser;
let page;
before(async () => {
  const status = await (await fetch(url('/auth/status'))).json();
  assert.equal(status.admin_configured, false, 'these tests need a host without an admin account');
  browser = await openBrowser();
  page = browser.page;
});
after(async () => {
  await browser?.close();
});

const toast = (text) => page.locator('.toast', { hasText: text }).last();
const dialog = (name) => page.getByRole('dialog', { name });
const token = () => page.evaluate(() => window.localStorage.getItem('quorv_token'));

// The serial a change's success note names.
async function changed(text) {
  const note = toast(text);
  await note.waitFor();
  const serial = /Serial (\d+)\./.exec(await note.textContent())?.[1];
  assert.ok(serial, `"${text}" names the new serial`);
  await note.getByRole('button', { name: 'Dismiss' }).click();
  return serial;
}

async function signIn(secret) {
  await page.getByLabel('Username').fill(USER);
  await page.getByLabel('Password').fill(secret);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

async function fillRecord(fields) {
  const form = dialog(fields.edit ? 'Edit record' : 'Add record');
  await form.waitFor();
  if (fields.name !== undefined) await form.getByLabel('Name', { exact: true }).fill(fields.name);
  if (fields.type) await form.getByLabel('Type').selectOption(fields.type);
  for (const label of ['Priority', 'Weight', 'Port']) {
    const value = fields[label.toLowerCase()];
    if (value !== undefined) await form.getByLabel(label).fill(String(value));
  }
  await form.getByLabel('Value').fill(fields.value);
  await form.getByLabel('Value').press('Enter');
}

const row = (text) => page.getByRole('table', { name: 'Records' }).getByRole('row').filter({ hasText: text });

test('a fresh host leads through set-up to sign-in and lands where it started', async () => {
  await page.goto(url('/system/audit'));
  await waitForPath(page, '/setup');
  const form = page.getByRole('form', { name: 'Create the admin account' });
  await form.getByLabel('Username').fill(USER);
  await form.getByLabel('Password', { exact: true }).fill(password);
  await form.getByLabel('Confirm password').fill(password);
  await form.getByRole('button', { name: 'Create admin account' }).click();
  await waitForPath(page, '/login');
  await signIn(password);
  // The first sign-in must not bounce through /setup back to /login.
  await page.getByRole('heading', { level: 1, name: 'Dashboard' }).waitFor();
  assert.equal(new URL(page.url()).pathname, '/dashboard');
});

test('security settings: limits and allow lists are saved one entry per line; a bad entry keeps the form', async () => {
  await page.getByRole('navigation', { name: 'Sections' }).getByRole('link', { name: 'Security' }).click();
  await page.getByTestId('my-ip').filter({ hasText: '127.0.0.1' }).waitFor();
  await page.getByTestId('firewall-status').filter({ hasNotText: '…' }).waitFor();
  const form = page.getByRole('form', { name: 'Security settings' });
  // This run is faster than any person; the limit goes up for it.
  await form.getByLabel('API requests per minute').fill('1000');
  await form.getByLabel('API keys allowed from').fill('127.0.0.1\n\n10.0.0.0/8\n');
  await form.getByRole('button', { name: 'Save security settings' }).click();
  await page.locator('.toast', { hasText: /settings saved/i }).first().waitFor();

  await form.getByLabel('Firewall allows').fill('1.2.3');
  await form.getByRole('button', { name: 'Save security settings' }).click();
  await form.getByRole('alert').filter({ hasText: 'invalid IP/CIDR "1.2.3"' }).waitFor();
  assert.equal(await form.getByLabel('Firewall allows').inputValue(), '1.2.3', 'a refused form keeps what was typed');

  await page.reload();
  const saved = page.getByRole('form', { name: 'Security settings' });
  await saved.getByLabel('API keys allowed from').waitFor();
  assert.equal(await saved.getByLabel('API keys allowed from').inputValue(), '127.0.0.1\n10.0.0.0/8');
  assert.equal(await saved.getByLabel('API requests per minute').inputValue(), '1000');
  assert.equal(await saved.getByLabel('Firewall allows').inputValue(), '');
  await screenshot(page, 'security');
});

// My address as the service sees a request claiming to come from 198.51.100.7,
// asked until it is `expected` (the save is in flight) or a few seconds pass.
async function forwardedMyIp(expected) {
  let seen;
  for (let i = 0; i < 50 && seen !== expected; i++) {
    if (i > 0) await new Promise((r) => setTimeout(r, 100));
    seen = await page.evaluate(async (t) => {
      const answer = await fetch('/api/v1/security/my-ip', { headers: { Authorization: `Bearer ${t}`, 'X-Forwarded-For': '198.51.100.7' } });
      return (await answer.json()).ip;
    }, await token());
  }
  return seen;
}

test('the firewall says in words what its rules do, and will not switch on without an address', async () => {
  await page.goto(url('/system/security'));
  const form = page.getByRole('form', { name: 'Security settings' });
  const state = page.getByTestId('firewall-status');
  await state.filter({ hasText: 'IPv4: every address may reach port 8084.' }).waitFor();
  await state.filter({ hasText: 'IPv6: every address may reach port 8084.' }).waitFor();

  await form.getByLabel('Only let the addresses below reach the web ports').check();
  await form.getByLabel('Firewall allows').fill('\n');
  await form.getByRole('button', { name: 'Save security settings' }).click();
  await form.getByRole('alert').filter({ hasText: 'add at least one address' }).waitFor();

  await form.getByLabel('Firewall allows').fill('192.0.2.0/24\n198.51.100.7');
  await form.getByRole('button', { name: 'Save security settings' }).click();
  await state
    .filter({ hasText: 'IPv4: only this host (127.0.0.0/8), 192.0.2.0/24 and 198.51.100.7 may reach port 8084; everything else is dropped.' })
    .waitFor();
  await state.filter({ hasText: 'IPv6: only this host (::1) may reach port 8084; everything else is dropped.' }).waitFor();
  assert.equal(await state.locator('pre').count(), 0, 'no iptables listing');
  await screenshot(page, 'security-firewall');

  await form.getByLabel('Only let the addresses below reach the web ports').uncheck();
  await form.getByLabel('Firewall allows').fill('');
  await form.getByRole('button', { name: 'Save security settings' }).click();
  await state.filter({ hasText: 'IPv4: every address may reach port 8084.' }).waitFor();
});

test('security settings: trusted proxies are saved one per line and name the client behind them', async () => {
  await page.goto(url('/system/security'));
  const form = page.getByRole('form', { name: 'Security settings' });
  const proxies = form.getByLabel('Trusted proxies');
  await proxies.fill('proxy.example');
  await form.getByRole('button', { name: 'Save security settings' }).click();
  await form.getByRole('alert').filter({ hasText: 'invalid IP/CIDR "proxy.example"' }).waitFor();

  // The browser reaches the service from 127.0.0.1: trusted, its header names the client.
  await proxies.fill('127.0.0.1\n\n192.0.2.0/24');
  await form.getByRole('button', { name: 'Save security settings' }).click();
  assert.equal(await forwardedMyIp('198.51.100.7'), '198.51.100.7');

  await page.reload();
  const saved = page.getByRole('form', { name: 'Security settings' }).getByLabel('Trusted proxies');
  await saved.waitFor();
  assert.equal(await saved.inputValue(), '127.0.0.1\n192.0.2.0/24');
  await screenshot(page, 'security-proxies');

  // Direct clients again for the views that follow.
  await saved.fill('');
  await page.getByRole('form', { name: 'Security settings' }).getByRole('button', { name: 'Save security settings' }).click();
  assert.equal(await forwardedMyIp('127.0.0.1'), '127.0.0.1', 'with no trusted proxy the header counts for nothing');
});

test('zone defaults are saved normalised and the address detection answers', async () => {
  await page.goto(url('/system/configuration'));
  const form = page.getByRole('form', { name: 'Zone defaults' });
  await form.getByLabel(/Name servers/).fill(` NS1.${ZONE.toUpperCase()}. \n\nns2.example.net`);
  await form.getByLabel('Admin mailbox').fill(`hostmaster@${ZONE}`);
  await form.getByLabel(/Server IPv4 address/).fill('192.0.2.53');
  await form.getByRole('button', { name: 'Save defaults' }).click();
  await toast('Zone defaults saved.').waitFor();
  assert.equal(await form.getByLabel(/Name servers/).inputValue(), `ns1.${ZONE}\nns2.example.net`);

  // The sandbox has only loopback: the detection says so instead of guessing.
  await form.getByRole('button', { name: 'Detect address' }).click();
  await page.locator('.toast-warning', { hasText: /IPv4/ }).first().waitFor();
  assert.equal(await form.getByLabel(/Server IPv4 address/).inputValue(), '192.0.2.53');
  await screenshot(page, 'configuration');
});

test('a zone is created with the defaults and opens with its serial', async () => {
  await page.goto(url('/zones'));
  await page.getByRole('button', { name: 'Add zone' }).click();
  const form = dialog('Add zone');
  await form.getByLabel('Zone name').fill(`  ${ZONE.toUpperCase()} `);
  await form.getByLabel('Use the zone defaults').check();
  await form.getByLabel('Zone name').press('Enter');
  await waitForPath(page, `/zones/${ZONE}`);
  await toast(`Zone ${ZONE} created.`).waitFor();
  const serial = await page.getByTestId('zone-serial').filter({ hasText: /^\d+$/ }).textContent();
  await servedSerial(ZONE, serial);
  assert.deepEqual((await dig(ZONE, 'NS')).sort(), [`ns1.${ZONE}.`, 'ns2.example.net.']);
  assert.deepEqual(await dig(`ns1.${ZONE}`, 'A'), ['192.0.2.53'], 'the in-zone name server got its glue');

  await page.goto(url('/zones'));
  await page.getByPlaceholder('Search zones').fill(ZONE.slice(0, 10));
  await page.getByRole('link', { name: ZONE }).waitFor();
  await page.getByPlaceholder('Search zones').fill('no-such-zone-anywhere');
  await page.getByText('No zone matches').waitFor();
  await page.getByPlaceholder('Search zones').fill('');
  await screenshot(page, 'zones');
});

test('records are added, edited, deleted, restored and bulk-deleted, and named serves each state', async () => {
  await page.goto(url(`/zones/${ZONE}`));
  const cases = [
    { name: 'www', type: 'A', value: '192.0.2.10', query: [`www.${ZONE}`, 'A'], served: ['192.0.2.10'] },
    { name: '@', type: 'MX', priority: 10, value: `mail.${ZONE}`, query: [ZONE, 'MX'], served: [`10 mail.${ZONE}.`] },
    { name: 'long', type: 'TXT', value: LONG_TEXT, query: [`long.${ZONE}`, 'TXT'] },
    {
      name: '_sip._tcp',
      type: 'SRV',
      priority: 10,
      weight: 5,
      port: 5060,
      value: `sip.${ZONE}`,
      query: [`_sip._tcp.${ZONE}`, 'SRV'],
      served: [`10 5 5060 sip.${ZONE}.`],
    },
  ];
  for (const c of cases) {
    await page.getByRole('button', { name: 'Add record' }).click();
    await fillRecord(c);
    const serial = await changed(`Added ${c.type} record ${c.name}.`);
    await servedSerial(ZONE, serial);
    const answer = await dig(...c.query);
    if (c.type === 'TXT') assert.equal(joinTxt(answer.join(' ')), LONG_TEXT, 'the long text is served whole');
    else assert.deepEqual(answer, c.served, c.type);
    assert.equal(await page.getByTestId('zone-serial').textContent(), serial, 'the header shows the new serial');
  }
  await row('_sip._tcp').waitFor();

  await row('www').getByRole('button', { name: 'Edit' }).click();
  await fillRecord({ edit: true, value: '192.0.2.11' });
  await servedSerial(ZONE, await changed('Saved A record www.'));
  assert.deepEqual(await dig(`www.${ZONE}`, 'A'), ['192.0.2.11']);

  await row('MX').getByRole('button', { name: 'Delete' }).click();
  await dialog('Delete record').getByRole('button', { name: 'Delete' }).click();
  await servedSerial(ZONE, await changed('Deleted MX record @.'));
  assert.deepEqual(await dig(ZONE, 'MX'), []);

  await page.getByRole('tab', { name: 'Recently deleted' }).click();
  const trash = page.getByRole('table', { name: 'Recently deleted records' });
  await trash.getByRole('row').filter({ hasText: `mail.${ZONE}` }).getByRole('button', { name: 'Restore' }).click();
  await servedSerial(ZONE, await changed('Restored MX record @.'));
  assert.deepEqual(await dig(ZONE, 'MX'), [`10 mail.${ZONE}.`]);
  await page.getByText('Nothing was deleted recently.').waitFor();
  await screenshot(page, 'zone-trash');

  await page.getByRole('tab', { name: 'Records' }).click();
  await page.getByLabel('Select www A').check();
  await page.getByLabel('Select _sip._tcp SRV').check();
  await page.getByRole('button', { name: 'Delete selected (2)' }).click();
  await dialog('Delete records').getByRole('button', { name: 'Delete 2' }).click();
  await servedSerial(ZONE, await changed('Deleted 2 records.'));
  assert.deepEqual(await dig(`www.${ZONE}`, 'A'), []);
  assert.deepEqual(await dig(`_sip._tcp.${ZONE}`, 'SRV'), []);
  await row('long').waitFor();
  assert.equal(await row('www').count(), 0);

  // The filter works on name or value and on the type.
  await page.getByPlaceholder('Filter by name or value').fill('mail.');
  assert.equal(await page.getByRole('table', { name: 'Records' }).locator('tbody tr').count(), 1);
  await page.getByPlaceholder('Filter by name or value').fill('');
  await page.getByLabel('Record type').selectOption('TXT');
  assert.equal(await page.getByRole('table', { name: 'Records' }).locator('tbody tr').count(), 1);
  await page.getByLabel('Record type').selectOption('');
  await screenshot(page, 'zone-records');
});

test('a record the service refuses shows its detail in the form and changes nothing', async () => {
  const before = await page.getByTestId('zone-serial').textContent();
  await page.getByRole('button', { name: 'Add record' }).click();
  await fillRecord({ name: 'bad', type: 'A', value: '192.0.2.300' });
  const form = dialog('Add record');
  await form.getByRole('alert').filter({ hasText: 'invalid record' }).waitFor();
  assert.equal(await form.getByLabel('Value').inputValue(), '192.0.2.300');
  await page.keyboard.press('Escape');
  await form.waitFor({ state: 'detached' });
  assert.equal(await page.getByTestId('zone-serial').textContent(), before);
});

test('zone settings are saved with a new serial and the raw file shows them', async () => {
  await page.getByRole('tab', { name: 'Zone settings' }).click();
  const form = page.getByRole('form', { name: 'Zone settings' });
  await form.getByLabel('Default TTL (seconds)').fill('-5');
  await form.getByRole('button', { name: 'Save settings' }).click();
  await form.getByText('Default TTL must be a non-negative number.').waitFor();
  await form.getByLabel('Default TTL (seconds)').fill('7200');
  await form.getByLabel('Admin mailbox').fill(`dns-admin@${ZONE}`);
  await form.getByRole('button', { name: 'Save settings' }).click();
  await servedSerial(ZONE, await changed('Zone settings saved.'));
  const [soa] = await dig(ZONE, 'SOA');
  assert.equal(soa.split(' ')[1], `dns-admin.${ZONE}.`);

  await page.getByRole('tab', { name: 'Raw' }).click();
  const raw = page.getByLabel('Zone file', { exact: true });
  await raw.filter({ hasText: '$TTL 7200' }).waitFor();
  assert.match(await raw.textContent(), /long\s/);
  await screenshot(page, 'zone-raw');
});

test('a zone of 5,000 records shows 100 rows a page and filters over all of them', async () => {
  const big = `big-${ZONE}`;
  const session = await token();
  const call = (method, path, body) =>
    fetch(url(path), {
      method,
      headers: { Authorization: `Bearer ${session}`, 'Content-Type': 'application/json' },
      body: body && JSON.stringify(body),
    });
  const created = await call('POST', '/api/v1/zones', { name: big, nameserver: 'ns.example.net', admin_email: 'hostmaster@example.net' });
  assert.equal(created.status, 201, await created.text());
  for (let chunk = 0; chunk < 10; chunk++) {
    const records = Array.from({ length: 500 }, (_, i) => ({ name: `host${chunk * 500 + i}`, type: 'A', value: `10.${chunk}.${i >> 8}.${i & 255}`, ttl: 300 }));
    const added = await call('POST', '/api/v1/records/bulk', { zone_id: big, records });
    assert.equal(added.status, 201, await added.text());
  }
  try {
    await page.goto(url(`/zones/${big}`));
    const rows = page.getByRole('table', { name: 'Records' }).locator('tbody tr');
    // The 5,000 hosts plus the apex name server the file names.
    const footer = page.locator('.table-footer').getByText(/^\d+ records$/);
    await footer.waitFor();
    const total = Number.parseInt(await footer.textContent(), 10);
    assert.ok(total >= 5000 && total <= 5001, `${total} records`);
    const pages = Math.ceil(total / 100);
    await page.getByText(`Page 1 of ${pages}`).waitFor();
    assert.equal(await rows.count(), 100);
    await page.getByRole('button', { name: 'Next' }).click();
    await page.getByText(`Page 2 of ${pages}`).waitFor();
    assert.equal(await rows.count(), 100);
    await page.getByPlaceholder('Filter by name or value').fill('host4999');
    await page.getByText(`1 of ${total} records`).waitFor();
    assert.equal(await rows.count(), 1);
    await page.getByPlaceholder('Filter by name or value').fill('10.9.1.');
    await page.getByText(`244 of ${total} records`).waitFor();
    await page.getByText('Page 1 of 3').waitFor();
  } finally {
    assert.equal((await call('DELETE', `/api/v1/zones/${big}`)).status, 200);
  }
});

test('an API token is shown once, works, and stops working when revoked', async () => {
  await page.goto(url('/system/tokens'));
  await page.getByText('No API tokens.').waitFor();
  await page.getByLabel('Token name').fill('deploy script');
  await page.getByLabel('Token name').press('Enter');
  const key = await page.getByTestId('new-token').textContent();
  await page.getByText('Save this token now — it will not be shown again').waitFor();
  const withKey = () => fetch(url('/api/v1/zones'), { headers: { 'X-API-Key': key } }).then((r) => r.status);
  assert.equal(await withKey(), 200);

  await page.getByRole('button', { name: 'Done' }).click();
  await page.reload();
  await page.getByRole('table', { name: 'API tokens' }).getByText('deploy script').waitFor();
  assert.equal(await page.getByText(key).count(), 0, 'the key is never shown again');
  await screenshot(page, 'tokens');

  await page.getByRole('button', { name: 'Revoke' }).click();
  const ask = dialog('Revoke deploy script');
  assert.equal(await ask.locator('.confirm-message').textContent(), 'Revoke this token? Any scripts using it will stop working.');
  await ask.getByRole('button', { name: 'Revoke' }).click();
  await toast('Token deploy script revoked.').waitFor();
  await page.getByText('No API tokens.').waitFor();
  assert.equal(await withKey(), 401);
});

test('a webhook is added, tested against a receiver with its signature, and deleted', async () => {
  const receiver = await startReceiver();
  try {
    await page.goto(url('/system/webhooks'));
    const form = page.getByRole('form', { name: 'Add webhook' });
    await form.getByLabel('Name').fill('receiver');
    await form.getByLabel('URL').fill(receiver.url);
    await form.getByLabel(/Secret/).fill('hook-secret');
    await form.getByLabel('record.created').check();
    await form.getByRole('button', { name: 'Add webhook' }).click();
    await toast('Webhook receiver added.').waitFor();
    const hooks = page.getByRole('table', { name: 'Webhooks' });
    await hooks.getByText('record.created').waitFor();

    await hooks.getByRole('button', { name: 'Test' }).click();
    await toast('Test ping delivered to receiver.').waitFor();
    const ping = receiver.received.find((r) => JSON.parse(r.body).event === 'ping');
    assert.ok(ping, 'the receiver got the ping');
    const signature = createHmac('sha256', 'hook-secret').update(ping.body).digest('hex');
    assert.equal(ping.headers['x-webhook-signature'], `sha256=${signature}`);
    await screenshot(page, 'webhooks');

    await hooks.getByRole('button', { name: 'Delete' }).click();
    await dialog('Delete receiver').getByRole('button', { name: 'Delete' }).click();
    await toast('Webhook receiver deleted.').waitFor();
    await page.getByText('No webhooks yet.').waitFor();
  } finally {
    receiver.close();
  }
});

test('the BIND page reloads BIND, and the audit log lists what was done', async () => {
  await page.goto(url('/system/bind'));
  await page.getByTestId('bind-state').filter({ hasText: 'running' }).waitFor();
  await page.getByRole('button', { name: 'Reload' }).click();
  await toast('Reload signal sent to BIND.').waitFor();
  await page.getByRole('button', { name: 'Restart BIND' }).click();
  await dialog('Restart BIND').getByRole('button', { name: 'Restart BIND' }).click();
  await toast('BIND restarted.').waitFor();
  await page.getByTestId('bind-state').filter({ hasText: 'running' }).waitFor();
  await screenshot(page, 'bind');

  // The sandbox's service manager only logs the manager's restart, so the
  // overlay sees /health answer and reloads the page.
  const reloaded = page.waitForEvent('load');
  await page.getByRole('button', { name: 'Restart manager' }).click();
  await dialog('Restart manager').getByRole('button', { name: 'Restart manager' }).click();
  await page.getByText('Reconnecting to manager…').waitFor();
  await reloaded;
  await page.getByTestId('bind-state').waitFor();
  assert.equal(await page.getByText('Reconnecting to manager…').count(), 0);

  await page.goto(url('/system/audit'));
  const log = page.getByRole('table', { name: 'Audit log' });
  for (const action of ['LOGIN', 'CREATE_ZONE', 'BULK_DELETE_RECORDS', 'RESTORE_RECORD', 'TOKEN_REVOKE', 'RELOAD_BIND', 'RESTART_BIND', 'RESTART_MANAGER']) {
    await log.getByText(action, { exact: true }).first().waitFor();
  }
  await screenshot(page, 'audit');

  // Every zone page so far read the zone file; none of that was an export.
  // The download button is, once per click.
  assert.equal(await log.getByText('EXPORT_ZONE', { exact: true }).count(), 0, 'viewing a zone writes no audit entry');
  await page.goto(url(`/zones/${ZONE}?tab=raw`));
  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: 'Download' }).click();
  assert.equal((await download).suggestedFilename(), `${ZONE}.zone`);
  await page.goto(url('/system/audit'));
  await log.getByText('EXPORT_ZONE', { exact: true }).waitFor();
  assert.equal(await log.getByText('EXPORT_ZONE', { exact: true }).count(), 1);
});

test('the password change checks the current password, then signs out for the new one', async () => {
  await page.goto(url('/system/settings'));
  await page.getByText('No readable certificate').waitFor();
  const cert = page.getByRole('form', { name: 'Generate certificate' });
  await cert.getByLabel('Common name').fill('dns.views.test');
  await cert.getByRole('button', { name: /Generate/ }).click();
  await toast('Certificate generated successfully').waitFor();
  await page.getByTestId('certificate').getByText('dns.views.test').first().waitFor();
  await screenshot(page, 'settings');

  const form = page.getByRole('form', { name: 'Change password' });
  const next = 'second-password-2';
  const cases = [
    ['wrong-password', next, next, 'incorrect current password'],
    [password, 'short', 'short', 'The new password needs 8 characters or more.'],
    [password, next, `${next}x`, 'The two new passwords differ.'],
  ];
  for (const [current, fresh, confirm, shown] of cases) {
    await form.getByLabel('Current password').fill(current);
    await form.getByLabel('New password', { exact: true }).fill(fresh);
    await form.getByLabel('Confirm new password').fill(confirm);
    await form.getByRole('button', { name: 'Change password' }).click();
    await form.getByRole('alert').filter({ hasText: shown }).waitFor();
  }
  await form.getByLabel('Current password').fill(password);
  await form.getByLabel('New password', { exact: true }).fill(next);
  await form.getByLabel('Confirm new password').fill(next);
  await form.getByRole('button', { name: 'Change password' }).click();
  await waitForPath(page, '/login');
  await page.getByText('Password changed. Sign in with the new password.').first().waitFor();
  assert.equal(await token(), null);

  await signIn(password);
  await page.getByRole('alert').filter({ hasText: 'Incorrect username or password.' }).waitFor();
  password = next;
  await signIn(password);
  await page.getByRole('heading', { level: 1, name: 'Dashboard' }).waitFor();
});

test('background reads stay far below the API rate limit', async () => {
  // A minute on the busiest views, with the page's clock run forward.
  const reads = {};
  for (const path of ['/system/security', `/zones/${ZONE}`]) {
    const session = await token();
    const watcher = await openBrowser();
    try {
      await watcher.page.clock.install();
      await watcher.page.goto(url('/login'));
      await watcher.page.evaluate((t) => window.localStorage.setItem('quorv_token', t), session);
      await watcher.page.goto(url(path));
      await watcher.page.locator('h1').first().waitFor();
      await watcher.page.waitForLoadState('networkidle');
      let count = 0;
      watcher.page.on('request', (request) => {
        if (new URL(request.url()).pathname.startsWith('/api/')) count += 1;
      });
      // Step by step, so each timer's read finishes before the next is due.
      for (let second = 0; second < 60; second += 5) {
        await watcher.page.clock.runFor(5_000);
        await watcher.page.waitForLoadState('networkidle');
      }
      reads[path] = count;
    } finally {
      await watcher.close();
    }
  }
  console.log(`API reads per idle minute: ${JSON.stringify(reads)}`);
  for (const [path, count] of Object.entries(reads)) assert.ok(count <= 10, `${path}: ${count} reads in a minute`);
});

test('a 390-pixel screen keeps every view within its width, with the navigation in a drawer', async () => {
  await page.setViewportSize({ width: 390, height: 844 });
  const views = ['/zones', `/zones/${ZONE}`, '/records', '/system/bind', '/system/configuration', '/system/security', '/system/tokens', '/system/webhooks', '/system/audit', '/system/settings'];
  const nav = page.getByRole('navigation', { name: 'Sections' });
  for (const path of views) {
    await page.goto(url(path));
    await page.locator('h1').first().waitFor();
    await page.waitForLoadState('networkidle');
    const widths = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, view: window.innerWidth }));
    assert.ok(widths.scroll <= widths.view, `${path}: content ${widths.scroll}px in ${widths.view}px`);
    assert.equal(await nav.isVisible(), false, `${path}: the navigation waits in its drawer`);
    await screenshot(page, `phone${path.replaceAll('/', '-')}`);
  }
  await page.getByRole('button', { name: 'Menu', exact: true }).click();
  await nav.getByRole('link', { name: 'Webhooks' }).click();
  await waitForPath(page, '/system/webhooks');
  // The drawer closes once the new route has rendered, a moment after the URL changes.
  await nav.waitFor({ state: 'hidden' });
  assert.equal(await nav.isVisible(), false, 'choosing a section closes the drawer');

  await page.goto(url(`/zones/${ZONE}`));
  await page.getByRole('button', { name: 'Add record' }).click();
  await dialog('Add record').waitFor();
  const width = await page.evaluate(() => document.querySelector('dialog').getBoundingClientRect().right);
  assert.ok(width <= 390, `the dialog fits: right edge at ${width}px`);
  await page.keyboard.press('Escape');
  await page.setViewportSize({ width: 1280, height: 800 });
});

test('the theme follows the system setting', async () => {
  await page.goto(url('/zones'));
  await page.getByRole('heading', { level: 1, name: 'Zones' }).waitFor();
  const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  const cases = [
    ['dark', 'rgb(15, 20, 27)'],
    ['light', 'rgb(245, 247, 250)'],
  ];
  for (const [colorScheme, color] of cases) {
    await page.emulateMedia({ colorScheme });
    assert.equal(await background(), color, colorScheme);
    if (colorScheme === 'dark') await screenshot(page, 'zones-dark');
  }
});

test('deleting the zone asks first, and named stops serving it', async () => {
  await page.goto(url(`/zones/${ZONE}?tab=settings`));
  await page.getByRole('button', { name: 'Delete zone' }).click();
  const ask = dialog('Delete zone');
  await ask.getByRole('button', { name: 'Cancel' }).click();
  await ask.waitFor({ state: 'detached' });
  assert.equal(new URL(page.url()).pathname, `/zones/${ZONE}`);

  await page.getByRole('button', { name: 'Delete zone' }).click();
  await ask.getByRole('button', { name: 'Delete zone' }).click();
  await waitForPath(page, '/zones');
  await toast(`Zone ${ZONE} deleted.`).waitFor();
  await page.getByPlaceholder('Search zones').fill(ZONE);
  await page.getByText(`No zone matches “${ZONE}”.`).waitFor();
  for (let i = 0; i < 200 && (await dig(ZONE, 'SOA')).length > 0; i++) await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(await dig(ZONE, 'SOA'), []);
});

test('an exhausted rate limit shows its message; a rejected token signs the browser out', async () => {
  // Back to the default limit, which refills one request a second.
  await page.goto(url('/system/security'));
  const form = page.getByRole('form', { name: 'Security settings' });
  await form.getByLabel('API requests per minute').fill('60');
  await form.getByRole('button', { name: 'Save security settings' }).click();
  await page.locator('.toast', { hasText: /settings saved/i }).first().waitFor();

  // A second browser spends the bucket while this page stays signed in.
  const other = BASE_URL.replace('127.0.0.1', '127.0.0.2');
  const session = await token();
  const second = await openBrowser();
  try {
    const p = second.page;
    await p.goto(`${other}/login`);
    await p.evaluate((t) => window.localStorage.setItem('quorv_token', t), session);
    await p.goto(`${other}/system/audit`);
    await p.getByRole('table', { name: 'Audit log' }).waitFor();
    // Spend the bucket, then let the view read at once. The bucket refills
    // a request a second: on a slow run the view's read can find it
    // refilled, so spend it again until the view's read is the one refused.
    const alert = p.getByRole('alert').filter({ hasText: 'Too many requests — wait a minute' });
    for (let attempt = 0; attempt < 5 && !(await alert.isVisible()); attempt++) {
      const limited = await p.evaluate(async (t) => {
        for (let i = 0; i < 500; i++) {
          const answer = await fetch('/api/v1/security/my-ip', { headers: { Authorization: `Bearer ${t}` } });
          if (answer.status === 429) {
            [...document.querySelectorAll('button')].find((b) => b.textContent === 'Refresh').click();
            return true;
          }
        }
        return false;
      }, session);
      assert.ok(limited, 'the limit was reached');
      await alert.waitFor({ timeout: 3000 }).catch(() => {});
    }
    await alert.waitFor();
    await screenshot(p, 'rate-limited');
  } finally {
    await second.close();
  }

  // Both pages reach the service from 127.0.0.1 (the kernel's source address
  // for any loopback destination), so they share one bucket: wait until it
  // has refilled enough that the next view's reads meet the token check,
  // not the limit.
  await page.waitForFunction(async (t) => {
    for (let i = 0; i < 3; i++) {
      const answer = await fetch('/api/v1/security/my-ip', { headers: { Authorization: `Bearer ${t}` } });
      if (answer.status === 429) return false;
    }
    return true;
  }, session, { polling: 1000, timeout: 20000 });
  await page.waitForTimeout(3000);
  await page.evaluate(() => window.localStorage.setItem('quorv_token', 'not.a.token'));
  await page.goto(url('/system/tokens'));
  await waitForPath(page, '/login');
  assert.equal(await token(), null);
});
