// Zone import against the sandbox's named: a directory scan that tells new,
// conflicting, invalid and not-keepable files apart, an apply whose zones
// named then serves, and a paste import served likewise.
import { test, before, afterEach, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  createServedZone, dig, eventually, readZoneFile, startDnsService, tidyZoneStorage, uniqueZone,
  useLoopbackGlue,
} from './dns-helpers.mjs';
import { run } from './service.mjs';

let service;
let api;
let dir;

before(async () => {
  ({ service, api } = await startDnsService());
  dir = await mkdtemp(path.join(tmpdir(), 'import-'));
});
afterEach(() => tidyZoneStorage(api));
after(async () => {
  await rm(dir, { recursive: true, force: true });
  await service?.stop();
});

function zoneText(serial, address, extra = '') {
  return `$TTL 300\n@ IN SOA ns1.example.net. hostmaster.example.net. ( ${serial} 3600 900 604800 300 )\n`
    + `@ IN NS ns1.example.net.\nwww IN A ${address} ; kept as written\n${extra}`;
}

test('a scanned directory is applied and named serves the imported zones', async () => {
  await useLoopbackGlue(api);
  const fresh = uniqueZone('imp-new');
  const taken = uniqueZone('imp-taken');
  const broken = uniqueZone('imp-bad');
  const included = uniqueZone('imp-inc');
  const generated = uniqueZone('imp-gen');
  await createServedZone(api, taken);
  const freshText = zoneText(2024010101, '192.0.2.41');
  await writeFile(path.join(dir, `${fresh}.zone`), freshText);
  await writeFile(path.join(dir, `${taken.toUpperCase()}.ZONE`), zoneText(2030010101, '192.0.2.42'));
  await writeFile(path.join(dir, `${broken}.zone`), zoneText(1, '192.0.2.43', 'www IN CNAME other.example.net.\n'));
  await writeFile(path.join(dir, `${included}.zone`), zoneText(1, '192.0.2.44', '$INCLUDE /etc/hostname\n'));
  await writeFile(path.join(dir, `${generated}.zone`), zoneText(1, '192.0.2.45', '$GENERATE 1-3 h$ A 192.0.2.$\n'));

  const scan = await api.expect(200, 'POST', '/api/v1/admin/import-scan', { directory: dir });
  const byName = Object.fromEntries(scan.zones.map((z) => [z.name, z]));
  assert.equal(byName[fresh].status, 'new');
  assert.equal(byName[fresh].serial, '2024010101');
  assert.equal(byName[fresh].record_count, 2);
  assert.equal(byName[taken].status, 'conflict');
  assert.match(byName[taken].current_serial, /^\d{10}$/);
  assert.equal(byName[broken].status, 'invalid');
  assert.match(byName[broken].checkzone_output, /CNAME/);
  assert.match(byName[included].checkzone_output, /\$INCLUDE/);
  assert.match(byName[generated].checkzone_output, /\$GENERATE/);
  assert.deepEqual([scan.total, scan.new, scan.conflicts, scan.invalid], [5, 1, 1, 3]);

  const applied = await api.expect(200, 'POST', '/api/v1/admin/import-apply', {
    directory: dir, zones: [fresh, taken, included],
  });
  assert.equal(applied.imported, 2);
  assert.equal(applied.results[fresh], 'ok');
  assert.equal(applied.results[taken], 'ok');
  assert.match(applied.results[included], /^error: invalid zone \(line \d+: \$INCLUDE/);
  assert.equal(applied.warning, undefined);

  await eventually(`www.${fresh}`, () => dig(`www.${fresh}`, 'A'), (got) => got.includes('192.0.2.41'));
  await eventually(`www.${taken}`, () => dig(`www.${taken}`, 'A'), (got) => got.includes('192.0.2.42'));
  assert.equal(await readZoneFile(fresh), freshText);
  assert.deepEqual(await dig(`www.${included}`, 'A'), []);
});

test('a pasted zone is stored as sent and served', async () => {
  const zone = uniqueZone('imp-paste');
  const text = zoneText(2024060101, '192.0.2.51');
  const answer = await api.expect(200, 'POST', '/api/v1/admin/import-text', { name: zone, content: text });
  assert.deepEqual(answer, { message: 'zone imported', zone });
  await eventually(`www.${zone}`, () => dig(`www.${zone}`, 'A'), (got) => got.includes('192.0.2.51'));
  assert.equal(await readZoneFile(zone), text);

  const refused = await api.call('POST', '/api/v1/admin/import-text', {
    name: zone, overwrite: true, content: zoneText(2024060102, '192.0.2.52', '$GENERATE 1-2 h$ A 192.0.2.$\n'),
  });
  assert.equal(refused.status, 400);
  assert.equal(refused.json.error, 'invalid zone file');
  assert.equal(await readZoneFile(zone), text);
});

test('a scan names FIFOs, devices and links without reading them, and refuses a NUL in the directory', async () => {
  const tree = await mkdtemp(path.join(tmpdir(), 'import-special-'));
  try {
    const good = uniqueZone('imp-plain');
    await writeFile(path.join(tree, `${good}.zone`), zoneText(1, '192.0.2.46'));
    assert.equal((await run('mkfifo', [path.join(tree, 'fifo.test.zone')])).code, 0);
    await symlink('/dev/zero', path.join(tree, 'zero.test.zone'));
    await symlink('/etc/hostname', path.join(tree, 'outside.test.zone'));
    await mkdir(path.join(tree, 'sub'));
    await symlink('/etc', path.join(tree, 'sub', 'etc'));

    const scan = await api.expect(200, 'POST', '/api/v1/admin/import-scan', { directory: tree });
    const byName = Object.fromEntries(scan.zones.map((z) => [z.name, z]));
    assert.equal(byName[good].status, 'new');
    assert.deepEqual(
      ['fifo.test', 'zero.test', 'outside.test'].map((name) => [name, byName[name].status, byName[name].checkzone_output]),
      [
        ['fifo.test', 'invalid', 'a FIFO, not read'],
        ['zero.test', 'invalid', 'a symbolic link (not followed), not read'],
        ['outside.test', 'invalid', 'a symbolic link (not followed), not read'],
      ],
    );
    assert.equal(scan.total, 4, 'nothing under the linked /etc is listed');

    for (const directory of ['/etc\u0000x', '/etc\u0007']) {
      const answer = await api.call('POST', '/api/v1/admin/import-scan', { directory });
      assert.equal(answer.status, 400, answer.body);
      assert.equal(answer.json.error, 'invalid directory');
    }
    // The service still answers at once.
    await api.expect(200, 'GET', '/api/v1/config');
  } finally {
    await rm(tree, { recursive: true, force: true });
  }
});
