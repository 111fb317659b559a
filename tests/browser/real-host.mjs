// Helpers for browser tests against the real service on the sandbox host:
// dig against the sandbox's named, a loopback webhook receiver, screenshots.
import { execFile } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync } from 'node:fs';
import http from 'node:http';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Screenshots are test artefacts, kept out of the repository (build/ is ignored).
export const ARTIFACTS = resolve(process.env.BROWSER_ARTIFACTS ?? 'build/browser-artifacts');

export async function screenshot(page, name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTIFACTS, `${name}.png`), fullPage: true });
}

// What the sandbox's named answers, one line per answer.
export async function dig(name, type) {
  const { stdout } = await run('dig', ['@127.0.0.1', '+short', '+norecurse', '+time=2', '+tries=1', name, type]);
  return stdout.split('\n').filter((line) => line !== '');
}

// Waits until named serves the zone with `serial`: reloads finish on BIND's
// own schedule, so the answer is awaited, not timed.
export async function servedSerial(zone, serial) {
  for (let i = 0; i < 200; i++) {
    const [soa] = await dig(zone, 'SOA');
    if (soa?.split(' ')[2] === serial) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`named never served ${zone} with serial ${serial}`);
}

// An HTTP endpoint on loopback that records every request it gets.
export async function startReceiver() {
  const received = [];
  const server = http.createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      received.push({ path: request.url, headers: request.headers, body });
      response.writeHead(200).end('ok');
    });
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { url: `http://127.0.0.1:${server.address().port}/hook`, received, close: () => server.close() };
}

// TXT answers as dig prints them: quoted strings; joined they are the text.
export function joinTxt(line) {
  return [...line.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]).join('');
}
