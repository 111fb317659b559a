// DNS data tests: the service under the legacy API key, the sandbox's named
// queried with dig, zone storage read from disk, and a loopback webhook receiver.
import { createHmac, randomBytes } from 'node:crypto';
import { once } from 'node:events';
import { readdir, readFile, writeFile } from 'node:fs/promises';
import http from 'node:http';
import { SERVICE_DIR, freshHost, newSecret, run, startService } from './service.mjs';

export const MOUNT = '/data/zones';
export const ZONES_CONF = `${MOUNT}/zones.conf`;

const named = new Set();

// A zone name no other test file uses; the zone storage lives for the whole
// sandbox run, so every test names its zones afresh.
export function uniqueZone(label = 'zone') {
  const zone = `${label}-${randomBytes(4).toString('hex')}.test`;
  named.add(zone);
  return zone;
}

// Removes every zone this file named and empties the zone defaults, so the
// suites after it find the zone storage as the sandbox made it.
export async function tidyZoneStorage(api) {
  for (const zone of named) {
    const gone = await api.call('DELETE', `/api/v1/zones/${zone}`);
    if (gone.status !== 200 && gone.status !== 404) throw new Error(`deleting ${zone}: ${gone.status} ${gone.body}`);
  }
  named.clear();
  await api.expect(200, 'PUT', '/api/v1/settings/zone-defaults', { nameservers: [], admin_email: '', server_ip: '' });
}

// The zone file's path as the storage layout spreads zones over two levels.
export function zoneFile(zone) {
  const first = zone.includes('.') && !zone.startsWith('.') ? zone.slice(0, zone.indexOf('.')) : zone;
  return `${MOUNT}/${first[0] ?? 'a'}/${first[1] ?? 'a'}/${zone}/${zone}.zone`;
}

export const readZoneFile = (zone) => readFile(zoneFile(zone), 'utf8');
export const readZonesConf = () => readFile(ZONES_CONF, 'utf8');

// The zone names zones.conf declares, in file order.
export async function declaredZones() {
  return [...(await readZonesConf()).matchAll(/^zone "([^"]+)" \{$/gm)].map((m) => m[1]);
}

// The zone names that have a zone file on disk, sorted.
export async function zonesOnDisk() {
  const found = [];
  const list = (dir) => readdir(dir, { withFileTypes: true }).then((entries) => entries.filter((e) => e.isDirectory()));
  for (const c1 of (await list(MOUNT)).filter((e) => e.name.length === 1)) {
    for (const c2 of (await list(`${MOUNT}/${c1.name}`)).filter((e) => e.name.length === 1)) {
      for (const zone of await list(`${MOUNT}/${c1.name}/${c2.name}`)) {
        const files = await readdir(`${MOUNT}/${c1.name}/${c2.name}/${zone.name}`);
        if (files.some((f) => f.endsWith('.zone'))) found.push(zone.name);
      }
    }
  }
  return found.sort();
}

// A fresh service directory and a started service that takes `key` in X-API-Key.
// The API rate limit is off: these tests send bursts on purpose.
export async function startDnsService(env = {}) {
  await freshHost();
  await writeFile(`${SERVICE_DIR}/security.json`, '{"rate_limit_enabled": false}\n', { mode: 0o600 });
  const key = newSecret();
  const service = await startService({ env: { API_KEY: key, ...env } });
  return { service, api: apiClient(service, key), key };
}

// JSON calls with the legacy key; `expect` fails loudly on any other status.
export function apiClient(service, key) {
  const call = (method, path, json) => service.call(method, path, { apiKey: key, json });
  const expect = async (status, method, path, json) => {
    const answer = await call(method, path, json);
    if (answer.status !== status) {
      throw new Error(`${method} ${path}: expected ${status}, got ${answer.status} ${answer.body}`);
    }
    return answer.json;
  };
  return { call, expect };
}

// Zone defaults whose server IP makes the service add glue for in-zone name servers.
export async function useLoopbackGlue(api, nameservers = []) {
  await api.expect(200, 'PUT', '/api/v1/settings/zone-defaults', {
    nameservers, admin_email: 'hostmaster@example.net', server_ip: '127.0.0.1',
  });
}

// Creates a zone served by ns1 inside it (glue from the defaults' server IP)
// and waits until named answers for it.
export async function createServedZone(api, zone) {
  const created = await api.expect(201, 'POST', '/api/v1/zones', { name: zone, nameserver: `ns1.${zone}` });
  await eventually(`named serves ${zone}`, () => soaSerial(zone), (serial) => serial !== null);
  return created;
}

export async function recordsOf(api, zone) {
  return api.expect(200, 'GET', `/api/v1/records?zone=${encodeURIComponent(zone)}`);
}

// The one listed record of `zone` matching name and type.
export async function findRecord(api, zone, name, type) {
  const found = (await recordsOf(api, zone)).filter((r) => r.name === name && r.type === type);
  if (found.length !== 1) throw new Error(`expected one ${name} ${type} in ${zone}, found ${found.length}`);
  return found[0];
}

