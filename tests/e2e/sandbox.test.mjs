// The sandbox host itself: a real named on loopback, the systemctl and
// journalctl stand-ins, and a network that ends at loopback.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile, rm } from 'node:fs/promises';
import { requireSandbox, run } from './service.mjs';

const ZONES_CONF = '/data/zones/zones.conf';
let pristineZones;

before(async () => {
  requireSandbox();
  pristineZones = await readFile(ZONES_CONF, 'utf8');
});

after(async () => {
  await writeFile(ZONES_CONF, pristineZones);
  await rm('/data/zones/sandbox.test.zone', { force: true });
  await run('systemctl', ['start', 'named']);
  await run('systemctl', ['reload', 'named']);
});

async function dig(name, type) {
  return run('dig', ['@127.0.0.1', '+time=1', '+tries=1', '+norecurse', name, type]);
}

function answers(digOutput) {
  return digOutput.split('\n').filter((line) => line && !line.startsWith(';'));
}

test('named answers on the loopback port 53 with its default zones', async () => {
  const { code, stdout } = await dig('localhost', 'A');
  assert.equal(code, 0);
  assert.match(stdout, /status: NOERROR/);
  assert.match(stdout, /flags: qr aa/);
  assert.match(answers(stdout).join('\n'), /^localhost\.\s+\d+\s+IN\s+A\s+127\.0\.0\.1$/m);
});

test('the sandbox reaches nothing but loopback and resolves through its own named', async () => {
  const links = (await run('ip', ['-o', 'link', 'show'])).stdout.trim().split('\n');
  const names = links.map((line) => line.split(': ')[1].split('@')[0]);
  assert.deepEqual(names, ['lo']);
  const routes = (await run('ip', ['route', 'show', 'default'])).stdout.trim();
  assert.equal(routes, '');
  assert.equal(await readFile('/etc/resolv.conf', 'utf8'), 'nameserver 127.0.0.1\n');
});

test('a reload through systemctl makes named serve a newly declared zone', async () => {
  await writeFile('/data/zones/sandbox.test.zone', [
    '$TTL 300',
    '@ IN SOA ns1.sandbox.test. hostmaster.sandbox.test. 1 3600 600 86400 300',
    '@ IN NS ns1.sandbox.test.',
    'ns1 IN A 192.0.2.1',
    'www IN A 192.0.2.80',
    '',
  ].join('\n'));
  await writeFile(ZONES_CONF, `${pristineZones}zone "sandbox.test" {\n    type master;\n    file "/data/zones/sandbox.test.zone";\n};\n`);
  assert.match((await dig('www.sandbox.test', 'A')).stdout, /status: REFUSED/);

  const reload = await run('systemctl', ['reload', 'named']);
  assert.equal(reload.code, 0, reload.stderr);

  const { stdout } = await dig('www.sandbox.test', 'A');
  assert.match(answers(stdout).join('\n'), /^www\.sandbox\.test\.\s+300\s+IN\s+A\s+192\.0\.2\.80$/m);
});

test('a reload with a broken configuration fails and named keeps serving', async () => {
  await writeFile(ZONES_CONF, `${pristineZones}zone "broken.test" {\n    type master\n};\n`);
  const reload = await run('systemctl', ['reload', 'named']);
  assert.notEqual(reload.code, 0);
  assert.equal((await run('systemctl', ['is-active', 'named'])).stdout, 'active\n');
  assert.match((await dig('localhost', 'A')).stdout, /status: NOERROR/);
  await writeFile(ZONES_CONF, pristineZones);
});

test('systemctl answers like systemd for the units the service uses', async () => {
  const cases = [
    { args: ['is-active', 'named'], code: 0, stdout: 'active\n' },
    { args: ['is-active', 'bind9'], code: 0, stdout: 'active\n' },
    { args: ['is-active', 'named.service'], code: 0, stdout: 'active\n' },
    { args: ['is-active', 'quorvane-dns-manager'], code: 3, stdout: 'inactive\n' },
    { args: ['enable', 'named'], code: 0, stderr: /^Created symlink .*named\.service/ },
    { args: ['enable', 'bind9'], code: 1, stderr: /alias name or linked unit file/ },
    { args: ['restart', 'quorvane-dns-manager'], code: 0, stdout: '' },
    { args: ['frobnicate', 'named'], code: 1, stderr: /Unknown command verb frobnicate/ },
  ];
  for (const { args, code, stdout, stderr } of cases) {
    const result = await run('systemctl', args);
    assert.equal(result.code, code, args.join(' '));
    if (stdout !== undefined) assert.equal(result.stdout, stdout, args.join(' '));
    if (stderr !== undefined) assert.match(result.stderr, stderr, args.join(' '));
  }
  const requests = await readFile(`${process.env.QUORVANE_SANDBOX}/state/systemctl.log`, 'utf8');
  assert.match(requests, /^restart quorvane-dns-manager$/m);
});

