// Records created, changed, deleted, restored and bulk-loaded through the API,
// checked against what the sandbox's named answers.
import { test, before, beforeEach, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  answersExactly, answersText, createServedZone, dig, digStatus, digWithTTL, eventually, findRecord,
  readZoneFile, readZonesConf, recordsOf, soaSerial, startDnsService, tidyZoneStorage, uniqueZone,
  useLoopbackGlue,
} from './dns-helpers.mjs';

let service;
let api;

before(async () => {
  ({ service, api } = await startDnsService());
});
beforeEach(() => useLoopbackGlue(api));
// The suites after this one find the zone storage as the sandbox made it.
afterEach(() => tidyZoneStorage(api));
after(() => service?.stop());

// Serial of the zone once named serves a newer one than `previous`.
const servedAfter = (zone, previous) =>
  eventually(`serial of ${zone} above ${previous}`, () => soaSerial(zone), (serial) => serial > previous);

// A quote that lands on the 255-byte cut once escaped: the cut must not split
// the backslash from the quote it escapes.
const LONG_WITH_QUOTE = `${'a'.repeat(254)}"${'b'.repeat(120)}`;
const LONG_PLAIN = `v=DKIM1; k=rsa; p=${'MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA'.repeat(8)}`;

test('every record type is answered by named exactly as sent', async () => {
  const zone = uniqueZone('types');
  await createServedZone(api, zone);
  const cases = [
    { rec: { name: 'host', type: 'A', value: '192.0.2.10' }, ask: [`host.${zone}`, 'A'], want: ['192.0.2.10'] },
    { rec: { name: 'host', type: 'AAAA', value: '2001:db8::10' }, ask: [`host.${zone}`, 'AAAA'], want: ['2001:db8::10'] },
    { rec: { name: '@', type: 'MX', value: 'mail', priority: 20 }, ask: [zone, 'MX'], want: [`20 mail.${zone}.`, '10 mx2.example.net.'] },
    { rec: { name: '@', type: 'MX', value: 'mx2.example.net' }, ask: [zone, 'MX'], want: [`20 mail.${zone}.`, '10 mx2.example.net.'] },
    { rec: { name: '_sip._tcp', type: 'SRV', value: 'sip.example.net', priority: 10, weight: 20, port: 5060 }, ask: [`_sip._tcp.${zone}`, 'SRV'], want: ['10 20 5060 sip.example.net.'] },
    { rec: { name: '@', type: 'CAA', value: '0 issue "letsencrypt.org"' }, ask: [zone, 'CAA'], want: ['0 issue "letsencrypt.org"'] },
    { rec: { name: 'www', type: 'CNAME', value: 'host' }, ask: [`www.${zone}`, 'CNAME'], want: [`host.${zone}.`] },
    { rec: { name: 'rev', type: 'PTR', value: 'host.example.net' }, ask: [`rev.${zone}`, 'PTR'], want: ['host.example.net.'] },
    { rec: { name: '*.wild', type: 'A', value: '192.0.2.77' }, ask: [`anything.wild.${zone}`, 'A'], want: ['192.0.2.77'] },
  ];
  const texts = [
    { name: 'long', value: LONG_PLAIN, want: LONG_PLAIN },
    { name: 'edge', value: LONG_WITH_QUOTE, want: LONG_WITH_QUOTE },
    { name: 'quoted', value: 'say "hi"; then \\ go; ok', want: 'say "hi"; then \\ go; ok' },
    { name: 'wrapped', value: '"v=spf1 -all"', want: 'v=spf1 -all' },
    { name: 'utf8', value: 'grüße ✓', want: 'grüße ✓' },
    { name: 'b255', value: 'x'.repeat(255), want: 'x'.repeat(255) },
    { name: 'b256', value: 'y'.repeat(256), want: 'y'.repeat(256) },
    { name: 'slashes', value: `${'\\'.repeat(200)}z`, want: `${'\\'.repeat(200)}z` },
    { name: 'quotes', value: `q${'"'.repeat(300)}q`, want: `q${'"'.repeat(300)}q` },
    // A cut at 255 bytes falls inside a two-byte character.
    { name: 'accents', value: 'é'.repeat(200), want: 'é'.repeat(200) },
  ];

  for (const { rec } of cases) {
    await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, ttl: 300, ...rec });
  }
  for (const { name, value } of texts) {
    await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name, type: 'TXT', value });
  }

  for (const { rec, ask, want } of cases) {
    assert.deepEqual(await answersExactly(...ask, want), [...want].sort(), `${rec.type} ${rec.name}`);
  }
  // The alias leads to the host's own address.
  assert.deepEqual(await dig(`www.${zone}`, 'A'), ['192.0.2.10', `host.${zone}.`]);
  for (const { name, want } of texts) {
    assert.deepEqual(await answersText(`${name}.${zone}`, [want]), [want], `TXT ${name}`);
  }
  const longAnswer = (await dig(`long.${zone}`, 'TXT'))[0];
  assert.ok(longAnswer.split('" "').length >= 2, 'a text over 255 bytes travels as several strings');

  // The API reads the same values back from the file.
  const listed = await recordsOf(api, zone);
  for (const { name, want } of texts) {
    assert.equal(listed.find((r) => r.name === name && r.type === 'TXT').value, want, `listed TXT ${name}`);
  }
  const srv = listed.find((r) => r.type === 'SRV');
  assert.deepEqual([srv.value, srv.priority, srv.weight, srv.port], ['sip.example.net', 10, 20, 5060]);
});

