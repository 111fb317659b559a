// Every button of the list views can be seen and pressed at 1280 pixels and
// on a phone: none is cut off by its table or the window, none lies under a
// toast or another cell, and a record's TTL stays readable. One page, the API
// answered in the browser, toasts on screen while the views are checked.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openBrowser, url } from './browser.mjs';
import { loginToken, mockApi, populatedServer } from './mock-api.mjs';

const VIEWS = ['Records', 'Webhooks', 'API tokens', 'Templates', 'Zones'];

// Problems of the buttons (and the TTL cells) in the main content, each
// brought to the middle of the window by scrolling the page only.
const problemsOnPage = (page) =>
  page.evaluate(async () => {
    const found = [];
    const label = (el) => `${el.tagName.toLowerCase()} "${(el.getAttribute('aria-label') ?? el.textContent).trim().slice(0, 40)}"`;
    const main = document.querySelector('main');
    // As the page first shows: clicks scroll tables sideways, which would hide a cut-off button.
    for (const el of main.querySelectorAll('*')) if (el.scrollLeft) el.scrollLeft = 0;
    // A cell's text may spill out of its box: what counts is where the text is.
    const boxOf = (el) => {
      if (el.tagName !== 'TD') return el.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(el);
      return range.getBoundingClientRect();
    };
    const targets = [...main.querySelectorAll('button, a.button, .records-table td.col-num')].filter((el) => el.getClientRects().length > 0);
    for (const el of targets) {
      const before = boxOf(el);
      window.scrollBy(0, before.top + before.height / 2 - window.innerHeight / 2);
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const box = boxOf(el);
      if (box.left < -0.5 || box.right > window.innerWidth + 0.5) found.push(`${label(el)} leaves the window`);
      for (let up = el.parentElement; up && up !== document.body; up = up.parentElement) {
        const style = getComputedStyle(up);
        if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
        const clip = up.getBoundingClientRect();
        if (box.left < clip.left - 0.5 || box.right > clip.right + 0.5) found.push(`${label(el)} is cut off by ${up.className}`);
      }
      for (const x of [box.left + box.width / 2, box.right - 2]) {
        const hit = document.elementFromPoint(x, box.top + box.height / 2);
        if (hit && !el.contains(hit)) {
          found.push(`${label(el)} lies under ${hit.tagName.toLowerCase()}.${hit.className}`);
          break;
        }
      }
    }
    return found;
  });

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

test('no button is cut off or covered at 1280 pixels or on a phone, with toasts showing', async () => {
  const { page } = browser;
  await mockApi(page, {
    ...populatedServer,
    'DELETE /api/v1/records/a1b2c3d4': { status: 500, body: { error: 'writing zone file: no space left on device' } },
  });
  await page.goto(url('/login'));
  await page.evaluate((t) => window.localStorage.setItem('quorv_token', t), loginToken({ sub: 'admin' }));
  const report = [];
  for (const [width, height] of [[1280, 800], [390, 844]]) {
    await page.setViewportSize({ width, height });
    await page.goto(url('/zones/example.com'));
    const table = page.getByRole('table', { name: 'Records' });
    await table.waitFor();
    // Two failed deletes leave two error toasts on screen.
    for (let i = 0; i < 2; i++) {
      await table.getByRole('row').filter({ hasText: '192.0.2.10' }).getByRole('button', { name: /^Delete/ }).click();
      await page.getByRole('dialog', { name: 'Delete record' }).getByRole('button', { name: 'Delete', exact: true }).click();
    }
    await page.locator('.toast-error').nth(1).waitFor();
    report.push(...(await problemsOnPage(page)).map((p) => `${width}px /zones/example.com: ${p}`));

    for (const view of VIEWS) {
      if (width < 720) await page.getByRole('button', { name: 'Menu', exact: true }).click();
      await page.getByRole('navigation', { name: 'Sections' }).getByRole('link', { name: view, exact: true }).click();
      await page.getByRole('heading', { level: 1, name: view, exact: true }).waitFor();
      await page.waitForLoadState('networkidle');
      await page.getByRole('navigation', { name: 'Sections' }).waitFor({ state: width < 720 ? 'hidden' : 'visible' });
      assert.ok(await page.locator('.toast').count() > 0, `${view}: the toasts are still there`);
      report.push(...(await problemsOnPage(page)).map((p) => `${width}px ${view}: ${p}`));
    }
  }
  assert.deepEqual(report, []);
});
