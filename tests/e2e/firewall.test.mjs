// The QUORVANE-DNS chain in the sandbox's own iptables and ip6tables, from
// start-up through settings changes to SIGTERM.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import net from 'node:net';
import { SERVICE_DIR, adminToken, freePort, freshHost, run, withService } from './service.mjs';

beforeEach(freshHost);

const TOOLS = ['iptables', 'ip6tables'];
const ACCEPT_ALL = ['-N QUORVANE-DNS', '-A QUORVANE-DNS -j ACCEPT'];
const SETTINGS = {
  rate_limit_enabled: true,
  rate_limit_login: 5,
  rate_limit_api: 60,
  admin_login_whitelist: [],
  api_key_whitelist: [],
  firewall_enabled: false,
  firewall_allowed_ips: [],
};

async function chain(tool) {
  const listed = await run(tool, ['-S', 'QUORVANE-DNS']);
  return listed.code === 0 ? listed.stdout.trim().split('\n') : null;
}

// The destination ports of the INPUT jumps into the chain, in rule order.
async function jumpPorts(tool) {
  const rules = (await run(tool, ['-S', 'INPUT'])).stdout.split('\n').filter((rule) => rule.includes('QUORVANE-DNS'));
  return rules.map((rule) => {
    const match = rule.match(/^-A INPUT -p tcp (?:-m tcp )?--dport (\d+) -j QUORVANE-DNS$/);
    assert.ok(match, `unexpected jump: ${rule}`);
    return Number(match[1]);
  });
}

async function assertChains(expected, what) {
  for (const tool of TOOLS) assert.deepEqual(await chain(tool), expected[tool], `${tool} chain: ${what}`);
}

async function assertJumps(ports, what) {
  for (const tool of TOOLS) {
    assert.deepEqual((await jumpPorts(tool)).sort(), [...ports[tool]].sort(), `${tool} jumps: ${what}`);
  }
}

// Whether a TCP connection from 127.0.0.1 is accepted before `patience` ms
// pass; a dropped SYN simply never gets an answer.
function connects(port, patience) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    const timer = setTimeout(() => { socket.destroy(); resolve(false); }, patience);
    socket.once('connect', () => { clearTimeout(timer); socket.destroy(); resolve(true); });
    socket.once('error', () => { clearTimeout(timer); resolve(false); });
  });
}

async function droppedPackets() {
  const listing = (await run('iptables', ['-L', 'QUORVANE-DNS', '-v', '-n', '-x'])).stdout;
  const drop = listing.split('\n').find((line) => /^\s*\d+\s+\d+\s+DROP\b/.test(line));
  assert.ok(drop, listing);
  return Number(drop.trim().split(/\s+/)[0]);
}

test('start-up builds the chain from the stored settings with one jump per web port', async () => {
  const cases = [
    {
      name: 'switch off, HTTPS on',
      tls: true,
      chains: { iptables: ACCEPT_ALL, ip6tables: ACCEPT_ALL },
      stdout: null,
    },
    {
      name: 'switch on, empty list',
      settings: { firewall_enabled: true, firewall_allowed_ips: [] },
      chains: { iptables: ACCEPT_ALL, ip6tables: ACCEPT_ALL },
      stdout: /Firewall: chain QUORVANE-DNS active \(0 allowed IPs\)$/m,
    },
    {
      // ip6tables refuses the IPv4 entry: the IPv4 chain is complete, the
      // IPv6 pass stops at that entry before any jump.
      name: 'switch on, IPv4 list',
      settings: { firewall_enabled: true, firewall_allowed_ips: ['127.0.0.1', '198.51.100.0/24'] },
      chains: {
        iptables: ['-N QUORVANE-DNS', '-A QUORVANE-DNS -s 127.0.0.1/32 -j ACCEPT', '-A QUORVANE-DNS -s 198.51.100.0/24 -j ACCEPT', '-A QUORVANE-DNS -j DROP'],
        ip6tables: ['-N QUORVANE-DNS'],
      },
      noIPv6Jumps: true,
      stderr: /Firewall init warning: ip6tables add ACCEPT 127\.0\.0\.1: [\s\S]+ \(continuing without firewall rules\)$/m,
      stdout: null,
    },
  ];
  for (const { name, tls, settings, chains, noIPv6Jumps, stdout, stderr } of cases) {
    await freshHost();
    if (settings) await writeFile(`${SERVICE_DIR}/security.json`, JSON.stringify({ ...SETTINGS, ...settings }), { mode: 0o600 });
    const tlsPort = await freePort();
    const env = tls ? { SSL_ENABLED: 'true', SSL_LISTEN_ADDR: `:${tlsPort}` } : {};
    await withService({ env }, async (service) => {
      const ports = tls ? [service.port, tlsPort] : [service.port];
      await assertChains(chains, name);
      await assertJumps({ iptables: ports, ip6tables: noIPv6Jumps ? [] : ports }, name);
      const output = await service.stop();
      assert.equal(output.code, 0, name);
      if (stdout) assert.match(output.stdout, stdout, name);
      else assert.doesNotMatch(output.stdout, /Firewall: chain/, name);
      if (stderr) assert.match(output.stderr, stderr, name);
      else assert.doesNotMatch(output.stderr, /Firewall init warning/, name);
    });
    await assertChains({ iptables: null, ip6tables: null }, `${name}, after SIGTERM`);
    await assertJumps({ iptables: [], ip6tables: [] }, `${name}, after SIGTERM`);
  }
});

