// The set-up wizard on the sandbox host, from a fresh service to the first
// sign-in: the storage step checked by the service, this server's name and
// address kept as zone defaults, a failed run offering
// "Try again", the real installer's log followed live while a step is under
// way, the admin account. Only the package manager is a stand-in
// (tests/shims/apt-get); the zone storage does not exist yet, so the service
// does not count the host as set up.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { openBrowser, waitForPath } from './browser.mjs';
import { dig, eventually, run, screenshot, startService } from './real-host.mjs';

const STATE = `${process.env.QUORVANE_SANDBOX}/state`;
const HOLD = `${STATE}/apt-get.hold`;
const FAIL = `${STATE}/apt-get.fail`;
const BIND_DIR = '/etc/bind';
// The installer's first step resolves this name; the sandbox's named serves it.
const CHECK_HOST = 'dns.google';
const CHECK_ZONE_FILE = `${STATE}/wizard-check-host.zone`;
const MOUNT = `/data/wizard-${randomBytes(3).toString('hex')}`;
const ADMIN = { username: 'wizard', password: 'wizard password 1' };

let bindFiles;
let service;
let browser;

// The installer rewrites BIND's main files; they come back as they were.
function saveBindFiles() {
  return readdirSync(BIND_DIR).filter((name) => name.startsWith('named.conf'))
    .map((name) => [`${BIND_DIR}/${name}`, readFileSync(`${BIND_DIR}/${name}`)]);
}

async function serveCheckHost() {
  writeFileSync(CHECK_ZONE_FILE, [
    '$TTL 300', `@ IN SOA ns1.${CHECK_HOST}. hostmaster.${CHECK_HOST}. 1 3600 600 86400 300`,
    `@ IN NS ns1.${CHECK_HOST}.`, 'ns1 IN A 127.0.0.1', '@ IN A 127.0.0.1', '',
  ].join('\n'), { mode: 0o644 });
  const local = `${BIND_DIR}/named.conf.local`;
  writeFileSync(local, `${readFileSync(local, 'utf8')}\nzone "${CHECK_HOST}" {\n    type master;\n    file "${CHECK_ZONE_FILE}";\n};\n`);
  await run('systemctl', ['reload', 'named']);
  await eventually(`named serves ${CHECK_HOST}`, async () => (await dig(CHECK_HOST, 'A')).includes('127.0.0.1'));
}

before(async () => {
  bindFiles = saveBindFiles();
  await serveCheckHost();
  service = await startService({ MOUNT_POINT: MOUNT });
  browser = await openBrowser();
});

after(async () => {
  rmSync(HOLD, { force: true });
  rmSync(FAIL, { force: true });
  await browser?.close();
  await service?.stop();
  for (const [path, content] of bindFiles ?? []) writeFileSync(path, content);
  const restarted = await run('systemctl', ['restart', 'named']);
  rmSync(MOUNT, { recursive: true, force: true });
  rmSync(CHECK_ZONE_FILE, { force: true });
  assert.equal(restarted.code, 0, `named did not come back: ${restarted.stderr}`);
});

