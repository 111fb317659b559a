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

// The dashboard's reads on a host without zones or queries; the live stream
// ends at once.
const dashboardReads = {
  'GET /api/v1/analytics/queries': { body: { buckets: [], total: 0, range: '24h0m0s', path: '/var/log/named/query.log' } },
  'GET /api/v1/analytics/types': { body: [] },
  'GET /api/v1/analytics/tail': { body: '' },
  'GET /api/v1/system/events': { body: [] },
  'GET /api/v1/zones': { body: { data: [], meta: { page: 1, limit: 500, total: 0 } } },
};

export const signedInServer = {
  'GET /auth/status': { body: { admin_configured: true } },
  'GET /api/v1/bind/status': { body: { name: 'named', status: 'running' } },
  ...dashboardReads,
};
