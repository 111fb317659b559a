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

// Whether a TCP connection from `from` to `to` is accepted before `patience`
// ms pass; a dropped SYN simply never gets an answer.
function connects(port, patience, from = '127.0.0.1', to = from) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: to, port, localAddress: from });
    const timer = setTimeout(() => { socket.destroy(); resolve(false); }, patience);
    socket.once('connect', () => { clearTimeout(timer); socket.destroy(); resolve(true); });
    socket.once('error', () => { clearTimeout(timer); resolve(false); });
  });
}

// Client addresses that are not loopback, so the chain filters them like
// any other host's; the sandbox's own namespace, so nothing leaves it.
const V4_CLIENT = '192.0.2.10';
const V6_CLIENT = '2001:db8::10';
async function withClientAddresses(body) {
  assert.equal((await run('ip', ['addr', 'add', `${V4_CLIENT}/32`, 'dev', 'lo'])).code, 0);
  assert.equal((await run('ip', ['addr', 'add', `${V6_CLIENT}/128`, 'dev', 'lo', 'nodad'])).code, 0);
  try {
    return await body();
  } finally {
    await run('ip', ['addr', 'del', `${V4_CLIENT}/32`, 'dev', 'lo']);
    await run('ip', ['addr', 'del', `${V6_CLIENT}/128`, 'dev', 'lo']);
  }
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
      // Stored by an earlier version: nothing to restrict to, and the log says
      // the restriction is not in force instead of calling the chain active.
      name: 'switch on, empty list',
      settings: { firewall_enabled: true, firewall_allowed_ips: [] },
      chains: { iptables: ACCEPT_ALL, ip6tables: ACCEPT_ALL },
      stderr: /Firewall init error: the allow list holds no address, so every source is admitted \(the allow list is NOT in force\)$/m,
      stdout: null,
    },
    {
      // IPv4 entries go to iptables; IPv6, with none of its own, gets only
      // loopback and the DROP.
      name: 'switch on, IPv4 list',
      settings: { firewall_enabled: true, firewall_allowed_ips: ['127.0.0.1', '198.51.100.0/24'] },
      chains: {
        iptables: ['-N QUORVANE-DNS', '-A QUORVANE-DNS -s 127.0.0.0/8 -j ACCEPT', '-A QUORVANE-DNS -s 127.0.0.1/32 -j ACCEPT', '-A QUORVANE-DNS -s 198.51.100.0/24 -j ACCEPT', '-A QUORVANE-DNS -j DROP'],
        ip6tables: ['-N QUORVANE-DNS', '-A QUORVANE-DNS -s ::1/128 -j ACCEPT', '-A QUORVANE-DNS -j DROP'],
      },
      stdout: /Firewall: chain QUORVANE-DNS active \(2 allowed IPs\)$/m,
    },
    {
      // A stored entry no table takes: nothing is applied, and the log says so.
      name: 'switch on, broken stored entry',
      settings: { firewall_enabled: true, firewall_allowed_ips: ['198.51.100.7', '10.0.0'] },
      chains: { iptables: null, ip6tables: null },
      noJumps: true,
      stderr: /Firewall init error: invalid IP\/CIDR "10\.0\.0" \(the allow list is NOT in force\)$/m,
      stdout: null,
    },
  ];
  for (const { name, tls, settings, chains, noJumps, stdout, stderr } of cases) {
    await freshHost();
    if (settings) await writeFile(`${SERVICE_DIR}/security.json`, JSON.stringify({ ...SETTINGS, ...settings }), { mode: 0o600 });
    const tlsPort = await freePort();
    const env = tls ? { SSL_ENABLED: 'true', SSL_LISTEN_ADDR: `:${tlsPort}` } : {};
    await withService({ env }, async (service) => {
      const ports = tls ? [service.port, tlsPort] : [service.port];
      await assertChains(chains, name);
      await assertJumps({ iptables: noJumps ? [] : ports, ip6tables: noJumps ? [] : ports }, name);
      const output = await service.stop();
      assert.equal(output.code, 0, name);
      if (stdout) assert.match(output.stdout, stdout, name);
      else assert.doesNotMatch(output.stdout, /Firewall: chain/, name);
      if (stderr) assert.match(output.stderr, stderr, name);
      else assert.doesNotMatch(output.stderr, /Firewall init/, name);
    });
    await assertChains({ iptables: null, ip6tables: null }, `${name}, after SIGTERM`);
    await assertJumps({ iptables: [], ip6tables: [] }, `${name}, after SIGTERM`);
  }
});

