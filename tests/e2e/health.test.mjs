// The open health check against the sandbox's real named.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { freshHost, run, withService } from './service.mjs';
import { eventually } from './dns-helpers.mjs';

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

// BIND's status is asked at most every couple of seconds: wait for the change.
async function healthOnceBind(service, status) {
  const seen = await eventually(`bind ${status} in /health`, () => service.request('GET', '/health'),
    (answer) => JSON.parse(answer.body).bind.status === status);
  assert.equal(seen.status, 200);
  return seen.body;
}

test('health stays 200 and shows BIND stopped while named is down', () => withService({}, async (service) => {
  const stop = await run('systemctl', ['stop', 'named']);
  assert.equal(stop.code, 0);
  try {
    assert.equal(await healthOnceBind(service, 'stopped'), '{"status":"ok","version":"0.1.0","bind":{"name":"named","status":"stopped","message":"inactive"},"audit":{"write_failures":0}}');
  } finally {
    assert.equal((await run('systemctl', ['start', 'named'])).code, 0);
  }
  await healthOnceBind(service, 'running');
}));

// The systemctl stand-in logs every call it answers.
async function statusQueries() {
  const log = await readFile(`${process.env.QUORVANE_SANDBOX}/state/systemctl.log`, 'utf8').catch(() => '');
  return log.split('\n').filter((line) => line === 'is-active named').length;
}

// Each anonymous check starting a process of its own would let a crowd
// fork without limit: the shim logs every status query it answers.
test('a burst of health checks asks systemd about BIND only once or twice', () => withService({}, async (service) => {
  const before = await statusQueries();
  const answers = await Promise.all(Array.from({ length: 40 }, () => service.request('GET', '/health')));
  for (const answer of answers) assert.equal(answer.status, 200);
  const asked = (await statusQueries()) - before;
  assert.ok(asked <= 2, `${asked} status queries for 40 checks`);
}));
