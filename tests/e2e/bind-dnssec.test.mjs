// DNSSEC on the sandbox host: the real named creates the keys and signs, the
// real dnssec-dsfromkey and rndc report on them.
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { run } from './service.mjs';
import {
  createServedZone, eventually, readZonesConf, startDnsService, tidyZoneStorage, uniqueZone, useLoopbackGlue,
} from './dns-helpers.mjs';

let service;
let api;

before(async () => {
  ({ service, api } = await startDnsService());
  await useLoopbackGlue(api);
});

afterEach(() => tidyZoneStorage(api));
after(() => service?.stop());

async function digSigned(name, type) {
  const out = await run('dig', ['@127.0.0.1', '+time=2', '+tries=2', '+dnssec', '+noall', '+answer', name, type]);
  return out.stdout;
}

const hasSignature = (type) => (out) => new RegExp(`\\sRRSIG\\s+${type}\\s`).test(out);

test('enabling signing makes named sign the zone; disabling removes the policy', async () => {
  const zone = uniqueZone('signed');
  await createServedZone(api, zone);
  const off = await api.expect(200, 'GET', `/api/v1/dnssec/${zone}`);
  assert.deepEqual(off, { zone, enabled: false, keys: null, ds_records: null, key_dir: '/var/cache/bind' });

  const enabled = await api.expect(200, 'POST', `/api/v1/dnssec/${zone}`);
  assert.deepEqual(enabled, { message: 'DNSSEC signing enabled', zone });
  const twice = await api.call('POST', `/api/v1/dnssec/${zone}`);
  assert.equal(twice.status, 409);
  assert.equal(twice.json.code, 'DNSSEC_ALREADY_ENABLED');
  const declared = await readZonesConf();
  const block = (text) => text.slice(text.indexOf(`zone "${zone}" {`), text.indexOf('\n};', text.indexOf(`zone "${zone}" {`)));
  assert.match(block(declared), /\n {4}dnssec-policy "default";\n {4}inline-signing yes;$/);

  const status = await eventually('named creates the keys',
    () => api.expect(200, 'GET', `/api/v1/dnssec/${zone}`),
    (s) => s.keys?.length > 0 && s.ds_records?.length > 0);
  assert.equal(status.policy, 'default');
  assert.equal(status.note, undefined);
  const [key] = status.keys;
  assert.equal(key.role, 'CSK');
  assert.equal(key.algorithm, 13);
  assert.equal(key.algorithm_name, 'ECDSAP256SHA256');
  assert.match(key.key_file, new RegExp(`^/var/cache/bind/K${zone.replace(/\./g, '\\.')}\\.\\+013\\+\\d{5}\\.key$`));
  assert.match(key.created, /^20\d\d-/);
  const [ds] = status.ds_records;
  assert.equal(ds.tag, key.tag);
  assert.equal(ds.digest_algorithm, 2);
  assert.equal(ds.display, `${ds.tag} 13 2 ${ds.digest}`);
  assert.match(ds.digest, /^[0-9A-F]{64}$/);
  assert.match(status.rndc_status ?? '', new RegExp(`dnssec-policy: default`));

  await eventually('named serves signatures', () => digSigned(zone, 'SOA'), hasSignature('SOA'));
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'www', type: 'A', value: '192.0.2.80', ttl: 300 });
  await eventually('the new record is served signed', () => digSigned(`www.${zone}`, 'A'), hasSignature('A'));

  const disabled = await api.expect(200, 'DELETE', `/api/v1/dnssec/${zone}`);
  assert.deepEqual(disabled, { message: 'DNSSEC signing disabled', zone });
  assert.doesNotMatch(block(await readZonesConf()), /dnssec-policy|inline-signing/);
  const again = await api.call('DELETE', `/api/v1/dnssec/${zone}`);
  assert.equal(again.status, 409);
  assert.equal(again.json.code, 'DNSSEC_NOT_ENABLED');
  assert.equal((await api.expect(200, 'GET', `/api/v1/dnssec/${zone}`)).enabled, false);
});

test('unknown zones answer 404', async () => {
  for (const method of ['GET', 'POST', 'DELETE']) {
    const answer = await api.call(method, '/api/v1/dnssec/no-such-zone.test');
    assert.equal(answer.status, 404);
    assert.deepEqual(answer.json, { error: 'zone not found', detail: 'no-such-zone.test', code: 'ZONE_NOT_FOUND' });
  }
});
