// The installer on the sandbox host: every step real except the package
// manager (tests/shims/apt-get). The check host resolves only when the test
// lets the sandbox's named serve it.
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { lstat, readFile, readlink, rm, stat, symlink, writeFile } from 'node:fs/promises';
import { freshHost, run, SERVICE_DIR, startService } from './service.mjs';
import { apiClient, createServedZone, dig, MOUNT, uniqueZone, useLoopbackGlue, tidyZoneStorage } from './dns-helpers.mjs';
import {
  failNextPackageStep, readSetupLog, resetResolver, resolverFile, restoreSandboxBind, sandboxResolver, STATE,
} from './bind-helpers.mjs';

const CHECK_HOST = 'dns.google';
const CHECK_ZONE_FILE = `${STATE}/check-host.zone`;
const STEP_TITLES = [
  'Checking DNS resolution', 'Updating package list', 'Installing BIND9', 'Creating log directory',
  `Creating mount point: ${MOUNT}`, 'Writing named.conf (include structure)', 'Writing named.conf.options',
  'Writing named.conf.logging', 'Writing named.conf.default-zones', 'Writing named.conf.local',
  'Creating zones.conf at mount point', 'Setting file permissions', 'Checking BIND configuration',
  'Enabling BIND service', 'Starting BIND service', 'Verifying BIND is running',
];

let service;
let api;

before(async () => {
  await freshHost();
  await writeFile(`${SERVICE_DIR}/security.json`, '{"rate_limit_enabled": false}\n', { mode: 0o600 });
  const key = 'setup-test-key-0123456789abcdef';
  service = await startService({ env: { API_KEY: key } });
  api = apiClient(service, key);
});

afterEach(() => tidyZoneStorage(api));
after(async () => {
  await failNextPackageStep(false);
  await service?.stop();
  await resetResolver();
  await rm(CHECK_ZONE_FILE, { force: true });
  await restoreSandboxBind();
});

async function runInstaller(body = {}) {
  const started = await service.call('POST', '/setup/run', { json: body });
  assert.equal(started.status, 200, started.body);
  return readSetupLog(service.port);
}

test('a step that fails ends the run with __FAILED__ and the resolver file comes back', async (t) => {
  await t.test('regular resolver file', async () => {
    const log = await runInstaller();
    assert.equal(log.headers['content-type'], 'text/event-stream');
    assert.equal(log.headers['x-accel-buffering'], 'no');
    assert.deepEqual(log.lines.slice(0, 4), [
      '=== Quorvane DNS Manager - BIND Setup ===', 'Distro family: debian', 'BIND conf path: /etc/bind', `Mount point: ${MOUNT}`,
    ]);
    assert.match(log.lines[4], /^Started: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)$/);
    assert.ok(log.lines.includes(`  DNS resolution failed — cannot reach ${CHECK_HOST}.`), log.lines.join('\n'));
    assert.ok(log.lines.includes('  Temporarily replacing /etc/resolv.conf with public DNS (1.1.1.1, 8.8.8.8).'));
    assert.ok(log.lines.includes('✗ Checking DNS resolution: DNS still failing after switching to public resolvers — network unreachable?'));
    assert.ok(log.lines.includes('  Restored original /etc/resolv.conf.'));
    assert.deepEqual(log.lines.slice(-4), ['', '=== SETUP FAILED ===', '  Restored original /etc/resolv.conf.', '__FAILED__']);
    assert.ok((await lstat(resolverFile)).isFile());
    assert.equal(await readFile(resolverFile, 'utf8'), sandboxResolver);
    const status = await service.call('GET', '/setup/status');
    assert.equal(status.json.failed, true);
    assert.equal(status.json.installing, false);
  });

  await t.test('symbolic link', async () => {
    const target = `${STATE}/stub-resolv.conf`;
    await writeFile(target, sandboxResolver);
    await rm(resolverFile);
    await symlink(target, resolverFile);
    const log = await runInstaller();
    assert.ok(log.lines.includes(`  Restored original /etc/resolv.conf symlink (${target}).`), log.lines.join('\n'));
    assert.ok((await lstat(resolverFile)).isSymbolicLink());
    assert.equal(await readlink(resolverFile), target);
    assert.equal(log.lines.at(-1), '__FAILED__');
    await resetResolver();
  });
});

test('the sandbox serves the check host; a failing package manager fails its step', async () => {
  await writeFile(CHECK_ZONE_FILE, [
    '$TTL 300', `@ IN SOA ns1.${CHECK_HOST}. hostmaster.${CHECK_HOST}. 1 3600 600 86400 300`,
    `@ IN NS ns1.${CHECK_HOST}.`, 'ns1 IN A 127.0.0.1', '@ IN A 127.0.0.1', '',
  ].join('\n'), { mode: 0o644 });
  const zonesConf = await readFile(`${MOUNT}/zones.conf`, 'utf8');
  await writeFile(`${MOUNT}/zones.conf`, `${zonesConf}zone "${CHECK_HOST}" {\n    type master;\n    file "${CHECK_ZONE_FILE}";\n};\n`);
  assert.equal((await run('systemctl', ['reload', 'named'])).code, 0);
  assert.equal((await run('getent', ['ahosts', CHECK_HOST])).code, 0);

  await failNextPackageStep(true);
  const log = await runInstaller();
  await failNextPackageStep(false);
  assert.ok(log.lines.includes('  DNS resolution OK'));
  assert.ok(log.lines.includes('  E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1 (apt-get)'));
  assert.ok(log.lines.includes('✗ Updating package list: exit status 100'), log.lines.join('\n'));
  assert.deepEqual(log.lines.slice(-3), ['', '=== SETUP FAILED ===', '__FAILED__']);
});

