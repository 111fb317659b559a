// RFC 2136 updates through BIND with the zone's TSIG keys, beside the
// service's own changes of the same zone: both are served, the API lists
// what UPDATE added, and BIND's configuration passes its check throughout.
import { test, before, beforeEach, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { connect } from 'node:net';
import { promisify } from 'node:util';
import { mkdtemp, writeFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  answersExactly, createServedZone, eventually, dig, recordsOf, soaSerial, startDnsService,
  tidyZoneStorage, uniqueZone, useLoopbackGlue,
} from './dns-helpers.mjs';
import { run } from './service.mjs';

let service;
let api;
let scratch;

before(async () => {
  ({ service, api } = await startDnsService());
  scratch = await mkdtemp(join(tmpdir(), 'nsupdate-'));
});
beforeEach(() => useLoopbackGlue(api));
afterEach(() => tidyZoneStorage(api));
after(async () => {
  await service?.stop();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

// nsupdate signed with the key; its exit code and what it printed.
async function nsupdate(key, zone, lines) {
  const script = join(scratch, `${key.key_name}.txt`);
  await writeFile(script, ['server 127.0.0.1 53', `zone ${zone}`, ...lines, 'send', ''].join('\n'));
  return run('nsupdate', ['-y', `${key.algorithm}:${key.key_name}:${key.secret}`, script]);
}

async function confPasses() {
  const checked = await run('named-checkconf', []);
  assert.equal(checked.code, 0, `named-checkconf: ${checked.stdout}${checked.stderr}`);
}

test('a key granted _acme-challenge TXT updates only that, beside the service\'s own changes', async () => {
  const zone = uniqueZone('dyn');
  await createServedZone(api, zone);
  const key = await api.expect(201, 'POST', `/api/v1/zones/${zone}/update-keys`, {
    name: `acme.${zone}`, grants: [{ name: '_acme-challenge', match: 'name', types: ['TXT'] }],
  });
  assert.equal(key.algorithm, 'hmac-sha256');
  assert.match(key.secret, /^[A-Za-z0-9+/]+=*$/);
  assert.deepEqual(key.grants, [{ name: `_acme-challenge.${zone}.`, match: 'name', types: ['TXT'] }]);
  await confPasses();
  const listed = await api.expect(200, 'GET', `/api/v1/zones/${zone}/update-keys`);
  assert.equal(listed.length, 1);
  assert.equal(listed[0].secret, undefined, 'the secret is shown once');

  const name = `_acme-challenge.${zone}.`;
  const added = await nsupdate(key, zone, [`update add ${name} 60 TXT "proof-1"`]);
  assert.equal(added.code, 0, added.stdout + added.stderr);
  await answersExactly(name, 'TXT', ['"proof-1"']);

  // nsupdate's own name check would stop an address under "_": BIND must judge.
  for (const line of [`update add ${name} 60 A 192.0.2.5`, `update add www.${zone}. 60 TXT "x"`]) {
    const refused = await nsupdate(key, zone, ['check-names no', line]);
    assert.notEqual(refused.code, 0, line);
    assert.match(refused.stdout + refused.stderr, /REFUSED/, line);
  }

  // The API sees the record UPDATE added.
  const seen = (await recordsOf(api, zone)).filter((r) => r.name === '_acme-challenge');
  assert.deepEqual(seen.map((r) => [r.type, r.value]), [['TXT', 'proof-1']]);

  // The service's own change in between: both are served, the serial moves on.
  const serial = await soaSerial(zone);
  const changed = await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'www', type: 'A', value: '192.0.2.7' });
  assert.equal(changed.warning, undefined, 'BIND took the change of the frozen zone');
  await answersExactly(`www.${zone}`, 'A', ['192.0.2.7']);
  await answersExactly(name, 'TXT', ['"proof-1"']);
  assert.ok(Number(await soaSerial(zone)) > Number(serial));
  await confPasses();

  // Updates work again once the change is done, and delete what they added.
  const second = await nsupdate(key, zone, [`update add ${name} 60 TXT "proof-2"`]);
  assert.equal(second.code, 0, second.stdout + second.stderr);
  await answersExactly(name, 'TXT', ['"proof-1"', '"proof-2"']);
  const removed = await nsupdate(key, zone, [`update delete ${name} TXT`]);
  assert.equal(removed.code, 0, removed.stdout + removed.stderr);
  await eventually(`${name} gone`, () => dig(name, 'TXT'), (answers) => answers.length === 0);
  assert.deepEqual(await dig(`www.${zone}`, 'A'), ['192.0.2.7']);

  // Deleted, the key is refused and the zone is static again with every update in its file.
  await nsupdate(key, zone, [`update add ${name} 60 TXT "kept"`]);
  await api.expect(200, 'DELETE', `/api/v1/zones/${zone}/update-keys/acme.${zone}`);
  await confPasses();
  const after = await nsupdate(key, zone, [`update add ${name} 60 TXT "late"`]);
  assert.notEqual(after.code, 0);
  const kept = (await recordsOf(api, zone)).filter((r) => r.name === '_acme-challenge').map((r) => r.value);
  assert.deepEqual(kept, ['kept']);
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'after', type: 'A', value: '192.0.2.8' });
  await answersExactly(`after.${zone}`, 'A', ['192.0.2.8']);
});