test('updates and deletes change what named answers, and every change raises the served serial', async () => {
  const zone = uniqueZone('change');
  await createServedZone(api, zone);
  const first = await soaSerial(zone);
  const today = localDate();
  assert.match(String(first), /^\d{8}01$/, 'the first write of a day ends in 01');
  assert.ok(Math.abs(Number(String(first).slice(0, 8)) - today) <= 1, `serial ${first} is dated today (${today})`);

  // The zone ID addresses the zone in any letter case, with or without the root dot.
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: `${zone.toUpperCase()}.`, name: 'app', type: 'A', value: '192.0.2.20', ttl: 300 });
  const afterCreate = await servedAfter(zone, first);
  assert.deepEqual(await digWithTTL(`app.${zone}`, 'A'), [['300', '192.0.2.20']]);

  const { id } = await findRecord(api, zone, 'app', 'A');
  const updated = await api.expect(200, 'PUT', `/api/v1/records/${id}?zone=${zone}`,
    { name: 'app', type: 'A', value: '192.0.2.21', ttl: 600 });
  assert.notEqual(updated.id, id, 'the answer names the record by its new content ID');
  const afterUpdate = await servedAfter(zone, afterCreate);
  assert.deepEqual(await digWithTTL(`app.${zone}`, 'A'), [['600', '192.0.2.21']]);

  const renamed = await findRecord(api, zone, 'app', 'A');
  assert.notEqual(renamed.id, id, 'new content, new ID');
  assert.equal(renamed.id, updated.id, 'the ID the update answered is the one reads use');
  await api.expect(200, 'PUT', `/api/v1/records/${renamed.id}?zone=${zone}`,
    { name: 'api', type: 'A', value: '192.0.2.21', ttl: 600 });
  const afterRename = await servedAfter(zone, afterUpdate);
  assert.equal(await digStatus(`app.${zone}`, 'A'), 'NXDOMAIN');
  assert.deepEqual(await dig(`api.${zone}`, 'A'), ['192.0.2.21']);

  const { id: apiId } = await findRecord(api, zone, 'api', 'A');
  const deleted = await api.expect(200, 'DELETE', `/api/v1/records/${apiId}?zone=${zone}`);
  assert.deepEqual(deleted, { message: 'record deleted' });
  const afterDelete = await servedAfter(zone, afterRename);
  assert.equal(await digStatus(`api.${zone}`, 'A'), 'NXDOMAIN');
  assert.ok(first < afterCreate && afterCreate < afterUpdate && afterUpdate < afterRename && afterRename < afterDelete);

  // A refused change leaves file and serial alone.
  const fileBefore = await readZoneFile(zone);
  const refused = await api.call('POST', '/api/v1/records', { zone_id: zone, name: 'bad', type: 'A', value: '192.0.2.300' });
  assert.equal(refused.status, 400);
  assert.deepEqual(refused.json, { error: 'invalid record', detail: 'A record value must be a valid IPv4 address', code: 'RECORD_INVALID_TYPE' });
  const missing = await api.call('DELETE', `/api/v1/records/${apiId}?zone=${zone}`);
  assert.equal(missing.status, 404);
  assert.deepEqual(missing.json, { error: 'record not found', detail: apiId, code: 'RECORD_NOT_FOUND' });
  assert.equal(await readZoneFile(zone), fileBefore);
  assert.equal(await soaSerial(zone), afterDelete);
});

