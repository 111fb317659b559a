// axe-core over every view, in light and in dark mode, with the API answered
// in the browser so each view shows rows, tabs and dialogs. One page visits
// them all; a serious or critical violation anywhere fails the test.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';
import { openBrowser, url, waitForPath } from './browser.mjs';
import { loginToken, mockApi, populatedServer as populated } from './mock-api.mjs';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const ZONE = 'example.com';

const VIEWS = [
  ['/dashboard', 'Dashboard'],
  ['/zones', 'Zones'],
  [`/zones/${ZONE}`, ZONE],
  ...['dnssec', 'analytics', 'deleted', 'history', 'settings', 'raw'].map((tab) => [`/zones/${ZONE}?tab=${tab}`, ZONE]),
  ['/records', 'Records'],
  ['/import', 'Import'],
  ['/templates', 'Templates'],
  ['/tools/lookup', 'DNS lookup'],
  ['/system/bind', 'BIND service'],
  ['/system/bind-options', 'BIND options'],
  ['/system/configuration', 'Configuration'],
  ['/system/security', 'Security'],
  ['/system/audit', 'Audit log'],
  ['/system/tokens', 'API tokens'],
  ['/system/secondaries', 'Secondaries'],
  ['/system/webhooks', 'Webhooks'],
  ['/system/settings', 'Settings'],
];

