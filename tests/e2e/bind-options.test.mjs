// BIND options on the sandbox host: a change is written, checked by the real
// named-checkconf and served by the real named; a rejected one leaves the file
// exactly as it was.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { run } from './service.mjs';
import { startDnsService } from './dns-helpers.mjs';
import { restoreSandboxBind } from './bind-helpers.mjs';

const OPTIONS = '/etc/bind/named.conf.options';
let service;
let api;

before(async () => {
  ({ service, api } = await startDnsService());
});

after(async () => {
  await service?.stop('SIGKILL');
  await restoreSandboxBind();
});

async function versionAnswer() {
  const out = await run('dig', ['@127.0.0.1', '+time=2', '+tries=2', '+short', 'version.bind', 'CH', 'TXT']);
  return out.stdout.trim();
}

test('an accepted change is written, checked and served', async () => {
  assert.notEqual(await versionAnswer(), '"hidden"');
  const defaults = await api.expect(200, 'GET', '/api/v1/admin/bind-options');
  assert.deepEqual(defaults, {
    check_names: 'warn', hide_version: true, forwarders: [], forward_mode: 'first', allow_transfer: [],
    notify_secondaries: false, rate_limit_rps: 0, recursion_enabled: false, allow_recursion: 'none',
    minimal_responses: false,
  });
  const saved = await api.expect(200, 'PUT', '/api/v1/admin/bind-options', { ...defaults, allow_transfer: ['127.0.0.1'] });
  assert.deepEqual(saved, { message: 'bind options updated' });
  assert.match(await readFile(OPTIONS, 'utf8'), /^ {4}version "hidden";$/m);
  assert.match(await readFile(OPTIONS, 'utf8'), /^ {4}allow-transfer \{\n {8}127\.0\.0\.1;\n {4}\};$/m);
  // The administrator's own options stay: named keeps listening on loopback only.
  for (const kept of ['    listen-on { 127.0.0.1; };\n', '    listen-on-v6 { ::1; };\n', '    allow-query { any; };\n',
    '    dnssec-validation auto;\n', '    querylog yes;\n', '// Accept queries from anywhere\n']) {
    assert.ok((await readFile(OPTIONS, 'utf8')).includes(kept), kept);
  }
  let answer = '';
  for (let i = 0; i < 100 && answer !== '"hidden"'; i += 1) {
    answer = await versionAnswer();
    if (answer !== '"hidden"') await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(answer, '"hidden"');
  assert.deepEqual((await api.expect(200, 'GET', '/api/v1/admin/bind-options')).allow_transfer, ['127.0.0.1']);
});

test('a value named-checkconf rejects is reverted byte for byte', async () => {
  const before = await readFile(OPTIONS);
  const refused = await api.call('PUT', '/api/v1/admin/bind-options', { hide_version: false, rate_limit_rps: 5000 });
  assert.equal(refused.status, 400);
  assert.equal(refused.json.code, 'BIND_CHECKCONF_FAILED');
  assert.equal(refused.json.error, 'named-checkconf failed — options file reverted');
  assert.match(refused.json.detail, /responses-per-second 5000 > 1000/);
  assert.deepEqual(await readFile(OPTIONS), before);
  assert.equal(await versionAnswer(), '"hidden"');

  const unsafe = await api.call('PUT', '/api/v1/admin/bind-options', { forwarders: ['1.1.1.1; }; include "/etc/shadow'] });
  assert.equal(unsafe.status, 400);
  assert.equal(unsafe.json.error, 'invalid request');
  assert.deepEqual(await readFile(OPTIONS), before);
});
