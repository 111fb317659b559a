// Every write route under real faults: a read-only or full disk under the
// service directory and the zone storage, a stopped named, an rndc that
// named refuses, and a BIND configuration named-checkconf rejects. An error
// answer must leave disk, memory and BIND as they were; a success answer must
// mean the change is on disk and survives a restart, and without a "warning"
// that BIND serves it. Each case undoes its fault before it judges restart.
// A backup and the reads end as whole answers only when they are whole.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { readFile, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import { SERVICE_DIR, newSecret, run, startService } from './service.mjs';
import {
  apiClient, eventually, readZonesConf, soaSerial, startDnsService, uniqueZone, zoneFile,
} from './dns-helpers.mjs';
import { restoreSandboxBind } from './bind-helpers.mjs';
import {
  BIND_DIR, ZONE_MOUNT, breakBindConf, breakRndc, exists, fillTiny, fullServiceDir, fullZoneStorage,
  mountZoneStorage, must, readOnly, snapshotTree, stopNamed, tinyMount,
} from './fault-helpers.mjs';

const OPTIONS = `${BIND_DIR}/named.conf.options`;
const LOCAL = `${BIND_DIR}/named.conf.local`;
const secret = newSecret();
let service;
let api;
let key;
// /etc under another name, for a BIND directory spelt two ways.
const ETC_ALIAS = '/data/faults-etc';
let unmountZones;

before(async () => {
  unmountZones = await mountZoneStorage();
  ({ service, api, key } = await startDnsService());
});

after(async () => {
  await service?.stop('SIGKILL');
  if (unmountZones) await unmountZones();
  // The sandbox's own BIND layout and zone list again, for the suites after this one.
  await restoreSandboxBind();
});

async function restartService() {
  await service.stop();
  service = await startService({ env: { API_KEY: key }, secret });
  api = apiClient(service, key);
}

// --- faults -------------------------------------------------------------------

// `kind` says what a failure under the fault is: "disk" failures are the
// server's (5xx); "bind" faults leave the disk alone but keep BIND from
// taking the change, which a success answer must then say in a warning;
// a "target" fault is the request's own choice of a bad place (4xx will do).
const FAULTS = {
  'zone storage read-only': { kind: 'disk', apply: () => readOnly(ZONE_MOUNT) },
  'zone storage full': { kind: 'disk', apply: () => fullZoneStorage() },
  // One page left: the first small write of a change lands, a later one fails.
  'zone storage one page left': { kind: 'disk', apply: () => fullZoneStorage({ pagesLeft: 1 }) },
  'service dir read-only': { kind: 'disk', apply: () => readOnly(SERVICE_DIR, { bind: true }) },
  'service dir full': { kind: 'disk', apply: () => fullServiceDir() },
  'BIND dir read-only': { kind: 'disk', apply: () => readOnly(BIND_DIR, { bind: true }) },
  'named stopped': { kind: 'bind', namedDown: true, apply: () => stopNamed() },
  'rndc failing': { kind: 'bind', apply: () => breakRndc() },
  'BIND config broken': { kind: 'bind', apply: () => breakBindConf() },
};
const ZONE_FAULTS = ['zone storage read-only', 'zone storage full', 'zone storage one page left', 'named stopped', 'rndc failing', 'BIND config broken'];
const STORE_FAULTS = ['service dir read-only', 'service dir full'];

// --- what the answer is judged against ---------------------------------------

async function digOut(args) {
  return run('dig', ['@127.0.0.1', '-p', '53', '+time=1', '+tries=1', ...args]);
}

// The zone's SOA serial as named serves it, null when it serves none, "down"
// when named does not answer at all.
async function served(zone) {
  try {
    return await soaSerial(zone);
  } catch {
    return 'down';
  }
}

async function versionServed() {
  const out = await digOut(['+short', 'version.bind', 'CH', 'TXT']);
  return out.code === 0 ? out.stdout.trim() : 'down';
}

async function fileText(path) {
  try {
    return await readFile(path, 'utf8');
  } catch (err) {
    if (err.code === 'ENOENT') return null;
    throw err;
  }
}

const zoneText = (zone) => fileText(zoneFile(zone));