// Serious and critical violations on the page as it stands, one line each.
async function violations(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE_SOURCE);
  const found = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.html.slice(0, 80)).join(', ')}`);
  });
  return found;
}

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

test('axe finds no serious or critical violation on any view, in light and dark mode', async () => {
  const { page } = browser;
  await mockApi(page, populated);
  const report = {};
  const check = async (name) => {
    const found = await violations(page);
    report[name] = found;
  };

  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme });
    await page.evaluate(() => window.localStorage.removeItem('quorv_token')).catch(() => {});
    await page.goto(url('/login'));
    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    await check(`${colorScheme} /login`);

    await page.evaluate((t) => window.localStorage.setItem('quorv_token', t), loginToken({ sub: 'admin' }));
    for (const [path, heading] of VIEWS) {
      await page.goto(url(path));
      await waitForPath(page, path.split('?')[0]);
      await page.getByRole('heading', { level: 1, name: heading, exact: true }).waitFor();
      await page.waitForLoadState('networkidle');
      assert.equal(await page.getByRole('main').count(), 1, `${path} shows its view inside the frame`);
      await page.locator('[role="status"]', { hasText: /^Loading/ }).waitFor({ state: 'detached' });
      await check(`${colorScheme} ${path}`);
    }

    // The open dialog and the open user menu are views of their own.
    await page.goto(url('/zones'));
    await page.getByRole('button', { name: 'Add zone' }).click();
    await page.getByRole('dialog', { name: 'Add zone' }).waitFor();
    await check(`${colorScheme} /zones, Add zone dialog`);
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'admin', exact: true }).click();
    await page.getByRole('menu').waitFor();
    await check(`${colorScheme} user menu`);
  }

  const counts = Object.fromEntries(Object.entries(report).map(([name, found]) => [name, found.length]));
  console.log(`axe serious/critical violations per view: ${JSON.stringify(counts)}`);
  const failures = Object.entries(report).filter(([, found]) => found.length > 0);
  assert.deepEqual(failures, []);
});

// The contrast of a CSS colour (composited over `behind` when translucent)
// against the opaque colour `behind`, as WCAG computes it.
function contrast(css, behind) {
  const channels = (text) => text.match(/[\d.]+/g).map(Number);
  const [br, bg, bb] = channels(behind);
  const [r, g, b, alpha = 1] = channels(css);
  const over = [r * alpha + br * (1 - alpha), g * alpha + bg * (1 - alpha), b * alpha + bb * (1 - alpha)];
  const luminance = ([red, green, blue]) => {
    const [lr, lg, lb] = [red, green, blue].map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
    return 0.2126 * lr + 0.7152 * lg + 0.0722 * lb;
  };
  const [hi, lo] = [luminance(over), luminance([br, bg, bb])].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// The focused element's ring colour and the opaque background behind it.
const ringAndBackground = (page) =>
  page.evaluate(() => {
    const focused = document.activeElement;
    let node = focused.parentElement;
    let background = 'rgb(255, 255, 255)';
    for (; node; node = node.parentElement) {
      const colour = getComputedStyle(node).backgroundColor;
      if (colour !== 'rgba(0, 0, 0, 0)' && !colour.startsWith('rgba')) {
        background = colour;
        break;
      }
    }
    const style = getComputedStyle(focused);
    return { ring: style.outlineStyle === 'none' ? null : style.outlineColor, background, what: focused.outerHTML.slice(0, 60) };
  });

test('keyboard: skip link, tab lists, dialogs and focus rings', async () => {
  const { page } = browser;
  await page.emulateMedia({ colorScheme: 'light' });
  await page.goto(url(`/zones/${ZONE}`));
  await page.getByRole('heading', { level: 1, name: ZONE }).waitFor();

  // The first Tab reaches the skip link; following it puts focus on the content.
  await page.keyboard.press('Tab');
  const skip = page.getByRole('link', { name: 'Skip to content' });
  assert.equal(await skip.evaluate((el) => el === document.activeElement), true, 'the skip link comes first');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'content');

  // Tabs: one tab stop, arrows wrap, Home and End, each move selects its panel.
  const tablist = page.getByRole('tablist', { name: 'Zone' });
  const selected = () => tablist.getByRole('tab', { selected: true }).textContent();
  const focusedTab = () => page.evaluate(() => document.activeElement?.textContent);
  await tablist.getByRole('tab', { name: 'Records' }).focus();
  const moves = [
    ['ArrowLeft', 'Raw'],
    ['ArrowRight', 'Records'],
    ['ArrowRight', 'DNSSEC'],
    ['End', 'Raw'],
    ['Home', 'Records'],
  ];
  for (const [key, tab] of moves) {
    await page.keyboard.press(key);
    await tablist.getByRole('tab', { name: tab, exact: true, selected: true }).waitFor();
    assert.equal(await selected(), tab, key);
    assert.equal(await focusedTab(), tab, `${key} moves focus too`);
    assert.deepEqual(
      await tablist.getByRole('tab').evaluateAll((tabs) => tabs.map((t) => t.tabIndex).filter((i) => i === 0).length),
      1,
      'only the selected tab is a tab stop',
    );
    const panel = page.getByRole('tabpanel');
    assert.equal(await panel.getAttribute('aria-labelledby'), await tablist.getByRole('tab', { selected: true }).getAttribute('id'));
  }

  // Dialogs: the first field has focus, closing gives it back to the opener.
  const opener = page.getByRole('button', { name: 'Add record' });
  await opener.focus();
  await page.keyboard.press('Enter');
  const form = page.getByRole('dialog', { name: 'Add record' });
  await form.waitFor();
  assert.equal(await form.getByLabel('Name', { exact: true }).evaluate((el) => el === document.activeElement), true, 'the first field has focus');
  await page.keyboard.press('Escape');
  await form.waitFor({ state: 'detached' });
  assert.equal(await opener.evaluate((el) => el === document.activeElement), true, 'focus is back on the opener');

  const remove = page.getByRole('row').filter({ hasText: '192.0.2.10' }).getByRole('button', { name: /Delete/ });
  await remove.focus();
  await page.keyboard.press('Enter');
  const ask = page.getByRole('dialog', { name: /Delete/ });
  await ask.waitFor();
  assert.equal(await ask.getByRole('button', { name: 'Cancel' }).evaluate((el) => el === document.activeElement), true, 'a question focuses the safe answer');
  await page.keyboard.press('Escape');
  await ask.waitFor({ state: 'detached' });
  assert.equal(await remove.evaluate((el) => el === document.activeElement), true, 'focus is back on the row button');

  // Focus rings stand out at 3:1 against what is behind them, in both themes.
  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme });
    for (const target of [opener, tablist.getByRole('tab', { selected: true }), page.getByRole('navigation', { name: 'Sections' }).getByRole('link', { name: 'Zones' })]) {
      await target.focus();
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Tab');
      const { ring, background, what } = await ringAndBackground(page);
      assert.ok(ring, `${colorScheme}: ${what} shows a focus ring`);
      const ratio = contrast(ring, background);
      assert.ok(ratio >= 3, `${colorScheme}: ring ${ring} on ${background} is ${ratio.toFixed(2)}:1 for ${what}`);
    }
  }
});
