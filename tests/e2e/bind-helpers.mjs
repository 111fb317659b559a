// BIND integration tests: the installer's live log, the sandbox's BIND layout
// put back afterwards, and DNSSEC answers read with dig.
import { readFile, writeFile, rm } from 'node:fs/promises';
import http from 'node:http';
import { run } from './service.mjs';

export const STATE = `${process.env.QUORVANE_SANDBOX}/state`;

// Reads GET /setup/logs to its end: the data of every event, in order.
export function readSetupLog(port) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port, path: '/setup/logs', agent: false }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => {
        const events = text.split('\n\n').filter((frame) => frame !== '');
        resolve({
          headers: res.headers,
          lines: events.map((frame) => frame.split('\n').map((l) => l.replace(/^data: ?/, '')).join('\n')),
        });
      });
      res.on('error', reject);
    });
    req.on('error', reject);
  });
}

// The sandbox's own configuration and a freshly started named, as tests/sandbox/boot left them.
export async function restoreSandboxBind() {
  const restored = await run('bash', ['-c', 'source tests/sandbox/bind-layout.sh && writeBindLayout']);
  if (restored.code !== 0) throw new Error(`restoring the BIND layout: ${restored.stderr}`);
  const started = await run('systemctl', ['restart', 'named']);
  if (started.code !== 0) throw new Error(`restarting named: ${started.stderr}`);
}

export const resolverFile = '/etc/resolv.conf';
export const sandboxResolver = 'nameserver 127.0.0.1\n';

export async function resetResolver() {
  await rm(resolverFile, { force: true });
  await writeFile(resolverFile, sandboxResolver, { mode: 0o644 });
}

export async function failNextPackageStep(fail) {
  if (fail) await writeFile(`${STATE}/apt-get.fail`, '');
  else await rm(`${STATE}/apt-get.fail`, { force: true });
}

export const readText = (path) => readFile(path, 'utf8');