function fileSerial(text) {
  const match = /^\s+(\d+)\s*; serial/m.exec(text ?? '') ?? /SOA\s+\S+\s+\S+\s+\(\s*(\d+)/.exec(text ?? '');
  return match ? Number(match[1]) : null;
}

function declarationOf(conf, zone) {
  const start = conf.indexOf(`zone "${zone}" {`);
  return start < 0 ? null : conf.slice(start, conf.indexOf('\n};', start));
}

// What BIND should serve for `zone` according to the disk: the file's serial
// when zones.conf declares the zone, nothing otherwise. A signed zone's serial
// is named's own, so there only presence counts.
async function servedPerDisk(zone) {
  const block = declarationOf(await readZonesConf(), zone);
  const text = await zoneText(zone);
  if (!block || text === null) return { serial: null };
  return /dnssec-policy/.test(block) ? { present: true } : { serial: fileSerial(text) };
}

function agrees(expected, got) {
  return expected.present ? typeof got === 'number' : got === expected.serial;
}

// --- fixtures, made with no fault in force ------------------------------------

async function newZone(label) {
  const zone = uniqueZone(label);
  await api.expect(201, 'POST', '/api/v1/zones', { name: zone, nameserver: 'ns1.example.net' });
  await eventually(`named serves ${zone}`, () => served(zone), (serial) => typeof serial === 'number');
  return zone;
}

async function addRecord(zone, name, value) {
  const made = await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name, type: 'A', value, ttl: 300 });
  return made.id;
}

const importedText = (address) => '$TTL 300\n@ IN SOA ns1.example.net. hostmaster.example.net. ( 2024060101 3600 900 604800 300 )\n'
  + `@ IN NS ns1.example.net.\nwww IN A ${address}\n`;

let counter = 0;
const next = () => { counter += 1; return counter; };

async function zoneView(ctx) {
  const zone = await api.call('GET', `/api/v1/zones/${ctx.zone}`);
  const records = await api.call('GET', `/api/v1/records?zone=${ctx.zone}`);
  return { zone: [zone.status, zone.json], records: [records.status, records.json] };
}

async function getView(path) {
  const got = await api.call('GET', path);
  return [got.status, got.json];
}

// The listen address is the test's own choice of port on every start.
async function configView() {
  const [status, json] = await getView('/api/v1/config');
  const { listen_addr: port, ...rest } = json ?? {};
  return [status, rest];
}

const has = (text, needle) => text !== null && text !== undefined && text.includes(needle);

// The zone storage's files; a zone's metadata entry saying "no DNSSEC" means
// what no entry means.
async function zoneStorage() {
  const files = await snapshotTree(ZONE_MOUNT);
  if (files['/zones-meta.json'] !== undefined) {
    const meta = JSON.parse(files['/zones-meta.json']);
    const kept = Object.entries(meta).filter(([, entry]) => !isDeepStrictEqual(entry, { dnssec: false }));
    files['/zones-meta.json'] = JSON.stringify(Object.fromEntries(kept));
  }
  return files;
}

// --- the routes ---------------------------------------------------------------
// prepare: fixtures; act: the request; landed(ctx, disk): the change is on
// disk; view: what the API shows; zone: the zone BIND should serve.

