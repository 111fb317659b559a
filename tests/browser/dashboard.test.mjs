// The dashboard against a real service and the sandbox's real named: the
// counts it shows are the API's, and a query made with dig appears in the
// live panel. The service runs on its own port with its own config.env, so
// the admin account made here is not the shared browser service's.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { openBrowser } from './browser.mjs';
import { screenshot, startService } from './real-host.mjs';

const execFileAsync = promisify(execFile);

const ADMIN = { username: 'dashadmin', password: 'dashboard password' };
const zone = `dash-${process.pid}.example`;

let service;
let base;
let token;
let call;

before(async () => {
  service = await startService();
  ({ base, call } = service);
  token = await service.signUp(ADMIN);
  // An in-zone name server needs an address, which this zone does not hold.
  await call('POST', '/api/v1/zones', { name: zone, nameserver: 'ns1.example.net', admin_email: `hostmaster@${zone}` });
  await call('POST', '/api/v1/records', { zone_id: zone, name: 'www', type: 'A', value: '192.0.2.80' });
});

after(async () => {
  if (token) await call('DELETE', `/api/v1/zones/${zone}`).catch(() => {});
  await service?.stop();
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
    await screenshot(page, 'dashboard');

    // The sandbox cannot reach the root servers: named's priming attempts
    // are hidden until asked for.
    const events = page.getByTestId('journal-event');
    const priming = events.filter({ hasText: /resolving '\.\/|resolver priming query/ });
    await page.getByText(/Routine messages .* are hidden/).waitFor();
    await events.or(page.getByText('besides routine ones')).first().waitFor();
    assert.equal(await priming.count(), 0, 'no routine noise by default');
    const asked = page.waitForRequest((r) => r.url().includes('/api/v1/system/events') && new URL(r.url()).searchParams.get('all') === 'true');
    await page.getByLabel('Show routine messages').check();
    await asked;
    await page.getByText(/Routine messages .* are hidden/).waitFor({ state: 'detached' });
    await page.getByLabel('Show routine messages').uncheck();
    await page.getByText(/Routine messages .* are hidden/).waitFor();
    assert.equal(await priming.count(), 0);

    // A phone screen keeps the dashboard within its width.
    await page.setViewportSize({ width: 390, height: 844 });
    await row.waitFor();
    const widths = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, view: window.innerWidth }));
    assert.ok(widths.scroll <= widths.view, `content ${widths.scroll}px in ${widths.view}px`);
    await screenshot(page, 'phone-dashboard');
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
  }
});