test('the allow list is split by family and closes what it does not name, for IPv4 and IPv6 clients', async () => {
  await withService({}, async (service) => withClientAddresses(async () => {
    const bearer = await adminToken(service);
    const put = (settings, host) => service.call('PUT', '/api/v1/security/settings', {
      bearer, host, json: { ...SETTINGS, ...settings },
    });
    const both = { iptables: [service.port], ip6tables: [service.port] };
    const reaches = (from) => connects(service.port, 1500, from);

    const v4Only = { firewall_enabled: true, firewall_allowed_ips: [V4_CLIENT, '203.0.113.0/24'] };
    for (let round = 1; round <= 2; round += 1) {
      const answer = await put(v4Only);
      assert.equal(answer.status, 200);
      assert.equal(answer.body, '{"message":"settings saved"}');
      await assertChains({
        iptables: ['-N QUORVANE-DNS', '-A QUORVANE-DNS -s 127.0.0.0/8 -j ACCEPT', `-A QUORVANE-DNS -s ${V4_CLIENT}/32 -j ACCEPT`, '-A QUORVANE-DNS -s 203.0.113.0/24 -j ACCEPT', '-A QUORVANE-DNS -j DROP'],
        ip6tables: ['-N QUORVANE-DNS', '-A QUORVANE-DNS -s ::1/128 -j ACCEPT', '-A QUORVANE-DNS -j DROP'],
      }, `round ${round}`);
      await assertJumps(both, `round ${round}: never duplicated`);
    }
    assert.equal(await reaches(V4_CLIENT), true, 'the listed IPv4 client');
    assert.equal((await run('ip6tables', ['-Z', 'QUORVANE-DNS'])).code, 0);
    assert.equal(await reaches(V6_CLIENT), false, 'IPv6 is closed: its list is empty');
    assert.equal(await reaches('127.0.0.1'), true, 'loopback stays open');
    assert.equal(await reaches('::1'), true, 'IPv6 loopback stays open');

    const status = await service.call('GET', '/api/v1/security/firewall/status', { bearer });
    assert.equal(status.status, 200);
    assert.deepEqual(Object.keys(status.json).sort(), ['in_force', 'rules', 'status']);
    assert.equal(status.json.in_force, true);
    const lines = [
      /^Chain QUORVANE-DNS \(\d+ references?\)$/m,
      /^1\s+ACCEPT\s.*\s127\.0\.0\.0\/8\s+0\.0\.0\.0\/0\s*$/m,
      /^2\s+ACCEPT\s.*\s192\.0\.2\.10\s+0\.0\.0\.0\/0\s*$/m,
      /^3\s+ACCEPT\s.*\s203\.0\.113\.0\/24\s+0\.0\.0\.0\/0\s*$/m,
      /^4\s+DROP\s.*\s0\.0\.0\.0\/0\s+0\.0\.0\.0\/0\s*$/m,
    ];
    for (const line of lines) assert.match(status.json.status, line);
    assert.deepEqual(status.json.rules, {
      ipv4: { restricted: true, sources: ['127.0.0.0/8', `${V4_CLIENT}/32`, '203.0.113.0/24'] },
      ipv6: { restricted: true, sources: ['::1/128'] },
      ports: [service.port],
    });

    // Switched on without an address: refused, and the rules stay as they are.
    for (const empty of [[], ['']]) {
      const refusedEmpty = await put({ firewall_enabled: true, firewall_allowed_ips: empty });
      assert.equal(refusedEmpty.status, 400);
      assert.equal(refusedEmpty.json.code, 'FIREWALL_LIST_EMPTY');
      assert.match(refusedEmpty.json.error, /add at least one address/);
      assert.equal(await reaches(V4_CLIENT), true, 'the listed IPv4 client still');
      assert.equal(await reaches(V6_CLIENT), false, 'IPv6 still closed');
    }

    // An IPv6-only list: now the IPv4 client is the one kept out.
    const v6Only = await put({ firewall_enabled: true, firewall_allowed_ips: [V6_CLIENT] }, '::1');
    assert.equal(v6Only.body, '{"message":"settings saved"}');
    assert.equal((await run('iptables', ['-Z', 'QUORVANE-DNS'])).code, 0);
    assert.equal(await reaches(V4_CLIENT), false, 'IPv4 closed');
    assert.ok(await droppedPackets() > 0, 'the DROP rule saw the attempt');
    assert.equal(await reaches(V6_CLIENT), true, 'the listed IPv6 client');

    // A list the tables cannot take changes nothing and says so.
    const refused = await put({ firewall_enabled: true, firewall_allowed_ips: ['10.0.0'] }, '::1');
    assert.equal(refused.status, 400);
    assert.equal(await reaches(V6_CLIENT), true, 'the previous rules stay');

    const open = await put({ firewall_enabled: false, firewall_allowed_ips: [V6_CLIENT] }, '::1');
    assert.equal(open.body, '{"message":"settings saved"}');
    await assertChains({ iptables: ACCEPT_ALL, ip6tables: ACCEPT_ALL }, 'switch off');
    assert.equal(await reaches(V4_CLIENT), true, 'IPv4 open again');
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
  }));
});