const ZONE_ROUTES = [
  {
    route: 'zone create',
    prepare: async (ctx) => { ctx.zone = uniqueZone('f-create'); },
    act: (ctx) => api.call('POST', '/api/v1/zones', { name: ctx.zone, nameserver: 'ns1.example.net' }),
    landed: async (ctx) => (await zoneText(ctx.zone)) !== null && declarationOf(await readZonesConf(), ctx.zone) !== null,
  },
  {
    route: 'zone update',
    prepare: async (ctx) => { ctx.zone = await newZone('f-update'); },
    act: (ctx) => api.call('PUT', `/api/v1/zones/${ctx.zone}`, { admin_email: 'changed@example.net' }),
    landed: async (ctx) => has(await zoneText(ctx.zone), 'changed.example.net.'),
  },
  {
    route: 'zone delete',
    prepare: async (ctx) => { ctx.zone = await newZone('f-delete'); },
    act: (ctx) => api.call('DELETE', `/api/v1/zones/${ctx.zone}`),
    landed: async (ctx) => (await zoneText(ctx.zone)) === null && declarationOf(await readZonesConf(), ctx.zone) === null,
  },
  {
    route: 'record create',
    prepare: async (ctx) => { ctx.zone = await newZone('f-rec-new'); },
    act: (ctx) => api.call('POST', '/api/v1/records', { zone_id: ctx.zone, name: 'added', type: 'A', value: '192.0.2.10', ttl: 300 }),
    landed: async (ctx) => has(await zoneText(ctx.zone), '192.0.2.10'),
  },
  {
    route: 'record update',
    prepare: async (ctx) => {
      ctx.zone = await newZone('f-rec-upd');
      ctx.id = await addRecord(ctx.zone, 'web', '192.0.2.20');
    },
    act: (ctx) => api.call('PUT', `/api/v1/records/${ctx.id}?zone=${ctx.zone}`, { name: 'web', type: 'A', value: '192.0.2.21', ttl: 300 }),
    landed: async (ctx) => {
      const text = await zoneText(ctx.zone);
      return has(text, '192.0.2.21') && !has(text, '192.0.2.20');
    },
  },
  {
    route: 'record delete',
    prepare: async (ctx) => {
      ctx.zone = await newZone('f-rec-del');
      ctx.id = await addRecord(ctx.zone, 'gone', '192.0.2.30');
    },
    act: (ctx) => api.call('DELETE', `/api/v1/records/${ctx.id}?zone=${ctx.zone}`),
    landed: async (ctx) => !has(await zoneText(ctx.zone), '192.0.2.30'),
  },
  {
    route: 'bulk create',
    prepare: async (ctx) => { ctx.zone = await newZone('f-bulk'); },
    act: (ctx) => api.call('POST', '/api/v1/records/bulk', {
      zone_id: ctx.zone,
      records: [{ name: 'b1', type: 'A', value: '192.0.2.41' }, { name: 'b2', type: 'A', value: '192.0.2.42' }],
    }),
    landed: async (ctx) => {
      const text = await zoneText(ctx.zone);
      return has(text, '192.0.2.41') && has(text, '192.0.2.42');
    },
  },
  {
    route: 'bulk delete',
    prepare: async (ctx) => {
      ctx.zone = await newZone('f-bulk-del');
      ctx.ids = [await addRecord(ctx.zone, 'd1', '192.0.2.51'), await addRecord(ctx.zone, 'd2', '192.0.2.52')];
    },
    act: (ctx) => api.call('POST', '/api/v1/records/bulk-delete', { zone: ctx.zone, ids: ctx.ids }),
    landed: async (ctx) => {
      const text = await zoneText(ctx.zone);
      return !has(text, '192.0.2.51') && !has(text, '192.0.2.52');
    },
  },
  {
    route: 'import-text',
    prepare: async (ctx) => { ctx.zone = uniqueZone('f-import'); },
    act: (ctx) => api.call('POST', '/api/v1/admin/import-text', { name: ctx.zone, content: importedText('192.0.2.61') }),
    landed: async (ctx) => has(await zoneText(ctx.zone), '192.0.2.61') && declarationOf(await readZonesConf(), ctx.zone) !== null,
  },
  {
    route: 'DNSSEC enable',
    prepare: async (ctx) => { ctx.zone = await newZone('f-sign'); },
    act: (ctx) => api.call('POST', `/api/v1/dnssec/${ctx.zone}`),
    landed: async (ctx) => has(declarationOf(await readZonesConf(), ctx.zone), 'dnssec-policy'),
    view: async (ctx) => ({ ...(await zoneView(ctx)), dnssec: (await api.call('GET', `/api/v1/dnssec/${ctx.zone}`)).json?.enabled }),
  },
  {
    route: 'DNSSEC disable',
    prepare: async (ctx) => {
      ctx.zone = await newZone('f-unsign');
      await api.expect(200, 'POST', `/api/v1/dnssec/${ctx.zone}`);
      await eventually(`named serves ${ctx.zone} signed`, () => served(ctx.zone), (s) => typeof s === 'number');
    },
    act: (ctx) => api.call('DELETE', `/api/v1/dnssec/${ctx.zone}`),
    landed: async (ctx) => {
      const block = declarationOf(await readZonesConf(), ctx.zone);
      return block !== null && !has(block, 'dnssec-policy');
    },
    view: async (ctx) => ({ ...(await zoneView(ctx)), dnssec: (await api.call('GET', `/api/v1/dnssec/${ctx.zone}`)).json?.enabled }),
  },
  {
    route: 'trash restore',
    prepare: async (ctx) => {
      ctx.zone = await newZone('f-restore');
      const id = await addRecord(ctx.zone, 'back', '192.0.2.70');
      await api.expect(200, 'DELETE', `/api/v1/records/${id}?zone=${ctx.zone}`);
      [ctx.entry] = await api.expect(200, 'GET', `/api/v1/zones/${ctx.zone}/deleted-records`);
    },
    act: (ctx) => api.call('POST', `/api/v1/zones/${ctx.zone}/deleted-records/${ctx.entry.id}/restore`),
    landed: async (ctx) => has(await zoneText(ctx.zone), '192.0.2.70'),
    view: async (ctx) => ({ ...(await zoneView(ctx)), trash: await getView(`/api/v1/zones/${ctx.zone}/deleted-records`) }),
  },
  {
    route: 'zone defaults PUT',
    faults: ['zone storage read-only', 'zone storage full', 'zone storage one page left'],
    prepare: async (ctx) => { ctx.ip = `192.0.2.${100 + next()}`; },
    act: (ctx) => api.call('PUT', '/api/v1/settings/zone-defaults', { nameservers: [], admin_email: '', server_ip: ctx.ip }),
    landed: async (ctx) => has(await fileText(`${ZONE_MOUNT}/zone-defaults.json`), ctx.ip),
    view: () => getView('/api/v1/settings/zone-defaults'),
    noZone: true,
  },
].map((r) => ({ faults: ZONE_FAULTS, view: zoneView, disk: zoneStorage, ...r }));

