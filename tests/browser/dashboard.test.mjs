// The dashboard against a real service and the sandbox's real named: the
// counts it shows are the API's, and a query made with dig appears in the
// live panel. The service runs on its own port with its own config.env, so
// the admin account made here is not the shared browser service's.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { openBrowser } from './browser.mjs';

const execFileAsync = promisify(execFile);

// Screenshots are test artefacts, kept out of the repository.
function artifacts() {
  const dir = resolve(process.env.BROWSER_ARTIFACTS ?? 'build/browser-artifacts');
  mkdirSync(dir, { recursive: true });
  return dir;
}
const ADMIN = { username: 'dashadmin', password: 'dashboard password' };
const SERVICE_KEYS = ['CONFIG_FILE', 'LOG_FORMAT', 'LISTEN_ADDR', 'API_KEY', 'JWT_SECRET', 'ADMIN_USER', 'ADMIN_HASH',
  'BIND_CONF_PATH', 'BIND_SERVICE', 'MOUNT_POINT', 'SETUP_COMPLETE', 'SSL_ENABLED', 'SSL_LISTEN_ADDR'];
const zone = `dash-${process.pid}.example`;

let service;
let base;
let token;
let configDir;

async function freePort() {
  const server = net.createServer().listen(0, '127.0.0.1');
  await new Promise((resolve) => server.once('listening', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

async function call(method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : undefined;
}

before(async () => {
  const bin = process.env.QUORVANE_BIN;
  if (!bin || !process.env.QUORVANE_SANDBOX) throw new Error('run through tests/sandbox/run with QUORVANE_BIN set');
  configDir = mkdtempSync(join(tmpdir(), 'quorvane-dashboard-'));
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  // The sandbox's stand-ins (systemctl, journalctl) need its environment.
  const env = Object.fromEntries(Object.entries(process.env).filter(([k]) => !SERVICE_KEYS.includes(k)));
  service = spawn(bin, [], {
    env: {
      ...env,
      CONFIG_FILE: join(configDir, 'config.env'),
      LISTEN_ADDR: `:${port}`,
      JWT_SECRET: randomBytes(32).toString('hex'),
    },
    stdio: 'ignore',
  });
  for (let i = 0; i < 200; i++) {
    if (await fetch(`${base}/health`).then(() => true, () => false)) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await call('POST', '/setup/admin', ADMIN);
  token = (await call('POST', '/auth/login', ADMIN)).token;
  // An in-zone name server needs an address, which this zone does not hold.
  await call('POST', '/api/v1/zones', { name: zone, nameserver: 'ns1.example.net', admin_email: `hostmaster@${zone}` });
  await call('POST', '/api/v1/records', { zone_id: zone, name: 'www', type: 'A', value: '192.0.2.80' });
});

after(async () => {
  if (token) await call('DELETE', `/api/v1/zones/${zone}`).catch(() => {});
  service?.kill('SIGTERM');
  if (configDir) rmSync(configDir, { recursive: true, force: true });
});

test('the dashboard shows the counts and a live query appears after a dig', async () => {
  const browser = await openBrowser();
  try {
    const { page, problems } = browser;
    await page.goto(`${base}/login`);
    await page.evaluate((t) => window.localStorage.setItem('quorv_token', t), token);
    await page.goto(`${base}/dashboard`);
    await page.getByRole('heading', { level: 1, name: 'Dashboard' }).waitFor();

    const zones = await call('GET', '/api/v1/zones?limit=500');
    await page.getByTestId('zone-count').filter({ hasText: String(zones.meta.total) }).waitFor();
    await page.getByTestId('bind-state').filter({ hasText: 'Running' }).waitFor();

    const types = await call('GET', '/api/v1/analytics/types');
    const typeRows = page.locator('.ranked-bars li');
    await typeRows.first().waitFor();
    const shown = await typeRows.evaluateAll((rows) =>
      rows.map((row) => [row.querySelector('.ranked-label').textContent, Number(row.querySelector('.ranked-value').textContent)]));
    assert.deepEqual(shown, types.map((t) => [t.type, t.count]));

    // The chart's values are readable without hovering: 24 rows in its table.
    const volume = await call('GET', '/api/v1/analytics/queries?range=24h&buckets=24');
    await page.getByTestId('query-total').filter({ hasText: String(volume.total) }).waitFor();
    await page.getByText('Values').first().click();
    const counts = await page.locator('.chart-values tbody tr td.num').allTextContents();
    assert.deepEqual(counts.map(Number), volume.buckets.map((b) => b.count));

    // The stream is read with the bearer header, never a token in the URL.
    const streamRequest = page.waitForRequest((r) => r.url().includes('/api/v1/analytics/tail'));
    await page.reload();
    const request = await streamRequest;
    assert.equal(new URL(request.url()).search, '');
    assert.equal((await request.allHeaders()).authorization, `Bearer ${token}`);

    const name = `www.${zone}`;
    const row = page.getByTestId('live-query').filter({ hasText: name }).first();
    // tail starts at the log's end once it runs: ask until a query shows.
    for (let i = 0; i < 100 && !(await row.isVisible()); i++) {
      await execFileAsync('dig', ['@127.0.0.1', '+short', '+time=2', '+tries=1', name, 'A']);
      await page.waitForTimeout(200);
    }
    await row.waitFor();
    assert.match(await row.textContent(), /127\.0\.0\.1/);
    assert.ok((await page.getByTestId('live-query').count()) <= 30);
    await page.screenshot({ path: join(artifacts(), 'dashboard.png'), fullPage: true });

    // A phone screen keeps the dashboard within its width.
    await page.setViewportSize({ width: 390, height: 844 });
    await row.waitFor();
    const widths = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, view: window.innerWidth }));
    assert.ok(widths.scroll <= widths.view, `content ${widths.scroll}px in ${widths.view}px`);
    await page.screenshot({ path: join(artifacts(), 'phone-dashboard.png'), fullPage: true });
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
  }
});