test('systemctl stops and starts the real named', async () => {
  const stop = await run('systemctl', ['stop', 'named']);
  assert.equal(stop.code, 0);
  try {
    assert.deepEqual(await run('systemctl', ['is-active', 'named']), { code: 3, stdout: 'inactive\n', stderr: '' });
    assert.notEqual((await dig('localhost', 'A')).code, 0);
    const reload = await run('systemctl', ['reload', 'named']);
    assert.equal(reload.code, 1);
    assert.match(reload.stderr, /named\.service is not active, cannot reload/);
  } finally {
    const start = await run('systemctl', ['start', 'named']);
    assert.equal(start.code, 0, start.stderr);
  }
  assert.equal((await run('systemctl', ['is-active', 'named'])).stdout, 'active\n');
  assert.match((await dig('localhost', 'A')).stdout, /status: NOERROR/);

  const restart = await run('systemctl', ['restart', 'bind9']);
  assert.equal(restart.code, 0, restart.stderr);
  assert.match((await dig('localhost', 'A')).stdout, /status: NOERROR/);
});

test('a start that fails leaves named failed until a good start', async () => {
  await writeFile(ZONES_CONF, `${pristineZones}zone "broken.test" {\n    type master\n};\n`);
  try {
    const restart = await run('systemctl', ['restart', 'named']);
    assert.equal(restart.code, 1);
    assert.match(restart.stderr, /^Job for named\.service failed/);
    assert.deepEqual(await run('systemctl', ['is-active', 'named']), { code: 3, stdout: 'failed\n', stderr: '' });
  } finally {
    await writeFile(ZONES_CONF, pristineZones);
  }
  const start = await run('systemctl', ['start', 'named']);
  assert.equal(start.code, 0, start.stderr);
  assert.equal((await run('systemctl', ['is-active', 'named'])).stdout, 'active\n');
});

test('journalctl lists named\'s log newest first as JSON lines', async () => {
  await run('systemctl', ['reload', 'named']);
  const { code, stdout } = await run('journalctl', ['-u', 'named.service', '-n', '500', '--output=json', '--no-pager', '--reverse']);
  assert.equal(code, 0);
  const entries = stdout.trim().split('\n').map((line) => JSON.parse(line));
  assert.ok(entries.length > 3 && entries.length <= 500);
  for (const entry of entries) {
    assert.match(entry.__REALTIME_TIMESTAMP, /^\d{16}$/);
    assert.match(entry.PRIORITY, /^[0-7]$/);
    assert.equal(typeof entry.MESSAGE, 'string');
    assert.doesNotMatch(entry.MESSAGE, /^\d\d-\w{3}-\d{4} /);
  }
  const stamps = entries.map((entry) => BigInt(entry.__REALTIME_TIMESTAMP));
  assert.deepEqual(stamps, [...stamps].sort((a, b) => (b > a ? 1 : b < a ? -1 : 0)));
  const now = BigInt(Date.now()) * 1000n;
  assert.ok(now - stamps[0] < 3600n * 1000000n, 'newest entry is from this run');
  const newestReload = entries.findIndex((entry) => /reloading configuration succeeded/.test(entry.MESSAGE));
  const newestCommand = entries.findIndex((entry) => /received control channel command 'reload'/.test(entry.MESSAGE));
  assert.ok(newestReload >= 0 && newestReload < newestCommand, 'the reload appears after its command');

  const three = await run('journalctl', ['-u', 'named.service', '-n', '3', '--output=json', '--no-pager', '--reverse']);
  assert.deepEqual(three.stdout.trim().split('\n').map((line) => JSON.parse(line)), entries.slice(0, 3));
  const other = await run('journalctl', ['-u', 'quorvane-dns-manager.service', '-n', '3', '--output=json', '--no-pager', '--reverse']);
  assert.deepEqual(other, { code: 0, stdout: '', stderr: '' });
});