const serviceFiles = () => snapshotTree(SERVICE_DIR, { skip: ['/audit.log'] });
const storeFile = (name) => fileText(`${SERVICE_DIR}/${name}`);

async function tokenId(name) {
  const tokens = await api.expect(200, 'GET', '/api/v1/admin/tokens');
  return tokens.find((t) => t.name === name).id;
}

const STORE_ROUTES = [
  {
    route: 'security settings PUT',
    prepare: async (ctx) => { ctx.rate = 1000 + next(); },
    act: (ctx) => api.call('PUT', '/api/v1/security/settings', {
      rate_limit_enabled: false, rate_limit_login: 5, rate_limit_api: ctx.rate, admin_login_whitelist: [],
      api_key_whitelist: [], firewall_enabled: false, firewall_allowed_ips: [],
    }),
    landed: async (ctx) => JSON.parse(await storeFile('security.json')).rate_limit_api === ctx.rate,
    view: () => getView('/api/v1/security/settings'),
  },
  {
    route: 'token create',
    prepare: async (ctx) => { ctx.name = `faults-token-${next()}`; },
    act: (ctx) => api.call('POST', '/api/v1/admin/tokens', { name: ctx.name }),
    landed: async (ctx) => has(await storeFile('api-tokens.json'), ctx.name),
  },
  {
    route: 'token revoke',
    prepare: async (ctx) => {
      ctx.name = `faults-revoke-${next()}`;
      await api.expect(201, 'POST', '/api/v1/admin/tokens', { name: ctx.name });
      ctx.id = await tokenId(ctx.name);
    },
    act: (ctx) => api.call('DELETE', `/api/v1/admin/tokens/${ctx.id}`),
    landed: async (ctx) => !has(await storeFile('api-tokens.json'), ctx.id),
  },
  {
    route: 'webhook create',
    prepare: async (ctx) => { ctx.name = `faults-hook-${next()}`; },
    act: (ctx) => api.call('POST', '/api/v1/admin/webhooks', { name: ctx.name, url: 'http://127.0.0.1:9/hook', events: [] }),
    landed: async (ctx) => has(await storeFile('webhooks.json'), ctx.name),
  },
  {
    route: 'webhook delete',
    prepare: async (ctx) => {
      ctx.name = `faults-unhook-${next()}`;
      await api.expect(201, 'POST', '/api/v1/admin/webhooks', { name: ctx.name, url: 'http://127.0.0.1:9/hook', events: [] });
      ctx.id = (await api.expect(200, 'GET', '/api/v1/admin/webhooks')).find((w) => w.name === ctx.name).id;
    },
    act: (ctx) => api.call('DELETE', `/api/v1/admin/webhooks/${ctx.id}`),
    landed: async (ctx) => !has(await storeFile('webhooks.json'), ctx.name),
  },
  {
    route: 'template create',
    prepare: async (ctx) => { ctx.name = `Faults ${next()}`; },
    act: (ctx) => api.call('POST', '/api/v1/templates', {
      name: ctx.name, description: 'one host', records: [{ name: 'pc', type: 'A', value: '192.0.2.4', ttl: 60 }],
    }),
    landed: async (ctx) => has(await storeFile('zone-templates.json'), ctx.name),
  },
  {
    route: 'template delete',
    prepare: async (ctx) => {
      ctx.name = `Faults gone ${next()}`;
      ctx.id = (await api.expect(201, 'POST', '/api/v1/templates', {
        name: ctx.name, description: 'one host', records: [{ name: 'pc', type: 'A', value: '192.0.2.4', ttl: 60 }],
      })).id;
    },
    act: (ctx) => api.call('DELETE', `/api/v1/templates/${ctx.id}`),
    landed: async (ctx) => !has(await storeFile('zone-templates.json'), ctx.name),
  },
  {
    route: 'config PUT',
    // The same directory spelt two ways (through a linked parent; the setting
    // takes no "/" at the end), so each case is a visible change.
    prepare: async (ctx) => {
      await must('ln', ['-sfn', '/etc', ETC_ALIAS]);
      const current = (await api.expect(200, 'GET', '/api/v1/config')).bind_conf_path;
      ctx.path = current === BIND_DIR ? `${ETC_ALIAS}/bind` : BIND_DIR;
    },
    act: (ctx) => api.call('PUT', '/api/v1/config', { bind_conf_path: ctx.path }),
    landed: async (ctx) => new RegExp(`^BIND_CONF_PATH="?${ctx.path}"?$`, 'm').test(await storeFile('config.env') ?? ''),
    view: configView,
  },
  {
    route: 'BIND options PUT',
    faults: [...STORE_FAULTS, 'BIND dir read-only', 'named stopped', 'rndc failing', 'BIND config broken'],
    prepare: async (ctx) => {
      const current = await api.expect(200, 'GET', '/api/v1/admin/bind-options');
      // The sandbox wrote its own options file: the first save makes it the store's.
      await api.expect(200, 'PUT', '/api/v1/admin/bind-options', current);
      ctx.body = { ...current, hide_version: !current.hide_version };
    },
    act: (ctx) => api.call('PUT', '/api/v1/admin/bind-options', ctx.body),
    landed: async (ctx) => JSON.parse(await storeFile('bind-options.json')).hide_version === ctx.body.hide_version
      && /version "hidden";/.test(await readFile(OPTIONS, 'utf8')) === ctx.body.hide_version,
    disk: async () => ({ service: await serviceFiles(), options: await readFile(OPTIONS, 'utf8') }),
    describeDisk: async (ctx) => `asked hide_version ${ctx.body.hide_version}; bind-options.json has `
      + `${JSON.parse(await storeFile('bind-options.json')).hide_version}; named.conf.options hides the version: `
      + `${/version "hidden";/.test(await readFile(OPTIONS, 'utf8'))}`,
    view: () => getView('/api/v1/admin/bind-options'),
    // named answers version.bind with "hidden" exactly when the option is in force.
    bindAgrees: async (ctx, landed) => {
      const hidden = landed ? ctx.body.hide_version : !ctx.body.hide_version;
      const got = await versionServed();
      return hidden ? got === '"hidden"' : got !== '"hidden"' && got !== 'down';
    },
  },
].map((r) => ({
  faults: STORE_FAULTS,
  disk: serviceFiles,
  view: async () => {
    const names = async (path) => (await api.expect(200, 'GET', path)).map(({ id, name }) => `${id} ${name}`);
    return {
      tokens: await names('/api/v1/admin/tokens'),
      webhooks: await names('/api/v1/admin/webhooks'),
      templates: await names('/api/v1/templates'),
    };
  },
  noZone: true,
  ...r,
}));