test('switching the firewall on rebuilds the chain, drops other sources, and SIGTERM removes it all', async () => {
  await withService({}, async (service) => {
    const bearer = await adminToken(service);
    const put = (settings, host) => service.call('PUT', '/api/v1/security/settings', {
      bearer, host, json: { ...SETTINGS, ...settings },
    });
    const both = { iptables: [service.port], ip6tables: [service.port] };

    const allowed = { firewall_enabled: true, firewall_allowed_ips: ['127.0.0.1', '203.0.113.0/24'] };
    const ipv4Chain = ['-N QUORVANE-DNS', '-A QUORVANE-DNS -s 127.0.0.1/32 -j ACCEPT', '-A QUORVANE-DNS -s 203.0.113.0/24 -j ACCEPT', '-A QUORVANE-DNS -j DROP'];
    for (let round = 1; round <= 2; round += 1) {
      const answer = await put(allowed);
      assert.equal(answer.status, 200);
      assert.deepEqual(Object.keys(answer.json), ['warning']);
      assert.match(answer.json.warning, /^settings saved but firewall update failed: ip6tables add ACCEPT 127\.0\.0\.1: \S/);
      await assertChains({ iptables: ipv4Chain, ip6tables: ['-N QUORVANE-DNS'] }, `round ${round}`);
      await assertJumps(both, `round ${round}: never duplicated`);
    }
    const stored = await service.call('GET', '/api/v1/security/settings', { bearer });
    assert.deepEqual(stored.json.firewall_allowed_ips, allowed.firewall_allowed_ips, 'settings stay stored despite the warning');

    const status = await service.call('GET', '/api/v1/security/firewall/status', { bearer });
    assert.equal(status.status, 200);
    assert.deepEqual(Object.keys(status.json), ['status']);
    const lines = [
      /^Chain QUORVANE-DNS \(\d+ references?\)$/m,
      /^1\s+ACCEPT\s.*\s127\.0\.0\.1\s+0\.0\.0\.0\/0\s*$/m,
      /^2\s+ACCEPT\s.*\s203\.0\.113\.0\/24\s+0\.0\.0\.0\/0\s*$/m,
      /^3\s+DROP\s.*\s0\.0\.0\.0\/0\s+0\.0\.0\.0\/0\s*$/m,
    ];
    for (const line of lines) assert.match(status.json.status, line);

    // Only 198.51.100.7 may reach the port over IPv4 now; IPv6 stays open
    // because ip6tables refused the IPv4 entry before its DROP rule.
    const closed = await put({ firewall_enabled: true, firewall_allowed_ips: ['198.51.100.7'] }, '::1');
    assert.match(closed.json.warning, /^settings saved but firewall update failed: ip6tables add ACCEPT 198\.51\.100\.7: /);
    assert.equal((await run('iptables', ['-Z', 'QUORVANE-DNS'])).code, 0);
    assert.equal(await connects(service.port, 1500), false, 'IPv4 connection dropped');
    assert.ok(await droppedPackets() > 0, 'the DROP rule saw the attempt');
    assert.equal((await service.request('GET', '/health', { host: '::1' })).status, 200);

    const open = await put({ firewall_enabled: false, firewall_allowed_ips: ['198.51.100.7'] }, '::1');
    assert.equal(open.body, '{"message":"settings saved"}');
    await assertChains({ iptables: ACCEPT_ALL, ip6tables: ACCEPT_ALL }, 'switch off');
    assert.equal(await connects(service.port, 60000), true, 'IPv4 open again');
    const after = await service.call('GET', '/api/v1/security/firewall/status', { bearer });
    assert.match(after.json.status, /^1\s+ACCEPT\s.*\s0\.0\.0\.0\/0\s+0\.0\.0\.0\/0\s*$/m);

    // A jump added twice by hand goes too.
    const jump = ['INPUT', '-p', 'tcp', '--dport', String(service.port), '-j', 'QUORVANE-DNS'];
    assert.equal((await run('iptables', ['-I', ...jump])).code, 0);
    const { code, stdout } = await service.stop('SIGTERM');
    assert.equal(code, 0);
    assert.match(stdout, /Shutting down — flushing firewall chain\.\.\.$/m);
    await assertChains({ iptables: null, ip6tables: null }, 'after SIGTERM');
    await assertJumps({ iptables: [], ip6tables: [] }, 'after SIGTERM');
  });
});
