// What DNS changes leave behind besides the zone: signed webhook deliveries
// to a loopback receiver and the audit log.
import { test, before, beforeEach, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  answersExactly, createServedZone, findRecord, signature, startDnsService, tidyZoneStorage, uniqueZone,
  useLoopbackGlue, webhookReceiver,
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

const RFC3339_UTC = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?Z$/;

test('record and zone changes reach webhooks signed over the raw body, filtered by event', async () => {
  const all = await webhookReceiver();
  const createdOnly = await webhookReceiver();
  const secret = 'shh <&> secret';
  try {
    await api.expect(201, 'POST', '/api/v1/admin/webhooks', { name: 'all', url: all.url, secret, events: [] });
    await api.expect(201, 'POST', '/api/v1/admin/webhooks', { name: 'created', url: createdOnly.url, events: ['record.created'] });

    const zone = uniqueZone('hooks');
    await createServedZone(api, zone);
    const made = await api.expect(201, 'POST', '/api/v1/records',
      { zone_id: zone, name: 'api', type: 'TXT', value: 'a <b> & c', ttl: 120 });
    const listed = await findRecord(api, zone, 'api', 'TXT');
    assert.equal(made.id, listed.id, 'create answers the ID reads use');
    await api.expect(200, 'PUT', `/api/v1/records/${listed.id}?zone=${zone}`, { name: 'api', type: 'TXT', value: 'moved', ttl: 60 });
    const moved = await findRecord(api, zone, 'api', 'TXT');
    await api.expect(200, 'DELETE', `/api/v1/records/${moved.id}?zone=${zone}`);
    // Neither bulk changes nor restores nor zone updates announce anything.
    await api.expect(201, 'POST', '/api/v1/records/bulk', { zone_id: zone, records: [{ name: 'b', type: 'A', value: '192.0.2.4' }] });
    await api.expect(200, 'POST', `/api/v1/zones/${zone}/deleted-records/${moved.id}/restore`);
    await api.expect(200, 'PUT', `/api/v1/zones/${zone}`, { default_ttl: 600 });
    await api.expect(200, 'DELETE', `/api/v1/zones/${zone}`);

    const expected = {
      'zone.created': { zone },
      'record.created': { zone, record: { id: made.id, name: 'api', ttl: 120, type: 'TXT', value: 'a <b> & c', zone } },
      'record.updated': { zone, record: { id: moved.id, name: 'api', ttl: 60, type: 'TXT', value: 'moved', zone: '' } },
      'record.deleted': { zone, record: { id: moved.id, name: 'api', ttl: 60, type: 'TXT', value: 'moved', zone: '' } },
      'zone.deleted': { zone },
    };
    for (const [event, fields] of Object.entries(expected)) {
      const delivery = await all.next(event);
      const body = delivery.raw.toString('utf8');
      assert.equal(delivery.method, 'POST');
      assert.equal(delivery.url, '/hook');
      assert.equal(delivery.headers['content-type'], 'application/json');
      assert.equal(delivery.headers['user-agent'], 'Quorvane-DNS-Manager/1.0');
      assert.equal(delivery.headers['x-webhook-signature'], signature(secret, delivery.raw), event);
      const sent = JSON.parse(body);
      const keys = ['event', 'zone', ...(fields.record ? ['record'] : []), 'actor', 'timestamp'];
      assert.deepEqual(Object.keys(sent), keys, event);
      assert.deepEqual({ zone: sent.zone, record: sent.record }, { zone: fields.zone, record: fields.record }, event);
      assert.equal(sent.actor, 'token:legacy');
      assert.match(sent.timestamp, RFC3339_UTC);
      if (fields.record) {
        assert.deepEqual(Object.keys(sent.record), ['id', 'name', 'ttl', 'type', 'value', 'zone']);
        assert.ok(!body.includes('<') && !body.includes('&'), 'markup characters travel escaped');
      }
    }
    const onlyCreated = await createdOnly.next('record.created');
    assert.equal(onlyCreated.headers['x-webhook-signature'], undefined, 'no secret, no signature');
    assert.equal(JSON.parse(onlyCreated.raw).record.id, made.id);

    // The test ping is synchronous: every delivery before it has had time to
    // go out, so the counts say nothing else was sent.
    const [hook] = (await api.expect(200, 'GET', '/api/v1/admin/webhooks')).filter((w) => w.name === 'all');
    assert.equal(hook.secret, '***');
    assert.deepEqual(await api.expect(200, 'POST', `/api/v1/admin/webhooks/${hook.id}/test`), { message: 'test ping delivered' });
    const events = all.received.map((d) => JSON.parse(d.raw).event).sort();
    assert.deepEqual(events, [...Object.keys(expected), 'ping'].sort());
    assert.deepEqual(createdOnly.received.map((d) => JSON.parse(d.raw).event), ['record.created']);
  } finally {
    await all.close();
    await createdOnly.close();
  }
});

test('the audit log holds every DNS change in order, with who, where and what', async () => {
  const zone = uniqueZone('audit');
  await createServedZone(api, zone);
  await api.expect(201, 'POST', '/api/v1/records', { zone_id: zone, name: 'www', type: 'A', value: '192.0.2.8' });
  const www = await findRecord(api, zone, 'www', 'A');
  await api.expect(200, 'PUT', `/api/v1/records/${www.id}?zone=${zone}`, { name: 'www', type: 'A', value: '192.0.2.9' });
  const updated = await findRecord(api, zone, 'www', 'A');
  await api.expect(200, 'DELETE', `/api/v1/records/${updated.id}?zone=${zone}`);
  await api.expect(200, 'POST', `/api/v1/zones/${zone}/deleted-records/${updated.id}/restore`);
  await answersExactly(`www.${zone}`, 'A', ['192.0.2.9']);
  const bulk = await api.expect(201, 'POST', '/api/v1/records/bulk', {
    zone_id: zone, records: [{ name: 'a', type: 'A', value: '192.0.2.1' }, { name: 'b', type: 'A', value: '192.0.2.2' }],
  });
  assert.equal(bulk.created, 2);
  const ids = (await api.expect(200, 'GET', `/api/v1/records?zone=${zone}&type=a&name=`))
    .filter((r) => r.name === 'a' || r.name === 'b').map((r) => r.id);
  await api.expect(200, 'POST', '/api/v1/records/bulk-delete', { zone, ids });
  await api.expect(200, 'PUT', `/api/v1/zones/${zone}`, { default_ttl: 600 });
  await api.expect(200, 'GET', `/api/v1/zones/${zone}/export`);
  await api.expect(200, 'DELETE', `/api/v1/zones/${zone}`);

  const log = await api.expect(200, 'GET', '/api/v1/admin/audit-log?n=1000');
  const mine = log.filter((e) => e.zone === zone).reverse();
  const seen = mine.map((e) => [e.action, e.record_name, e.record_type, e.detail]);
  assert.deepEqual(seen, [
    ['CREATE_ZONE', undefined, undefined, undefined],
    ['CREATE_RECORD', 'www', 'A', '192.0.2.8'],
    ['UPDATE_RECORD', 'www', 'A', '192.0.2.9'],
    ['DELETE_RECORD', 'www', 'A', '192.0.2.9'],
    ['RESTORE_RECORD', 'www', 'A', '192.0.2.9'],
    ['BULK_CREATE_RECORDS', undefined, undefined, 'created 2 records'],
    ['BULK_DELETE_RECORDS', undefined, undefined, 'deleted 2 records'],
    ['UPDATE_ZONE', undefined, undefined, undefined],
    ['EXPORT_ZONE', undefined, undefined, undefined],
    ['DELETE_ZONE', undefined, undefined, undefined],
  ]);
  for (const entry of mine) {
    assert.equal(entry.user, 'token:legacy', entry.action);
    assert.equal(entry.ip, '127.0.0.1', entry.action);
  }
});