test('values that would break the zone file are refused and nothing is written', async () => {
  const zone = uniqueZone('refuse');
  await createServedZone(api, zone);
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'txt', type: 'TXT', value: 'fine' });
  await answersExactly(`txt.${zone}`, 'TXT', ['"fine"']);
  const { id } = await findRecord(api, zone, 'txt', 'TXT');
  const served = await soaSerial(zone);
  const file = await readZoneFile(zone);

  const records = [
    ['TXT', 'line one\n@ 60 IN A 192.0.2.66'],
    ['TXT', 'carriage\rreturn'],
    ['TXT', 'tab\there'],
    ['CAA', '0 issue'],
    ['CAA', '256 issue "ca.example.net"'],
    ['CAA', '0 is-sue "ca.example.net"'],
    ['CAA', '0 issue "ca.example.net"\n@ 60 IN A 192.0.2.66'],
    ['MX', 'mail\n@ 60 IN A 192.0.2.66'],
  ];
  for (const [type, value] of records) {
    for (const [method, path, body] of [
      ['POST', '/api/v1/records', { zone_id: zone, name: 'x', type, value }],
      ['PUT', `/api/v1/records/${id}?zone=${zone}`, { name: 'txt', type, value }],
    ]) {
      const answer = await api.call(method, path, body);
      assert.equal(answer.status, 400, `${method} ${type} ${JSON.stringify(value)}: ${answer.body}`);
      assert.equal(answer.json.error, 'invalid record');
      assert.equal(answer.json.code, 'RECORD_INVALID_TYPE');
    }
  }
  const bulk = await api.call('POST', '/api/v1/records/bulk',
    { zone_id: zone, records: records.map(([type, value]) => ({ name: 'x', type, value })) });
  assert.equal(bulk.status, 400);
  assert.equal(bulk.json.details.length, records.length);

  const zoneChanges = [
    { nameserver: 'ns1.example.net.\n@ 60 IN A 192.0.2.66' },
    { nameserver: 'ns1 example.net' },
    { admin_email: 'hostmaster@example.net\n@ 60 IN A 192.0.2.66' },
    { admin_email: 'host master@example.net' },
  ];
  for (const change of zoneChanges) {
    const answer = await api.call('PUT', `/api/v1/zones/${zone}`, change);
    assert.equal(answer.status, 400, `${JSON.stringify(change)}: ${answer.body}`);
    const other = uniqueZone('refuse');
    const created = await api.call('POST', '/api/v1/zones', { name: other, ...change });
    assert.equal(created.status, 400, `create ${JSON.stringify(change)}: ${created.body}`);
    assert.ok(!(await readZonesConf()).includes(other));
  }

  assert.equal(await readZoneFile(zone), file);
  assert.equal(await soaSerial(zone), served);
  assert.equal(await digStatus(`x.${zone}`, 'A'), 'NXDOMAIN');
});

test('a deleted record sits in the trash and, restored, is answered again', async () => {
  const zone = uniqueZone('trash');
  await createServedZone(api, zone);
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'keep', type: 'TXT', value: 'stays', ttl: 300 });
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: '@', type: 'MX', value: 'mail', priority: 5, ttl: 300 });
  await answersExactly(zone, 'MX', [`5 mail.${zone}.`]);
  const mx = await findRecord(api, zone, '@', 'MX');

  assert.deepEqual(await api.expect(200, 'GET', `/api/v1/zones/${zone}/deleted-records`), []);
  await api.expect(200, 'DELETE', `/api/v1/records/${mx.id}?zone=${zone}`);
  await answersExactly(zone, 'MX', []);

  const trash = await api.expect(200, 'GET', `/api/v1/zones/${zone}/deleted-records`);
  assert.equal(trash.length, 1);
  const [entry] = trash;
  assert.deepEqual(Object.keys(entry), ['id', 'name', 'type', 'value', 'ttl', 'priority', 'deleted_at', 'deleted_by']);
  assert.deepEqual([entry.id, entry.name, entry.type, entry.value, entry.ttl, entry.priority, entry.deleted_by],
    [mx.id, '@', 'MX', 'mail', 300, 5, 'token:legacy']);

  const restored = await api.expect(200, 'POST', `/api/v1/zones/${zone}/deleted-records/${entry.id}/restore`);
  assert.deepEqual(Object.keys(restored), ['record']);
  assert.deepEqual([restored.record.name, restored.record.type, restored.record.value, restored.record.priority],
    ['@', 'MX', 'mail', 5]);
  await answersExactly(zone, 'MX', [`5 mail.${zone}.`]);
  assert.deepEqual(await dig(`keep.${zone}`, 'TXT'), ['"stays"']);
  assert.deepEqual(await api.expect(200, 'GET', `/api/v1/zones/${zone}/deleted-records`), []);

  // The trash goes with its zone: a zone made again under the name starts empty.
  await api.expect(200, 'DELETE', `/api/v1/records/${mx.id}?zone=${zone}`);
  assert.equal((await api.expect(200, 'GET', `/api/v1/zones/${zone}/deleted-records`)).length, 1);
  await api.expect(200, 'DELETE', `/api/v1/zones/${zone}`);
  await api.expect(201, 'POST', '/api/v1/zones', { name: zone, nameserver: 'ns1.example.net' });
  assert.deepEqual(await api.expect(200, 'GET', `/api/v1/zones/${zone}/deleted-records`), []);

  const again = await api.call('POST', `/api/v1/zones/${zone}/deleted-records/${entry.id}/restore`);
  assert.equal(again.status, 404);
  assert.deepEqual(again.json, { error: 'deleted record not found', detail: entry.id, code: 'RECORD_NOT_FOUND' });
  assert.equal((await api.call('GET', '/api/v1/zones/nowhere-else.test/deleted-records')).status, 404);
});