// --- one case -----------------------------------------------------------------

const brief = (value) => {
  const text = JSON.stringify(value);
  return text.length > 600 ? `${text.slice(0, 600)}…` : text;
};

// Every untruth a case finds, so one run names all of them; the case fails
// at its end when there is any.
class Findings {
  constructor() { this.list = []; }

  check(holds, what) {
    if (!holds) this.list.push(what);
    return holds;
  }

  same(got, want, what) {
    try {
      assert.deepStrictEqual(got, want);
      return true;
    } catch {
      this.list.push(`${what}: ${brief(got)} instead of ${brief(want)}`);
      return false;
    }
  }

  // Snapshots of files: names each file that differs and its first differing line.
  sameFiles(got, want, what) {
    const changes = [];
    const walk = (a, b, prefix) => {
      for (const name of new Set([...Object.keys(a ?? {}), ...Object.keys(b ?? {})])) {
        const [now, was] = [a?.[name], b?.[name]];
        if (typeof now === 'object' || typeof was === 'object') walk(now, was, `${prefix}${name}:`);
        else if (now === undefined) changes.push(`${prefix}${name} removed`);
        else if (was === undefined) changes.push(`${prefix}${name} added`);
        else if (now !== was) {
          const [l1, l2] = [now.split('\n'), was.split('\n')];
          const at = l1.findIndex((line, i) => line !== l2[i]);
          changes.push(`${prefix}${name} line ${at + 1} ${JSON.stringify(l2[at])} became ${JSON.stringify(l1[at])}`);
        }
      }
    };
    walk(got, want, '');
    if (changes.length > 0) this.list.push(`${what}: ${changes.join('; ')}`);
  }

  async eventually(what, probe, accept, tries) {
    try {
      await eventually(what, probe, accept, { tries });
    } catch (err) {
      this.list.push(err.message);
    }
  }