test('a fresh host goes from storage through a failed and a live installation to sign-in', async () => {
  const { page, problems } = browser;
  await page.goto(`${service.base}/dashboard`);
  await waitForPath(page, '/setup');
  const checklist = page.getByRole('list', { name: 'Set-up status' });
  await checklist.locator('[data-check="mount_point_set"][data-ok="false"]').waitFor();

  // Storage: the field starts with the host's mount point; the service checks a path.
  const storage = page.getByRole('form', { name: 'Storage' });
  const mountField = storage.getByLabel('Mount point');
  await page.waitForFunction((mount) => document.querySelector('form[aria-label="Storage"] input')?.value === mount, MOUNT);
  await mountField.fill('/etc/os-release');
  await storage.getByRole('button', { name: 'Validate' }).click();
  await storage.getByRole('status').filter({ hasText: '/etc/os-release is not a directory' }).waitFor();
  await mountField.fill(MOUNT);
  await storage.getByRole('button', { name: 'Validate' }).click();
  await storage.getByRole('status').filter({ hasText: 'Directory will be created during setup' }).waitFor();
  await storage.getByRole('button', { name: 'Next' }).click();

  // This server: its public name and address become the zone defaults, so
  // a first zone gets a name server with an address.
  const server = page.getByRole('form', { name: 'This server' });
  await server.getByLabel('Public host name').fill('ns1 wizard');
  await server.getByRole('button', { name: 'Next' }).click();
  await server.getByRole('alert').getByText(/Public host name: enter a host name/).waitFor();
  await server.getByLabel('Public host name').fill('ns1.wizard.test');
  await server.getByLabel('Public IPv4 address').fill('203.0.113.53');
  await server.getByRole('button', { name: 'Next' }).click();

  // HTTPS stays off; the package manager refuses, so the run fails.
  writeFileSync(FAIL, '');
  const https = page.getByRole('region', { name: 'HTTPS' });
  assert.equal(await https.getByRole('checkbox').isChecked(), false);
  await https.getByRole('button', { name: 'Install BIND' }).click();
  const install = page.getByRole('region', { name: 'Installation' });
  const log = page.getByTestId('install-log');
  const tryAgain = install.getByRole('button', { name: 'Try again' });
  await tryAgain.waitFor();
  assert.match(await log.innerText(), /E: Could not get lock \/var\/lib\/dpkg\/lock-frontend[^\n]*\n✗ Updating package list: exit status 100/);
  assert.match(await log.innerText(), /=== SETUP FAILED ===/);
  await screenshot(page, 'setup-failed');

  // Held in its second step, the new run's log shows its first lines and the step under way.
  rmSync(FAIL);
  writeFileSync(HOLD, '');
  await tryAgain.click();
  const current = install.locator('.install-current');
  await current.filter({ hasText: 'Updating package list' }).waitFor();
  assert.match(await log.innerText(), /▶ Checking DNS resolution\n\s+DNS resolution OK\n✓ Checking DNS resolution\n▶ Updating package list$/);
  assert.equal(await install.getByText('Installation complete.').count(), 0);
  assert.equal(await tryAgain.count(), 0);
  await screenshot(page, 'setup-installing');

  // The wizard moves on to the admin step soon after the run ends, so what
  // the log showed is recorded every frame and read afterwards.
  await page.evaluate(() => {
    const record = () => {
      const pre = document.querySelector('[data-testid="install-log"]');
      if (pre) {
        const lines = [...pre.children].filter((child) => child.textContent !== '');
        const box = pre.getBoundingClientRect();
        const last = lines.at(-1)?.getBoundingClientRect();
        window.shownLog = {
          text: pre.innerText, overflows: pre.scrollHeight > pre.clientHeight,
          lastLineShown: last !== undefined && last.top >= box.top && last.bottom <= box.bottom,
          current: document.querySelector('.install-current')?.textContent ?? null,
          complete: document.body.innerText.includes('Installation complete.'),
        };
      }
      requestAnimationFrame(record);
    };
    record();
  });
  rmSync(HOLD);
  const admin = page.getByRole('form', { name: 'Create the admin account' });
  await admin.waitFor();
  const shown = await page.evaluate(() => window.shownLog);
  assert.equal(shown.complete, true);
  assert.match(shown.text, /▶ Installing BIND9\n\s+bind9 is already the newest version[^\n]*\n/);
  assert.match(shown.text, /✓ Verifying BIND is running\n\s*\n=== SETUP COMPLETE ===\nBIND9 is installed and running\.\n/);
  assert.doesNotMatch(shown.text, /__DONE__/);
  assert.equal(shown.current, null, 'no step is shown in progress once the run is over');
  // The log follows its newest line.
  assert.equal(shown.overflows, true, 'the log is longer than its box');
  assert.equal(shown.lastLineShown, true, 'the newest line is in view');
  await checklist.locator('[data-check="mount_point_set"][data-ok="true"]').waitFor();
  assert.match(readFileSync(service.configFile, 'utf8'), new RegExp(`^MOUNT_POINT=${MOUNT}$`, 'm'));
  assert.match(readFileSync(`${BIND_DIR}/named.conf.local`, 'utf8'), new RegExp(`include "${MOUNT}/zones.conf";`));
  assert.deepEqual(JSON.parse(readFileSync(`${MOUNT}/zone-defaults.json`, 'utf8')),
    { nameservers: ['ns1.wizard.test'], admin_email: '', server_ip: '203.0.113.53' });

  // The admin account, then the hand-over to sign-in.
  await admin.getByLabel('Username').fill(ADMIN.username);
  await admin.getByLabel('Password', { exact: true }).fill(ADMIN.password);
  await admin.getByLabel('Confirm password').fill(ADMIN.password);
  await admin.getByRole('button', { name: 'Create admin account' }).click();
  await waitForPath(page, '/login');
  await page.getByLabel('Username').fill(ADMIN.username);
  await page.getByLabel('Password').fill(ADMIN.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('heading', { level: 1, name: 'Dashboard' }).waitFor();
  assert.equal(new URL(page.url()).pathname, '/dashboard');
  assert.deepEqual(problems, []);
});
