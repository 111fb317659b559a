// Fails unless a build output holds exactly the files the service embeds:
// the page, its icon, one script, one style sheet, two fonts, four logos.
// Usage: node scripts/check-dist.mjs <dir>
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';

const LOGOS = ['logos/logo-dark.png', 'logos/logo-light.png', 'logos/logo-mark.svg', 'logos/logo.svg'];

function listFiles(dir) {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => relative(dir, join(entry.parentPath ?? entry.path, entry.name)).split(sep).join('/'))
    .sort();
}

export function checkDist(dir) {
  const problems = [];
  const files = listFiles(dir);
  const expectOne = (label, match) => {
    const found = files.filter(match);
    if (found.length !== 1) problems.push(`expected one ${label}, found ${found.length}: ${found.join(', ') || 'none'}`);
    return found;
  };

  const [script] = expectOne('script bundle assets/*.js', (f) => /^assets\/[^/]+\.js$/.test(f));
  const [styles] = expectOne('style sheet assets/*.css', (f) => /^assets\/[^/]+\.css$/.test(f));
  const fonts = files.filter((f) => /^fonts\/[^/]+\.woff2$/.test(f));
  if (fonts.length !== 2) problems.push(`expected two fonts/*.woff2, found ${fonts.length}: ${fonts.join(', ') || 'none'}`);
  for (const name of ['index.html', 'favicon.svg', ...LOGOS]) {
    if (!files.includes(name)) problems.push(`missing ${name}`);
  }

  const allowed = new Set(['index.html', 'favicon.svg', ...LOGOS, ...fonts, script, styles]);
  for (const name of files) {
    if (!allowed.has(name)) problems.push(`unexpected file ${name}`);
  }

  if (script && styles && files.includes('index.html')) {
    const html = readFileSync(join(dir, 'index.html'), 'utf8');
    if (!html.includes('<title>Quorvane DNS Manager</title>')) problems.push('index.html lacks the title');
    for (const asset of [script, styles]) {
      if (!html.includes(`/${asset}`)) problems.push(`index.html does not load ${asset}`);
    }
    const css = readFileSync(join(dir, styles), 'utf8');
    for (const font of fonts) {
      if (!css.includes(`/${font}`)) problems.push(`${styles} does not use ${font}`);
    }
    if (/url\(\s*['"]?data:font/.test(css)) problems.push(`${styles} inlines a font`);
  }
  return problems;
}

const dir = process.argv[2];
if (!dir) {
  console.error('usage: node scripts/check-dist.mjs <dir>');
  process.exit(2);
}
let problems;
try {
  problems = checkDist(dir);
} catch (error) {
  problems = [`cannot read ${dir}: ${error.message}`];
}
if (problems.length > 0) {
  for (const problem of problems) console.error(`check-dist: ${problem}`);
  process.exit(1);
}
console.log(`check-dist: ${dir} holds exactly the expected files`);