  assertNone() {
    assert.deepEqual(this.list, [], this.list.join('\n'));
  }
}

const isSuccess = (answer) => answer.status >= 200 && answer.status < 300;
const warned = (json) => typeof json?.warning === 'string' || Array.isArray(json?.warnings);

// An answer of a failed change names no missing target (every target
// exists), and a write that failed on disk is the server's failure.
function judgeAnswer(found, answer, fault) {
  found.check(answer.json !== undefined && answer.json !== null && typeof answer.json === 'object',
    `the answer is no JSON object: ${answer.status} ${answer.body}`);
  if (isSuccess(answer)) return;
  found.check(answer.status >= 400, `status ${answer.status}`);
  found.check(typeof answer.json?.error === 'string', `an error answer without "error": ${answer.body}`);
  found.check(answer.status !== 404, `answers ${answer.status} ${answer.body} though the target exists`);
  if (fault.kind === 'disk' && answer.status !== 404) {
    found.check(answer.status >= 500, `a failed write answered ${answer.status}, blaming the request: ${answer.body}`);
  }
}

// Named restarted by the fault's undo reads everything; otherwise it is asked
// to read the configuration and every zone again.
async function bindCatchesUp(fault) {
  if (!fault.namedDown) await must('systemctl', ['reload', 'named']);
}

async function runCase(t, def, faultName) {
  const fault = FAULTS[faultName];
  const found = new Findings();
  const ctx = {};
  await def.prepare(ctx);
  const diskBefore = await def.disk(ctx);
  const viewBefore = await def.view(ctx);
  const servedBefore = def.noZone ? null : await served(ctx.zone);
  if (def.bindAgrees) assert.ok(await def.bindAgrees(ctx, false), 'BIND serves the options before the change');

  let answer;
  const undo = await fault.apply();
  try {
    answer = await def.act(ctx);
    t.diagnostic(`answer: ${answer.status} ${answer.body}`);
    judgeAnswer(found, answer, fault);
    const ok = isSuccess(answer);
    if (ok && fault.kind === 'bind' && faultName !== 'BIND config broken') {
      found.check(warned(answer.json), `BIND could not take the change, yet no warning: ${answer.body}`);
    }
    // What BIND serves now, while the fault holds, agrees with the answer.
    if (!def.noZone) {
      if (!ok) found.same(await served(ctx.zone), servedBefore, 'an error answer, yet BIND serves a change');
      else if (!warned(answer.json)) {
        const expected = await servedPerDisk(ctx.zone);
        await found.eventually(`a plain success, yet BIND does not serve ${ctx.zone} as on disk`,
          () => served(ctx.zone), (got) => agrees(expected, got), 50);
      }
    }
    if (def.bindAgrees) {
      if (!ok) found.check(await def.bindAgrees(ctx, false), 'an error answer, yet BIND serves the new options');
      else if (!warned(answer.json)) {
        await found.eventually('a plain success, yet BIND does not serve the new options',
          () => def.bindAgrees(ctx, true), Boolean, 50);
      }
    }
  } finally {
    await undo();
  }

  let restarted = false;
  try {
    // The disk agrees with the answer.
    const ok = isSuccess(answer);
    if (ok) {
      if (!(await def.landed(ctx))) {
        const seen = def.describeDisk ? ` (${await def.describeDisk(ctx)})` : '';
        found.check(false, `success (${answer.status} ${answer.body}), yet the change is not on disk${seen}`);
      }
    } else found.sameFiles(await def.disk(ctx), diskBefore, `error (${answer.status} ${answer.body}), yet the disk changed`);

    // The service's memory agrees with the answer, before and after a restart.
    const viewNow = await def.view(ctx);
    if (ok) found.check(!isDeepStrictEqual(viewNow, viewBefore), 'success, yet the API shows no change');
    else found.same(viewNow, viewBefore, `error (${answer.status}), yet the API shows a change`);
    await restartService();
    restarted = true;
    found.same(await def.view(ctx), ok ? viewNow : viewBefore, 'after a restart the API shows');

    // Once the fault is gone and BIND reads the disk again, it serves the disk.
    await bindCatchesUp(fault);
    if (!def.noZone) {
      const expected = await servedPerDisk(ctx.zone);
      await found.eventually(`BIND does not serve ${ctx.zone} as on disk once the fault is gone`,
        () => served(ctx.zone), (got) => agrees(expected, got), 100);
    }
    if (def.bindAgrees) {
      const inForce = ok && (await def.landed(ctx));
      await found.eventually('BIND does not serve the options on disk once the fault is gone',
        () => def.bindAgrees(ctx, inForce), Boolean, 30);
    }
  } finally {
    // A case that stopped early must not leave phantom state to the next one.
    if (!restarted) await restartService();
  }
  found.assertNone();
}

