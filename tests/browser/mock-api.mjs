// Answers the client's API calls inside the browser, so client behaviour can
// be driven through states the real service reaches only with effort
// (expired tokens, a stopped BIND, failed logins).

const API_PATH = /^\/(api\/|auth\/|setup\/|health$)/;

// handlers: { 'GET /auth/status': (call) => ({ status, body }) | { status, body } }.
// Returns the list of calls seen, { method, path, search, headers, body }, in
// the order the page made them; calls.next(path) resolves with the next call
// to that path once it is on the list.
export async function mockApi(page, handlers) {
  const calls = [];
  let waiting = [];
  calls.next = (path) => new Promise((resolve) => waiting.push({ path, resolve }));
  await page.route(
    (target) => API_PATH.test(target.pathname),
    async (route) => {
      const request = route.request();
      const target = new URL(request.url());
      const call = {
        method: request.method(),
        path: target.pathname,
        search: target.search,
        body: request.postData() ? JSON.parse(request.postData()) : undefined,
      };
      // Listed before the first await, so the list keeps the page's order.
      calls.push(call);
      call.headers = await request.allHeaders();
      const [due, rest] = [waiting.filter((w) => w.path === call.path), waiting.filter((w) => w.path !== call.path)];
      waiting = rest;
      for (const waiter of due) waiter.resolve(call);
      const handler = handlers[`${call.method} ${call.path}`];
      const answer = typeof handler === 'function' ? handler(call) : handler;
      if (!answer) {
        await route.fulfill({ status: 599, contentType: 'application/json', body: '{"error":"not mocked"}' });
        return;
      }
      await route.fulfill({
        status: answer.status ?? 200,
        contentType: 'application/json; charset=utf-8',
        body: answer.body === undefined ? '' : JSON.stringify(answer.body),
      });
    },
  );
  return calls;
}

function base64url(value) {
  return Buffer.from(JSON.stringify(value)).toString('base64url');
}

// A login token as the service issues it; the client never checks the signature.
export function loginToken(claims) {
  return `${base64url({ alg: 'HS256', typ: 'JWT' })}.${base64url(claims)}.c2lnbmF0dXJl`;
}

// An empty host: every view's reads answered, nothing stored yet; the live
// query stream ends at once.
export const signedInServer = {
  'GET /auth/status': { body: { admin_configured: true } },
  'GET /api/v1/bind/status': { body: { name: 'named', status: 'running' } },
  'GET /api/v1/zones': { body: { data: [], meta: { page: 1, limit: 50, total: 0 } } },
  'GET /api/v1/analytics/queries': { body: { buckets: [], total: 0, range: '24h0m0s', path: '/var/log/named/query.log' } },
  'GET /api/v1/analytics/types': { body: [] },
  'GET /api/v1/analytics/tail': { body: '' },
  'GET /api/v1/system/events': { body: [] },
  'GET /api/v1/zones/example.com': {
    body: { id: 'example.com', name: 'example.com', type: 'master', status: 'active', nameserver: 'ns1.example.com', admin_email: 'hostmaster@example.com', default_ttl: 3600, dnssec: false, records: [] },
  },
  'GET /api/v1/zones/example.com/export': { body: 'example.com. 3600 IN SOA ns1.example.com. hostmaster.example.com. 2026010101 3600 900 604800 300' },
  'GET /api/v1/records': { body: [] },
  'GET /api/v1/settings/zone-defaults': { body: { nameservers: [], admin_email: '', server_ip: '' } },
  'GET /api/v1/settings/history': { body: { max_versions: 100, max_bytes: 52428800 } },
  'GET /api/v1/security/settings': {
    body: { rate_limit_enabled: true, rate_limit_login: 5, rate_limit_api: 60, admin_login_whitelist: [], api_key_whitelist: [], firewall_enabled: false, firewall_allowed_ips: [], trusted_proxies: [], metrics_allowed_ips: [] },
  },
  'GET /api/v1/security/my-ip': { body: { ip: '127.0.0.1' } },
  'GET /api/v1/security/firewall/status': { body: { status: 'inactive' } },
  'GET /api/v1/admin/tokens': { body: [] },
  'GET /api/v1/admin/webhooks': { body: [] },
  'GET /api/v1/secondaries': { body: [] },
  'GET /api/v1/replication/settings': { body: { catalog_zone: 'catalog.quorvane.invalid', primary_addresses: [] } },
  'GET /api/v1/zones/example.com/replication': { body: { zone: 'example.com', secondaries: [] } },
  'GET /api/v1/admin/audit-log': { body: [] },
  'GET /api/v1/settings/ssl/status': { body: { enabled: false, listen_addr: ':8085', cert_path: '/c.crt', key_path: '/c.key', cert: null } },
  'GET /api/v1/admin/bind-options': {
    body: { check_names: 'warn', hide_version: true, forwarders: [], forward_mode: 'first', allow_transfer: [], notify_secondaries: false, rate_limit_rps: 0, recursion_enabled: false, allow_recursion: 'none', minimal_responses: false },
  },
  'GET /api/v1/templates': { body: [] },
  'GET /api/v1/config': {
    body: { mount_point: '/data/zones', bind_conf_path: '/etc/bind', bind_service: 'named', listen_addr: ':8084', setup_complete: true },
  },
  'GET /api/v1/admin/mounts': { body: [{ path: '/data/zones', exists: true, free_space: '10.0 GB', current: true }] },
};

const ZONE = 'example.com';
const NOW = '2026-01-01T10:00:00Z';