// --- dig ----------------------------------------------------------------------

async function digRaw(args) {
  const answer = await run('dig', ['@127.0.0.1', '-p', '53', '+time=2', '+tries=2', ...args]);
  if (answer.code !== 0) throw new Error(`dig ${args.join(' ')} failed (${answer.code}): ${answer.stdout}${answer.stderr}`);
  return answer.stdout;
}

// The answer section's data, one text per record, sorted.
export async function dig(name, type) {
  const out = await digRaw(['+short', name, type]);
  return out.split('\n').filter((line) => line !== '').sort();
}

// The answer section as [TTL, data] pairs, sorted.
export async function digWithTTL(name, type) {
  const out = await digRaw(['+noall', '+answer', name, type]);
  return out.split('\n').filter(Boolean).map((line) => {
    const [, ttl, , , ...data] = line.split(/\s+/);
    return [ttl, data.join(' ')];
  }).sort();
}

// The response code: NOERROR, NXDOMAIN, REFUSED, ...
export async function digStatus(name, type) {
  const out = await digRaw(['+noall', '+comments', name, type]);
  const match = /status: ([A-Z]+)/.exec(out);
  if (!match) throw new Error(`no status in dig output:\n${out}`);
  return match[1];
}

// The zone's SOA serial as named serves it, or null while it serves none.
export async function soaSerial(zone) {
  const [soa] = await dig(zone, 'SOA');
  if (soa === undefined) return null;
  return Number(soa.split(' ')[2]);
}

// Decodes a TXT record in presentation form ("a" "b\"c" \DDD escapes) into its
// strings' bytes joined, read as UTF-8.
export function txtText(presentation) {
  const bytes = [];
  let i = 0;
  const text = Buffer.from(presentation, 'utf8');
  let quoted = false;
  while (i < text.length) {
    const c = text[i];
    if (c === 0x22) {
      quoted = !quoted;
      i += 1;
    } else if (c === 0x5c) {
      const digits = text.subarray(i + 1, i + 4).toString('latin1');
      if (/^\d{3}$/.test(digits)) {
        bytes.push(Number(digits));
        i += 4;
      } else {
        bytes.push(text[i + 1]);
        i += 2;
      }
    } else if (c === 0x20 && !quoted) {
      i += 1;
    } else {
      bytes.push(c);
      i += 1;
    }
  }
  return Buffer.from(bytes).toString('utf8');
}

// Retries `probe` until `accept` holds for its result: named loads zones
// after its reload command returns. The cap is a hang guard, not a speed goal.
export async function eventually(what, probe, accept, { tries = 200, pauseMs = 100 } = {}) {
  let last;
  for (let attempt = 0; attempt < tries; attempt += 1) {
    last = await probe();
    if (accept(last)) return last;
    await new Promise((resolve) => setTimeout(resolve, pauseMs));
  }
  throw new Error(`${what}: never happened; last seen ${JSON.stringify(last)}`);
}

// Waits until dig's answer for name and type is exactly `expected` (sorted).
export function answersExactly(name, type, expected) {
  const want = [...expected].sort();
  return eventually(`${name} ${type} answers ${JSON.stringify(want)}`, () => dig(name, type),
    (got) => JSON.stringify(got) === JSON.stringify(want));
}

// Waits until the TXT records of `name`, each decoded from its strings, are
// exactly `texts` (sorted).
export function answersText(name, texts) {
  const want = [...texts].sort();
  return eventually(`${name} TXT answers ${JSON.stringify(want)}`,
    async () => (await dig(name, 'TXT')).map(txtText).sort(),
    (got) => JSON.stringify(got) === JSON.stringify(want));
}

// --- webhooks -----------------------------------------------------------------

// A loopback HTTP server that keeps every POST it gets (headers and raw body)
// and answers 204.
export async function webhookReceiver() {
  const received = [];
  const waiters = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      received.push({ method: req.method, url: req.url, headers: req.headers, raw: Buffer.concat(chunks) });
      res.writeHead(204).end();
      for (const waiter of waiters.splice(0)) waiter();
    });
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {
    url: `http://127.0.0.1:${server.address().port}/hook`,
    received,
    // Resolves with the first delivery whose event is `event`.
    async next(event) {
      for (let attempt = 0; attempt < 400; attempt += 1) {
        const hit = received.find((d) => JSON.parse(d.raw.toString('utf8')).event === event);
        if (hit) return hit;
        await Promise.race([new Promise((resolve) => waiters.push(resolve)),
          new Promise((resolve) => setTimeout(resolve, 50))]);
      }
      throw new Error(`no "${event}" delivery arrived`);
    },
    close: async () => {
      server.closeAllConnections();
      server.close();
      await once(server, 'close');
    },
  };
}

export function signature(secret, raw) {
  return `sha256=${createHmac('sha256', secret).update(raw).digest('hex')}`;
}