// --- the table ----------------------------------------------------------------
for (const def of [...ZONE_ROUTES, ...STORE_ROUTES]) {
  describe(def.route, () => {
    for (const faultName of def.faults) {
      const name = `${def.route} / ${faultName}`;
      test(name, (t) => runCase(t, def, faultName));
    }
  });
}

// --- storage migration --------------------------------------------------------

const MOVED = '/data/faults-moved';
const FROM = ZONE_MOUNT;

async function migrationDisk() {
  return { config: await storeFile('config.env'), local: await readFile(LOCAL, 'utf8') };
}

// named's own word on where it reads the zone from: rndc zonestatus names the file.
async function zoneFileInForce(zone) {
  const status = await run('rndc', ['-s', '127.0.0.1', 'zonestatus', zone]);
  return status.code === 0 ? /^files: (\S+)/m.exec(status.stdout)?.[1] ?? null : 'down';
}

// Points the service and BIND back at the zone storage the suite uses.
async function moveBack() {
  // A move took the zones along: only a move brings them back.
  const current = (await api.expect(200, 'GET', '/api/v1/config')).mount_point;
  if (current !== FROM) await api.expect(200, 'POST', '/api/v1/admin/migrate-mount', { new_mount_point: FROM });
  await must('bash', ['-c', 'source tests/sandbox/bind-layout.sh && writeLocal']);
  await must('systemctl', ['reload', 'named']);
  await rm(MOVED, { recursive: true, force: true });
}

const TARGET_FAULTS = {
  'target read-only': async () => {
    const unmount = await tinyMount(MOVED);
    const writable = await readOnly(MOVED);
    return async () => { await writable(); await unmount(); };
  },
  'target full': async () => {
    const unmount = await tinyMount(MOVED);
    const empty = await fillTiny(MOVED);
    return async () => { await empty(); await unmount(); };
  },
};

const MIGRATE_FAULTS = [
  ['target read-only', { kind: 'target', apply: TARGET_FAULTS['target read-only'] }],
  ['target full', { kind: 'target', apply: TARGET_FAULTS['target full'] }],
  ['service dir read-only', FAULTS['service dir read-only']],
  ['service dir full', FAULTS['service dir full']],
  ['BIND dir read-only', FAULTS['BIND dir read-only']],
  ['named stopped', FAULTS['named stopped']],
  ['BIND config broken', FAULTS['BIND config broken']],
];

describe('storage migrate', () => {
  for (const [faultName, fault] of MIGRATE_FAULTS) {
    const name = `storage migrate / ${faultName}`;
    test(name, async (t) => {
      const found = new Findings();
      const zone = await newZone('f-migrate');
      const diskBefore = await migrationDisk();
      const viewBefore = await configView();
      let answer;
      try {
        const undo = await fault.apply();
        try {
          answer = await api.call('POST', '/api/v1/admin/migrate-mount', { new_mount_point: MOVED });
          t.diagnostic(`answer: ${answer.status} ${answer.body}`);
          judgeAnswer(found, answer, fault);
          const ok = isSuccess(answer);
          if (ok && fault.kind === 'bind') found.check(warned(answer.json), `BIND could not take the move, yet: ${answer.body}`);
          const inForce = await zoneFileInForce(zone);
          if (ok && !warned(answer.json)) {
            found.check(inForce?.startsWith(`${MOVED}/`), `"${answer.json.message}", yet named reads ${inForce}`);
          }
          if (!ok && inForce !== 'down') found.check(inForce?.startsWith(`${FROM}/`), `an error answer, yet named reads ${inForce}`);
        } finally {
          await undo();
        }
        const ok = isSuccess(answer);
        const diskAfter = await migrationDisk();
        if (ok) {
          found.check(new RegExp(`^MOUNT_POINT="?${MOVED}"?$`, 'm').test(diskAfter.config ?? ''), 'success, yet the setting is old');
          found.check(diskAfter.local.includes(`include "${MOVED}/zones.conf";`), 'success, yet BIND includes the old list');
          found.check(await exists(zoneFile(zone).replace(FROM, MOVED)), 'success, yet the zone was not copied');
        } else {
          found.sameFiles(diskAfter, diskBefore, `error (${answer.status} ${answer.body}), yet the disk changed`);
        }
        const viewNow = await configView();
        if (ok) found.check(!isDeepStrictEqual(viewNow, viewBefore), 'success, yet the API shows the old mount point');
        else found.same(viewNow, viewBefore, `error (${answer.status}), yet the API shows a change`);
        await restartService();
        found.same(await configView(), ok ? viewNow : viewBefore, 'after a restart the API shows');
      } finally {
        await moveBack();
        await eventually(`named reads ${zone} from ${FROM} again`, () => zoneFileInForce(zone),
          (file) => typeof file === 'string' && file.startsWith(`${FROM}/`));
      }
      found.assertNone();
    });
  }
});

