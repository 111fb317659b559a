// Starts the real service binary inside the sandbox host and talks to it.
import { before, after } from 'node:test';
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import { randomBytes } from 'node:crypto';
import { statSync } from 'node:fs';
import { mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import { dirname } from 'node:path';
import { promisify } from 'node:util';
import { checkAnswer } from './openapi-check.mjs';

export const SERVICE_DIR = '/etc/quorvane-dns-manager';
export const DEFAULT_CONFIG = `${SERVICE_DIR}/config.env`;

const execFileAsync = promisify(execFile);

// A failed test must not leave its service behind: the test file would never end.
const live = new Set();
after(async () => {
  await Promise.all([...live].map((service) => service.stop('SIGKILL')));
});

// Test files share one host (its service directory, firewall and named), so
// they take turns whatever concurrency the runner chose.
const LOCK = `${process.env.QUORVANE_SANDBOX}/state/e2e.lock`;
let held = false;

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    return err.code === 'EPERM';
  }
}

async function takeHost() {
  requireSandbox();
  for (;;) {
    try {
      await mkdir(LOCK);
      held = true;
      await writeFile(`${LOCK}/pid`, String(process.pid));
      return;
    } catch (err) {
      if (err.code !== 'EEXIST') throw err;
    }
    const owner = Number(await readFile(`${LOCK}/pid`, 'utf8').catch(() => ''));
    if (owner && !alive(owner)) await rm(LOCK, { recursive: true, force: true });
    else await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

before(takeHost);
after(() => held && rm(LOCK, { recursive: true, force: true }));

// Settings the runner's own environment must not leak into the service.
const SERVICE_KEYS = [
  'CONFIG_FILE', 'LOG_FORMAT', 'LISTEN_ADDR', 'API_KEY', 'JWT_SECRET', 'ADMIN_USER',
  'ADMIN_HASH', 'BIND_CONF_PATH', 'BIND_SERVICE', 'MOUNT_POINT', 'SETUP_COMPLETE',
  'SSL_ENABLED', 'SSL_LISTEN_ADDR', 'CERT_PATH', 'KEY_PATH', 'BIND_KEY_DIR',
];

// The suite wipes the service directory: it must be the sandbox's private copy,
// which lives on the sandbox's own file system.
export function requireSandbox() {
  const root = process.env.QUORVANE_SANDBOX;
  const onSandbox = () => {
    try {
      const sandbox = statSync(root).dev;
      return sandbox !== statSync(dirname(root)).dev && statSync(SERVICE_DIR).dev === sandbox;
    } catch {
      return false;
    }
  };
  if (!root || !onSandbox()) {
    throw new Error('run this suite through tests/sandbox/run: it rewrites /etc/quorvane-dns-manager');
  }
}

function binary() {
  const bin = process.env.QUORVANE_BIN;
  if (!bin) throw new Error('QUORVANE_BIN must name the quorvane-dns-manager binary');
  return bin;
}

export function newSecret() {
  return randomBytes(32).toString('hex');
}

// Runs a program of the sandbox (systemctl stand-in, dig, iptables) and
// resolves with its exit code and output instead of throwing.
export async function run(program, args) {
  try {
    const { stdout, stderr } = await execFileAsync(program, args);
    return { code: 0, stdout, stderr };
  } catch (err) {
    if (typeof err.code !== 'number') throw err;
    return { code: err.code, stdout: err.stdout, stderr: err.stderr };
  }
}

export async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// Each test starts from an empty service directory and no firewall chain, as
// on a host where the service has never run.
export async function freshHost() {
  requireSandbox();
  for (const entry of await readdir(SERVICE_DIR)) {
    await rm(`${SERVICE_DIR}/${entry}`, { recursive: true, force: true });
  }
  for (const tool of ['iptables', 'ip6tables']) {
    const rules = (await run(tool, ['-S', 'INPUT'])).stdout.split('\n');
    for (const rule of rules.filter((r) => r.endsWith('-j QUORVANE-DNS'))) {
      await run(tool, ['-D', ...rule.replace(/^-A /, '').split(' ')]);
    }
    await run(tool, ['-F', 'QUORVANE-DNS']);
    await run(tool, ['-X', 'QUORVANE-DNS']);
  }
}

class Process {
  constructor(child, port) {
    this.child = child;
    this.port = port;
    this.stdout = '';
    this.stderr = '';
    child.stdout.setEncoding('utf8').on('data', (text) => { this.stdout += text; });
    child.stderr.setEncoding('utf8').on('data', (text) => { this.stderr += text; });
    live.add(this);
    this.closed = once(child, 'close').then(([code, signal]) => {
      live.delete(this);
      return { code, signal, stdout: this.stdout, stderr: this.stderr };
    });
  }

  get running() {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  // Waits until /health answers; a process that exits first fails the wait.
  async ready() {
    for (let attempt = 0; attempt < 600; attempt += 1) {
      if (!this.running) {
        const { code } = await this.closed;
        throw new Error(`service exited with ${code} before answering:\n${this.stdout}\n${this.stderr}`);
      }
      try {
        await request(this.port, 'GET', '/health');
        return this;
      } catch {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
    await this.stop('SIGKILL');
    throw new Error(`service never answered on port ${this.port}:\n${this.stdout}\n${this.stderr}`);
  }

  async stop(signal = 'SIGTERM') {
    if (this.running) this.child.kill(signal);
    return this.closed;
  }

  request(method, path, options) {
    return request(this.port, method, path, options);
  }

  call(method, path, options) {
    return callJSON(this.port, method, path, options);
  }
}

// Starts the binary on a port of its own. `secret: null` leaves JWT_SECRET out.
export async function launch({ env = {}, secret = newSecret() } = {}) {
  requireSandbox();
  const port = await freePort();
  const childEnv = { ...process.env };
  for (const key of SERVICE_KEYS) delete childEnv[key];
  Object.assign(childEnv, { LISTEN_ADDR: `:${port}` }, env);
  if (secret !== null) childEnv.JWT_SECRET = secret;
  const child = spawn(binary(), [], { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  return new Process(child, port);
}

export async function startService(options) {
  return (await launch(options)).ready();
}

// Runs body with a started service and makes sure the service is gone
// afterwards, however body ends; body may stop it itself to see the exit.
export async function withService(options, body) {
  const service = await startService(options);
  try {
    return await body(service);
  } finally {
    await service.stop('SIGKILL');
  }
}

// One HTTP exchange with the path sent exactly as given (fetch would resolve
// "/../" before sending it). `host` picks the loopback address to come from.
export function request(port, method, path, { headers = {}, body, host = '127.0.0.1' } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host, port, method, path, headers, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({
        status: res.statusCode,
        headers: res.headers,
        body: Buffer.concat(chunks).toString('utf8'),
      }));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(body);
  });
}

// One JSON exchange: `json` goes out as the body, `bearer` and `apiKey` as the
// two kinds of credential; `json` of the answer is its parsed body, if any.
export async function callJSON(port, method, path, { bearer, apiKey, json, host, headers = {} } = {}) {
  const sent = { ...headers };
  if (bearer !== undefined) sent.Authorization = `Bearer ${bearer}`;
  if (apiKey !== undefined) sent['X-API-Key'] = apiKey;
  let body;
  if (json !== undefined) {
    body = JSON.stringify(json);
    sent['Content-Type'] = 'application/json';
  }
  const answer = await request(port, method, path, { headers: sent, body, host });
  let parsed;
  try {
    parsed = JSON.parse(answer.body);
  } catch {
    return { ...answer, json: undefined };
  }
  const result = { ...answer, json: parsed };
  checkAnswer(method, path, result);
  return result;
}

export const ADMIN = Object.freeze({ username: 'dnsadmin', password: 'correct horse battery' });

// Creates the admin account of a fresh service and logs in as it; resolves
// with the login token.
export async function adminToken(service, admin = ADMIN) {
  const created = await service.call('POST', '/setup/admin', { json: admin });
  if (created.status !== 200) throw new Error(`admin set-up failed: ${created.status} ${created.body}`);
  const login = await service.call('POST', '/auth/login', { json: admin });
  if (login.status !== 200) throw new Error(`login failed: ${login.status} ${login.body}`);
  return login.json.token;
}
