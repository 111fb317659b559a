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
  'GET /api/v1/security/settings': {
    body: { rate_limit_enabled: true, rate_limit_login: 5, rate_limit_api: 60, admin_login_whitelist: [], api_key_whitelist: [], firewall_enabled: false, firewall_allowed_ips: [], trusted_proxies: [], metrics_allowed_ips: [] },
  },
  'GET /api/v1/security/my-ip': { body: { ip: '127.0.0.1' } },
  'GET /api/v1/security/firewall/status': { body: { status: 'inactive' } },
  'GET /api/v1/admin/tokens': { body: [] },
  'GET /api/v1/admin/webhooks': { body: [] },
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
