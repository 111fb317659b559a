// Helpers for browser tests against the real service on the sandbox host:
// a service of a test's own, dig against the sandbox's named, a loopback
// webhook receiver, screenshots.
import { execFile, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';

const execFileAsync = promisify(execFile);

// Screenshots are test artefacts, kept out of the repository (build/ is ignored).
export const ARTIFACTS = resolve(process.env.BROWSER_ARTIFACTS ?? 'build/browser-artifacts');

export async function screenshot(page, name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTIFACTS, `${name}.png`), fullPage: true });
}

// Runs a program of the sandbox (systemctl stand-in, named-checkconf) and
// resolves with its exit code and output instead of throwing.
export async function run(program, args) {
  try {
    const { stdout, stderr } = await execFileAsync(program, args);
    return { code: 0, stdout, stderr };
  } catch (error) {
    if (typeof error.code !== 'number') throw error;
    return { code: error.code, stdout: error.stdout, stderr: error.stderr };
  }
}

// What the sandbox's named answers, one line per answer.
export async function dig(name, type) {
  const { stdout } = await execFileAsync('dig', ['@127.0.0.1', '+short', '+norecurse', '+time=2', '+tries=1', name, type]);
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

// Settings the runner's own environment must not pass to a service.
const SERVICE_KEYS = ['CONFIG_FILE', 'LOG_FORMAT', 'LISTEN_ADDR', 'API_KEY', 'JWT_SECRET', 'ADMIN_USER', 'ADMIN_HASH',
  'BIND_CONF_PATH', 'BIND_SERVICE', 'MOUNT_POINT', 'SETUP_COMPLETE', 'SSL_ENABLED', 'SSL_LISTEN_ADDR'];

async function freePort() {
  const server = net.createServer().listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// The service binary on a free loopback port with a config.env of its own,
// holding `settings`, so its admin account is its own; the rest of the
// service directory is the sandbox host's. call() sends JSON with the token
// signUp() got; stop() ends the service and removes its config.
export async function startService(settings = {}) {
  const bin = process.env.QUORVANE_BIN;
  if (!bin || !process.env.QUORVANE_SANDBOX) throw new Error('run through tests/sandbox/run with QUORVANE_BIN set');
  const configDir = mkdtempSync(join(tmpdir(), 'quorvane-browser-service-'));
  const configFile = join(configDir, 'config.env');
  writeFileSync(configFile, Object.entries(settings).map(([key, value]) => `${key}=${value}\n`).join(''), { mode: 0o600 });
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  // The sandbox's stand-ins (systemctl, journalctl, apt-get) need its environment.
  const env = Object.fromEntries(Object.entries(process.env).filter(([key]) => !SERVICE_KEYS.includes(key)));
  const child = spawn(bin, [], {
    env: { ...env, CONFIG_FILE: configFile, LISTEN_ADDR: `:${port}`, JWT_SECRET: randomBytes(32).toString('hex') },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  for (const stream of [child.stdout, child.stderr]) stream.setEncoding('utf8').on('data', (text) => (output += text));
  const exited = once(child, 'exit');
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      await exited;
    }
    rmSync(configDir, { recursive: true, force: true });
  };
  for (let i = 0; i < 200; i++) {
    if (child.exitCode !== null) break;
    if (await fetch(`${base}/health`).then(() => true, () => false)) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  if (!(await fetch(`${base}/health`).then((r) => r.ok, () => false))) {
    await stop();
    throw new Error(`the service did not come up:\n${output}`);
  }

  let token;
  const call = async (method, path, body) => {
    const response = await fetch(`${base}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : undefined;
  };
  return {
    base,
    configFile,
    call,
    output: () => output,
    stop,
    // Creates the admin account and signs it in; resolves with the token.
    async signUp(admin) {
      await call('POST', '/setup/admin', admin);
      token = (await call('POST', '/auth/login', admin)).token;
      return token;
    },
  };
}

// Resolves once probe() answers truthy, asking every 100 ms.
export async function eventually(what, probe, tries = 200) {
  for (let i = 0; i < tries; i++) {
    const value = await probe();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`never: ${what}`);
}