const records = [
  { id: 'a1b2c3d4', zone_id: ZONE, name: 'www', type: 'A', value: '192.0.2.10', ttl: 3600 },
  { id: 'b2c3d4e5', zone_id: ZONE, name: '@', type: 'MX', value: `mail.${ZONE}`, ttl: 3600, priority: 10 },
  { id: 'c3d4e5f6', zone_id: ZONE, name: '@', type: 'TXT', value: 'v=spf1 -all', ttl: 300 },
  { id: 'd4e5f6a7', zone_id: ZONE, name: 'mail._domainkey', type: 'TXT', value: `v=DKIM1; k=rsa; p=${'MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8A'.repeat(8)}`, ttl: 3600 },
  { id: 'e5f6a7b8', zone_id: ZONE, name: '_sip._tcp.office', type: 'SRV', value: `sip.${ZONE}`, ttl: 86400, priority: 10, weight: 5, port: 5060 },
];

// The empty host above with something in every list: rows, tabs and
// dialogs to look at.
export const populatedServer = {
  ...signedInServer,
  'GET /api/v1/zones': {
    body: {
      data: [{ id: ZONE, name: ZONE, type: 'master', status: 'active', dnssec: false, created_at: NOW, updated_at: NOW }],
      meta: { page: 1, limit: 50, total: 1 },
    },
  },
  [`GET /api/v1/zones/${ZONE}`]: { body: { ...signedInServer[`GET /api/v1/zones/${ZONE}`].body, records } },
  'GET /api/v1/records': { body: records },
  [`GET /api/v1/zones/${ZONE}/deleted-records`]: {
    body: [{ id: 'd4e5f6a7', zone: ZONE, name: 'old', type: 'A', value: '192.0.2.99', ttl: 3600, deleted_at: NOW, deleted_by: 'admin' }],
  },
  [`GET /api/v1/dnssec/${ZONE}`]: { body: { zone: ZONE, enabled: false, keys: [], ds_records: [] } },
  [`GET /api/v1/zones/${ZONE}/history`]: {
    body: [
      { version: 3, serial: '2026010103', at: NOW, user: 'admin', action: 'DELETE_RECORD', added: 0, removed: 1, bytes: 640 },
      { version: 2, serial: '2026010102', at: NOW, user: 'unknown', action: 'EDITED_OUTSIDE', added: 2, removed: 1, bytes: 660 },
      { version: 1, serial: '2026010101', at: NOW, user: 'admin', action: 'CREATE_ZONE', added: 3, removed: 0, bytes: 600 },
    ],
  },
  [`GET /api/v1/zones/${ZONE}/update-keys`]: {
    body: [{ key_name: `acme.${ZONE}`, algorithm: 'hmac-sha256', zone: ZONE, created_at: NOW, grants: [{ name: `_acme-challenge.${ZONE}.`, match: 'name', types: ['TXT'] }] }],
  },
  'GET /api/v1/system/events': { body: [
      { time: NOW, priority: 6, tone: 'info', message: 'zone example.com/IN: loaded serial 2026010101' },
      { time: NOW, priority: 4, tone: 'warn', message: 'zone example.com/IN: refresh: retry limit for primary exceeded' },
      { time: NOW, priority: 3, tone: 'danger', message: 'loading configuration: permission denied' },
    ] },
  'GET /api/v1/admin/audit-log': {
    body: [{ timestamp: NOW, user: 'admin', ip: '127.0.0.1', action: 'CREATE_RECORD', zone: ZONE, record_name: 'www', record_type: 'A', detail: '192.0.2.10' }],
  },
  'GET /api/v1/admin/tokens': { body: [{ id: 't1', name: 'deploy', created_at: NOW }] },
  'GET /api/v1/admin/webhooks': { body: [{ id: 'w1', name: 'chat', url: 'http://127.0.0.1:9/hook', events: [], created_at: NOW }] },
  'GET /api/v1/secondaries': {
    body: [
      { id: 's1', name: 'ns2', address: '192.0.2.2', port: 53, key_name: 'quorvane-ns2', created_at: NOW, state: 'in_sync', zones_in_sync: 1, zones_behind: 0, zones_unknown: 0, checked_at: NOW },
      { id: 's2', name: 'ns3', address: '2001:db8::3', port: 5353, key_name: 'quorvane-ns3', created_at: NOW, state: 'unreachable', zones_in_sync: 0, zones_behind: 0, zones_unknown: 1, checked_at: NOW, detail: 'no answer from 2001:db8::3' },
    ],
  },
  'GET /api/v1/replication/settings': { body: { catalog_zone: 'catalog.quorvane.invalid', primary_addresses: ['192.0.2.1'] } },
  [`GET /api/v1/zones/${ZONE}/replication`]: {
    body: { zone: ZONE, secondaries: [
      { id: 's1', name: 'ns2', primary_serial: 2026010101, secondary_serial: 2026010101, state: 'in_sync' },
      { id: 's2', name: 'ns3', primary_serial: 2026010101, secondary_serial: null, state: 'unreachable' },
    ] },
  },
  'GET /api/v1/security/firewall/status': {
    body: {
      status: 'Chain QUORVANE-DNS (1 references)',
      in_force: true,
      rules: { ports: [8084], ipv4: { restricted: true, sources: ['127.0.0.0/8', '192.0.2.0/24'] }, ipv6: { restricted: true, sources: ['::1/128'] } },
    },
  },
  'GET /api/v1/templates': {
    body: [{ id: 'basic-web', name: 'Basic Web', description: 'A web site', builtin: true, records: [{ name: 'www', type: 'A', value: '192.0.2.1', ttl: 3600 }] }],
  },
};

