// Zones made from each built-in template and served by the sandbox's named,
// and the lookup tool asking that named (and a loopback address that never
// answers).
import { test, before, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import dgram from 'node:dgram';
import { once } from 'node:events';
import {
  createServedZone, dig, eventually, startDnsService, tidyZoneStorage, uniqueZone, useLoopbackGlue,
} from './dns-helpers.mjs';

let service;
let api;

before(async () => {
  ({ service, api } = await startDnsService());
});
afterEach(() => tidyZoneStorage(api));
after(() => service?.stop());

// What dig +short prints for a template record in `zone`.
function expected(zone, record) {
  const owner = record.name === '@' ? zone : `${record.name}.${zone}`;
  const data = {
    A: record.value,
    CNAME: record.value === '@' ? `${zone}.` : `${record.value}.${zone}.`,
    MX: `${record.priority} ${record.value}.${zone}.`,
    TXT: `"${record.value}"`,
  }[record.type];
  return { owner, type: record.type, data };
}

test('a zone made from each built-in template is served with its records', async () => {
  await useLoopbackGlue(api);
  const templates = await api.expect(200, 'GET', '/api/v1/templates');
  assert.deepEqual(templates.map((t) => t.id), ['basic-web', 'email', 'minimal', 'full-stack']);
  // The values a client asks for when applying; as they stand the record
  // checks refuse them, so no stand-in is ever published.
  const values = { web_address: '192.0.2.80', mail_address: '192.0.2.25', dkim_key: 'MIIBIjANBgkqhkiG9w0BAQEFAAOC' };
  const filled = (records) =>
    records.map((r) => ({ ...r, value: r.value.replace(/\{\{([a-z_]+)\}\}/g, (_, name) => values[name]) }));
  for (const template of templates) {
    const zone = uniqueZone(template.id);
    await createServedZone(api, zone);
    const asked = template.records.filter((r) => r.value.includes('{{'));
    for (const record of asked) {
      const raw = await api.call('POST', '/api/v1/records', { zone_id: zone, ...record });
      assert.equal(raw.status, 400, `${template.id} ${record.name}: ${raw.body}`);
    }
    for (const record of template.records) {
      assert.doesNotMatch(record.value, /0\.0\.0\.0|REPLACE/);
      if (record.type === 'MX' && !record.value.includes('.'))
        assert.ok(template.records.some((r) => r.type === 'A' && r.name === record.value), `${template.id}: mail host address`);
    }
    if (template.records.length > 0) {
      await api.expect(201, 'POST', '/api/v1/records/bulk', { zone_id: zone, records: filled(template.records) });
    }
    for (const record of filled(template.records)) {
      const want = expected(zone, record);
      await eventually(`${want.owner} ${want.type} from ${template.id}`, () => dig(want.owner, want.type),
        (got) => got.includes(want.data));
    }
    if (template.id === 'minimal') assert.deepEqual(await dig(`www.${zone}`, 'A'), []);
  }
});

test('custom templates are stored, listed and deleted', async () => {
  const made = await api.expect(201, 'POST', '/api/v1/templates', {
    name: 'Office', description: 'two hosts', records: [{ name: 'pc', type: 'A', value: '192.0.2.4', ttl: 60 }],
  });
  assert.match(made.id, /^custom-\d+$/);
  const listed = await api.expect(200, 'GET', '/api/v1/templates');
  assert.deepEqual(listed.at(-1), made);
  await api.expect(200, 'DELETE', `/api/v1/templates/${made.id}`);
  assert.equal((await api.expect(200, 'GET', '/api/v1/templates')).length, 4);
});

test('a template is stored only when a zone could take every record of it', async () => {
  const refused = [
    [{ name: 'Office', records: [{ name: '@', type: 'SOA', value: 'ns1 hostmaster 1 2 3 4 5', ttl: 60 }] }, 'records[0]: '],
    [{ name: 'Office', records: [{ name: 'pc', type: 'A', value: 'not-an-address', ttl: 60 }] }, 'records[0]: '],
    [{ name: 'a/b' }, 'name: '],
    [{ name: 'x'.repeat(65) }, 'name: '],
    [{ name: 'Big', records: Array.from({ length: 1001 }, (_, i) => ({ name: `h${i}`, type: 'A', value: '192.0.2.1', ttl: 60 })) }, 'records: '],
  ];
  for (const [body, detail] of refused) {
    const answer = await api.call('POST', '/api/v1/templates', { description: '', ...body });
    assert.equal(answer.status, 400, answer.body);
    assert.equal(answer.json.error, 'invalid template');
    assert.ok(answer.json.detail.startsWith(detail), answer.json.detail);
  }
  assert.equal((await api.expect(200, 'GET', '/api/v1/templates')).length, 4);

  // What is stored applies whole through the bulk endpoint.
  await useLoopbackGlue(api);
  const made = await api.expect(201, 'POST', '/api/v1/templates', {
    name: 'Office_2', description: '', records: [{ name: 'pc', type: 'a', value: '192.0.2.4', ttl: 60 }],
  });
  const zone = uniqueZone('tpl');
  await createServedZone(api, zone);
  const applied = await api.expect(201, 'POST', '/api/v1/records/bulk', { zone_id: zone, records: made.records });
  assert.equal(applied.created, 1);
  assert.equal(applied.skipped, undefined);
  await eventually('pc served', () => dig(`pc.${zone}`, 'A'), (got) => got.includes('192.0.2.4'));
  await api.expect(200, 'DELETE', `/api/v1/templates/${made.id}`);
});

test('a lookup shows what named serves', async () => {
  await useLoopbackGlue(api);
  const zone = uniqueZone('look');
  await createServedZone(api, zone);
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'www', type: 'A', value: '192.0.2.80', ttl: 300 });
  await eventually('www served', () => dig(`www.${zone}`, 'A'), (got) => got.includes('192.0.2.80'));
  const answer = await api.expect(200, 'POST', '/api/v1/admin/lookup', { name: `www.${zone}`, type: ' a ' });
  assert.equal(answer.error, false);
  assert.match(answer.output, /status: NOERROR/);
  assert.match(answer.output, new RegExp(`^www\\.${zone.replace(/\./g, '\\.')}\\.\\s+300\\s+IN\\s+A\\s+192\\.0\\.2\\.80$`, 'm'));
  assert.ok(!answer.output.endsWith('\n'));
});

// dig makes one short try and says in its own words that nobody answered.
test('a lookup of a server that never answers ends with dig giving up', async () => {
  const silent = dgram.createSocket('udp4');
  silent.bind(53, '127.0.0.77');
  await once(silent, 'listening');
  try {
    const answer = await api.expect(200, 'POST', '/api/v1/admin/lookup', { name: 'slow.test', server: '127.0.0.77' });
    assert.equal(answer.error, false);
    assert.match(answer.output, /timed out/);
    assert.match(answer.output, /no servers could be reached$/);
  } finally {
    silent.close();
  }
});
