// The open health check against the sandbox's real named.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { freshHost, run, withService } from './service.mjs';

beforeEach(freshHost);

test('health reports the running BIND under the configured unit name', async () => {
  for (const unit of ['named', 'bind9']) {
    await withService({ env: { BIND_SERVICE: unit } }, async (service) => {
      const { status, headers, body } = await service.request('GET', '/health');
      assert.equal(status, 200);
      assert.equal(headers['content-type'], 'application/json; charset=utf-8');
      assert.equal(body, `{"status":"ok","version":"0.1.0","bind":{"name":"${unit}","status":"running"},"audit":{"write_failures":0}}`);
    });
  }
});

test('health stays 200 and shows BIND stopped while named is down', () => withService({}, async (service) => {
  const stop = await run('systemctl', ['stop', 'named']);
  assert.equal(stop.code, 0);
  try {
    const { status, body } = await service.request('GET', '/health');
    assert.equal(status, 200);
    assert.equal(body, '{"status":"ok","version":"0.1.0","bind":{"name":"named","status":"stopped","message":"inactive"},"audit":{"write_failures":0}}');
  } finally {
    assert.equal((await run('systemctl', ['start', 'named'])).code, 0);
  }
  const { body } = await service.request('GET', '/health');
  assert.equal(JSON.parse(body).bind.status, 'running');
}));