test('a full run ends __DONE__, named loads what it wrote and serves a new zone', async () => {
  const started = await service.call('POST', '/setup/run', {
    json: { mount_point: MOUNT, generate_ssl: true, common_name: 'dns.sandbox.test' },
  });
  assert.equal(started.status, 200, started.body);
  assert.deepEqual(started.json, { message: 'installation started', mount_point: MOUNT });
  const again = await service.call('POST', '/setup/run', { json: { mount_point: MOUNT } });
  assert.equal(again.status, 409);
  assert.deepEqual(again.json, { error: 'installation already running', detail: '' });
  assert.match(await readFile(`${SERVICE_DIR}/config.env`, 'utf8'), /^MOUNT_POINT=\/data\/zones$/m);

  // Nobody follows the log: the run finishes, and makes the certificate, on its own.
  for (let i = 0; i < 1200 && (await service.call('GET', '/setup/status')).json.installing; i++) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const config = await readFile(`${SERVICE_DIR}/config.env`, 'utf8');
  assert.match(config, /^SSL_ENABLED=true$/m);
  assert.match(config, /^SSL_LISTEN_ADDR=:8085$/m);
  const cert = await stat(`${SERVICE_DIR}/certs/server.crt`);

  const log = await readSetupLog(service.port);
  const text = log.lines.join('\n');
  for (const title of STEP_TITLES) {
    const start = log.lines.indexOf(`▶ ${title}`);
    assert.ok(start >= 0 && log.lines.indexOf(`✓ ${title}`) > start, `${title}\n${text}`);
  }
  assert.match(text, /^ {2}bind9 is already the newest version/m);
  assert.deepEqual(log.lines.slice(-9), [
    '✓ Verifying BIND is running', '▶ Generating TLS certificate for dns.sandbox.test',
    '✓ Generating TLS certificate', '', '=== SETUP COMPLETE ===', 'BIND9 is installed and running.',
    `Mount point: ${MOUNT}`, 'You can now create DNS zones from the dashboard.', '__DONE__',
  ]);
  assert.match(await readFile(`${STATE}/apt-get.env`, 'utf8'), /DEBIAN_FRONTEND=noninteractive APT_LISTCHANGES_FRONTEND=none/);

  // What it wrote is what named now runs on.
  assert.match(await readFile('/etc/bind/named.conf', 'utf8'), /^include "\/etc\/bind\/named.conf.default-zones";$/m);
  assert.match(await readFile('/etc/bind/named.conf.local', 'utf8'), /include "\/data\/zones\/zones.conf";/);
  assert.match(await readFile('/etc/bind/named.conf.options', 'utf8'), /querylog yes;/);
  assert.equal((await run('named-checkconf', ['/etc/bind/named.conf'])).code, 0);
  assert.equal((await stat('/var/log/named')).isDirectory(), true);
  assert.deepEqual(await dig('localhost', 'A'), ['127.0.0.1']);

  const status = await service.call('GET', '/setup/status');
  assert.deepEqual(status.json, {
    bind_installed: true, bind_running: true, config_valid: true, mount_point_set: true,
    setup_done: true, installing: false, failed: false, mount_point: MOUNT,
  });

  // The certificate was made by the run itself, once: a later stream makes none.
  const replay = await readSetupLog(service.port);
  assert.deepEqual(replay.lines, log.lines);
  assert.equal((await stat(`${SERVICE_DIR}/certs/server.crt`)).mtimeMs, cert.mtimeMs);

  const zone = uniqueZone('installed');
  await useLoopbackGlue(api);
  await createServedZone(api, zone);
  assert.deepEqual(await dig(`ns1.${zone}`, 'A'), ['127.0.0.1']);
});

test('once set-up is complete a new run needs credentials', async () => {
  const created = await service.call('POST', '/setup/admin', { json: { username: 'dnsadmin', password: 'correct horse battery' } });
  assert.equal(created.status, 200, created.body);
  const open = await service.call('POST', '/setup/run', { json: {} });
  assert.equal(open.status, 401);
  assert.equal(open.json.code, 'AUTH_REQUIRED');
  const bad = await service.call('POST', '/setup/run', { json: { mount_point: 'relative/"path' }, apiKey: 'setup-test-key-0123456789abcdef' });
  assert.equal(bad.status, 400);
  assert.equal(bad.json.error, 'invalid mount point');
});