test('names that could break out of BIND\'s quoting are refused', async () => {
  const zone = uniqueZone('dynbad');
  await createServedZone(api, zone);
  const bodies = [
    { name: 'k"; };', grants: [{ name: '_acme-challenge', match: 'name', types: ['TXT'] }] },
    { name: 'k1', grants: [{ name: 'x"; grant', match: 'name' }] },
    { name: 'k1', grants: [{ name: '_acme-challenge', match: 'self' }] },
    { name: 'k1', grants: [{ name: 'www.example.org.', match: 'name' }] },
    { name: 'k1', grants: [{ name: '_acme-challenge', match: 'name', types: ['TXT;'] }] },
    { name: 'k1', grants: [] },
  ];
  for (const body of bodies) await api.expect(400, 'POST', `/api/v1/zones/${zone}/update-keys`, body);
  await confPasses();
});

test('a deleted zone\'s keys go with it: the same name made again takes no updates', async () => {
  const zone = uniqueZone('dyngone');
  await createServedZone(api, zone);
  const key = await api.expect(201, 'POST', `/api/v1/zones/${zone}/update-keys`, {
    name: `host.${zone}`, grants: [{ name: zone + '.', match: 'subdomain', types: ['A', 'AAAA'] }],
  });
  const added = await nsupdate(key, zone, [`update add pc1.${zone}. 60 A 192.0.2.11`]);
  assert.equal(added.code, 0, added.stdout + added.stderr);
  await api.expect(200, 'DELETE', `/api/v1/zones/${zone}`);
  await createServedZone(api, zone);
  assert.deepEqual(await api.expect(200, 'GET', `/api/v1/zones/${zone}/update-keys`), []);
  const refused = await nsupdate(key, zone, [`update add pc2.${zone}. 60 A 192.0.2.12`]);
  assert.notEqual(refused.code, 0);
  await confPasses();
});

// True once something accepts connections on the loopback port.
const listening = (port) => new Promise((resolve) => {
  const socket = connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
  socket.on('error', () => resolve(false));
});

// A program with a limit, so a stuck client fails the test instead of hanging it.
async function bounded(program, args) {
  try {
    const { stdout, stderr } = await promisify(execFile)(program, args, { timeout: 180_000 });
    return { code: 0, stdout, stderr };
  } catch (err) {
    return { code: err.code ?? -1, stdout: err.stdout ?? '', stderr: `${err.stderr ?? ''}${err.killed ? ' (killed at its limit)' : ''}` };
  }
}

// An ACME client's RFC 2136 mode end to end on this machine: lego proves
// control of a name in the zone to Debian's pebble, a test ACME server on
// loopback that checks the TXT record at the sandbox's named.
test('lego gets a certificate from pebble through a DNS-01 challenge sent by RFC 2136', async () => {
  const zone = uniqueZone('acme');
  await createServedZone(api, zone);
  const host = `host.${zone}`;
  const key = await api.expect(201, 'POST', `/api/v1/zones/${zone}/update-keys`, {
    name: `lego.${zone}`, grants: [{ name: `_acme-challenge.host`, match: 'name', types: ['TXT'] }],
  });
  const dir = await mkdtemp(join(scratch, 'acme-'));
  const [cert, privateKey] = [join(dir, 'pebble.pem'), join(dir, 'pebble.key')];
  const made = await run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
    '-keyout', privateKey, '-out', cert, '-days', '1', '-subj', '/CN=pebble', '-addext', 'subjectAltName=IP:127.0.0.1']);
  assert.equal(made.code, 0, made.stderr);
  const port = 14000 + Math.floor(Math.random() * 1000);
  await writeFile(join(dir, 'pebble.json'), JSON.stringify({
    pebble: {
      listenAddress: `127.0.0.1:${port}`, managementListenAddress: `127.0.0.1:${port + 1000}`,
      certificate: cert, privateKey, httpPort: 5002, tlsPort: 5001, ocspResponderURL: '',
      externalAccountBindingRequired: false,
    },
  }));
  const pebble = spawn('pebble', ['-config', join(dir, 'pebble.json'), '-dnsserver', '127.0.0.1:53'], {
    env: { ...process.env, PEBBLE_VA_NOSLEEP: '1', PEBBLE_WFE_NONCEREJECT: '0' }, stdio: 'ignore',
  });
  try {
    await eventually('pebble listens', () => listening(port), (up) => up);
    const lego = await bounded('env', [
      `LEGO_CA_CERTIFICATES=${cert}`, 'RFC2136_NAMESERVER=127.0.0.1:53', `RFC2136_TSIG_KEY=${key.key_name}`,
      `RFC2136_TSIG_SECRET=${key.secret}`, 'RFC2136_TSIG_ALGORITHM=hmac-sha256.',
      'lego', '--server', `https://127.0.0.1:${port}/dir`, '--accept-tos', '--email', `admin@${zone}`,
      '--domains', host, '--dns', 'rfc2136', '--dns.resolvers', '127.0.0.1:53', '--dns.disable-cp',
      '--path', join(dir, 'lego'), 'run',
    ]);
    assert.equal(lego.code, 0, lego.stdout + lego.stderr);
    const issued = await run('openssl', ['x509', '-noout', '-ext', 'subjectAltName', '-in', join(dir, 'lego', 'certificates', `${host}.crt`)]);
    assert.match(issued.stdout, new RegExp(`DNS:${host.replace(/\./g, '\\.')}`));
  } finally {
    pebble.kill('SIGTERM');
  }
  // lego removed its challenge record again.
  assert.deepEqual(await dig(`_acme-challenge.${host}`, 'TXT'), []);
  await confPasses();
});