// --- backup -------------------------------------------------------------------

// Reads a whole answer; `complete` says whether it ended the way HTTP ends a
// whole message (for a stream: its last, empty chunk).
function download(path, port = service.port) {
  return new Promise((resolve) => {
    let settled = false;
    const settle = (value) => {
      if (!settled) resolve(value);
      settled = true;
    };
    const req = http.get({ host: '127.0.0.1', port, path, headers: { 'X-API-Key': key }, agent: false }, (res) => {
      let bytes = 0;
      res.on('data', (chunk) => { bytes += chunk.length; });
      res.on('error', () => {});
      res.on('close', () => settle({ status: res.statusCode, bytes, complete: res.complete }));
    });
    req.on('error', (err) => settle({ status: 0, bytes: 0, complete: false, error: err.code }));
  });
}

const GONE = '/data/faults-gone';

describe('backup', () => {
  test('backup / no fault', async () => {
    const got = await download('/api/v1/admin/backup');
    assert.deepEqual([got.status, got.complete], [200, true]);
    assert.ok(got.bytes > 0);
  });

  // A storage directory that is gone cannot be archived. The setting refuses
  // such a directory, so a second service is pointed at it from the outside.
  const name = 'backup / zone storage missing';
  test(name, async (t) => {
    const other = await startService({ env: { API_KEY: key, MOUNT_POINT: GONE }, secret: newSecret() });
    try {
      const got = await download('/api/v1/admin/backup', other.port);
      t.diagnostic(`answer: ${JSON.stringify(got)}`);
      assert.ok(got.status >= 400 || !got.complete,
        `the archive could not be made, yet the download ended as a whole one: ${JSON.stringify(got)}`);
    } finally {
      await other.stop();
    }
  });
});

// --- reads of a zone file the reader cannot finish ------------------------------

// A line longer than the reader takes, before the record "kept": the reader
// stops there, so what it read is only part of the zone.
async function breakZoneFile(zone) {
  const text = await zoneText(zone);
  const at = text.search(/^kept\s/m);
  const long = `; ${'x'.repeat(70000)}\n`;
  await writeFile(zoneFile(zone), `${text.slice(0, at)}${long}${text.slice(at)}`);
}

const READS = [
  ['zone read', (zone) => api.call('GET', `/api/v1/zones/${zone}`)],
  ['record list of the zone', (zone) => api.call('GET', `/api/v1/records?zone=${zone}`)],
];

describe('reads', () => {
  // The list of every zone keeps one broken file from hiding the others: the
  // zone it cannot read whole is left out whole, never listed in part.
  test('record list of every zone / zone file broken', async () => {
    const broken = await newZone('f-read');
    const whole = await newZone('f-whole');
    await addRecord(broken, 'kept', '192.0.2.90');
    await addRecord(whole, 'kept', '192.0.2.91');
    await breakZoneFile(broken);
    try {
      const answer = await api.call('GET', '/api/v1/records');
      assert.equal(answer.status, 200, answer.body.slice(0, 300));
      const zonesListed = new Set(answer.json.map((record) => record.zone_id));
      assert.ok(!zonesListed.has(broken), 'the broken zone is not listed in part');
      assert.ok(zonesListed.has(whole), 'the other zones are listed');
    } finally {
      await api.call('DELETE', `/api/v1/zones/${broken}`);
      await api.call('DELETE', `/api/v1/zones/${whole}`);
    }
  });

  for (const [read, call] of READS) {
    const name = `${read} / zone file broken`;
    test(name, async (t) => {
      const zone = await newZone('f-read');
      await addRecord(zone, 'kept', '192.0.2.90');
      await breakZoneFile(zone);
      try {
        const answer = await call(zone);
        t.diagnostic(`answer: ${answer.status} ${answer.body.slice(0, 300)}`);
        assert.ok(answer.status >= 400 || warned(answer.json),
          `part of the zone could not be read, yet ${answer.status} without a warning`);
      } finally {
        await api.call('DELETE', `/api/v1/zones/${zone}`);
      }
    });
  }
});