test('a bulk create stores the valid items and reports the invalid one; a bulk delete removes them again', async () => {
  const zone = uniqueZone('bulk');
  await createServedZone(api, zone);
  const served = await soaSerial(zone);
  const answer = await api.expect(201, 'POST', '/api/v1/records/bulk', {
    zone_id: zone,
    records: [
      { name: 'one', type: 'A', value: '192.0.2.1', ttl: 300 },
      { name: 'two', type: 'A', value: '192.0.2.999', ttl: 300 },
      { name: 'three', type: 'txt', value: 'third item' },
    ],
  });
  assert.deepEqual(Object.keys(answer).sort(), ['created', 'records', 'skipped']);
  assert.equal(answer.created, 2);
  assert.deepEqual(answer.skipped, ['record[1]: A record value must be a valid IPv4 address']);
  assert.deepEqual(answer.records.map((r) => [r.name, r.type, r.ttl]), [['one', 'A', 300], ['three', 'TXT', 3600]]);
  // Content IDs, the ones later reads and changes use.
  assert.equal(answer.records[0].id, (await findRecord(api, zone, 'one', 'A')).id);
  assert.equal(answer.records[1].id, (await findRecord(api, zone, 'three', 'TXT')).id);

  await answersExactly(`one.${zone}`, 'A', ['192.0.2.1']);
  await answersExactly(`three.${zone}`, 'TXT', ['"third item"']);
  assert.equal(await digStatus(`two.${zone}`, 'A'), 'NXDOMAIN');
  const afterBulk = await soaSerial(zone);
  assert.equal(afterBulk, served + 1, 'one write for the whole request');

  const allBad = await api.call('POST', '/api/v1/records/bulk', {
    zone_id: zone, records: [{ name: 'x', type: 'SOA', value: 'y' }, { name: 'Bad', type: 'A', value: '192.0.2.5' }],
  });
  assert.equal(allBad.status, 400);
  assert.deepEqual(allBad.json, {
    error: 'all records invalid',
    details: ['record[0]: unsupported record type "SOA"', 'record[1]: label "Bad" contains invalid character \'B\''],
  });
  assert.equal(await soaSerial(zone), afterBulk);

  const ids = (await recordsOf(api, zone)).filter((r) => ['one', 'three'].includes(r.name)).map((r) => r.id);
  assert.equal(ids.length, 2);
  const removed = await api.expect(200, 'POST', '/api/v1/records/bulk-delete', { zone, ids: [...ids, 'ffffffff'] });
  assert.deepEqual(removed, { deleted: 2 });
  await answersExactly(`one.${zone}`, 'A', []);
  assert.equal(await digStatus(`three.${zone}`, 'TXT'), 'NXDOMAIN');
  const trash = await api.expect(200, 'GET', `/api/v1/zones/${zone}/deleted-records`);
  assert.deepEqual(trash.map((e) => e.name).sort(), ['one', 'three']);

  const none = await api.call('POST', '/api/v1/records/bulk-delete', { zone, ids: ['ffffffff'] });
  assert.equal(none.status, 404);
  assert.deepEqual(none.json, { error: 'no matching records found', detail: '', code: 'RECORD_NOT_FOUND' });
});

function localDate() {
  const now = new Date();
  return now.getFullYear() * 10000 + (now.getMonth() + 1) * 100 + now.getDate();
}
