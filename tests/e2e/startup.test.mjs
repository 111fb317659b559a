// Start-up, logging and shutdown of the real binary.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { DEFAULT_CONFIG, SERVICE_DIR, freshHost, launch, run, withService } from './service.mjs';

const refusal = (path) =>
  `Router init failed: JWT_SECRET is missing or set to the insecure default; generate a strong secret in ${path}\n`;
const serverLine = (message) =>
  new RegExp(`^\\[SERVER\\] \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ${message.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`, 'm');

beforeEach(freshHost);

test('start-up refuses a missing or placeholder signing secret', async () => {
  const other = `${SERVICE_DIR}/other.env`;
  const cases = [
    { name: 'no secret anywhere', secret: null, path: DEFAULT_CONFIG },
    { name: 'placeholder in the environment', secret: 'swapthis', path: DEFAULT_CONFIG },
    { name: 'placeholder with blanks in the file', secret: null, file: 'JWT_SECRET=swapthis   \n', path: DEFAULT_CONFIG },
    { name: 'empty CONFIG_FILE means the default', secret: null, env: { CONFIG_FILE: '' }, path: DEFAULT_CONFIG },
    { name: 'the file in use is named', secret: null, env: { CONFIG_FILE: other }, path: other },
    { name: 'plain text even when logging JSON', secret: null, env: { LOG_FORMAT: 'json' }, path: DEFAULT_CONFIG },
  ];
  for (const { name, secret, file, env = {}, path } of cases) {
    await freshHost();
    if (file) await writeFile(DEFAULT_CONFIG, file, { mode: 0o600 });
    const { code, stderr } = await (await launch({ secret, env })).closed;
    assert.equal(code, 1, name);
    assert.ok(stderr.endsWith(refusal(path)), `${name}: ${stderr}`);
  }
});

test('start-up logs its identity, settings and listen address', async () => {
  const cases = [
    { name: 'defaults', mount: '/data/zones', setup: 'false' },
    { name: 'from the file', file: 'MOUNT_POINT=/data/other\nSETUP_COMPLETE=true\n', mount: '/data/other', setup: 'true' },
    { name: 'environment over file', file: 'MOUNT_POINT=/data/other\n', env: { MOUNT_POINT: '/data/env' }, mount: '/data/env', setup: 'false' },
  ];
  for (const { name, file, env = {}, mount, setup } of cases) {
    await freshHost();
    if (file) await writeFile(DEFAULT_CONFIG, file, { mode: 0o600 });
    await withService({ env }, async (service) => {
      const { code, stdout } = await service.stop();
      assert.equal(code, 0, name);
      const lines = stdout.split('\n');
      assert.match(lines[0], serverLine('Quorvane DNS Manager v0.1.0 (Build 042) starting...'), name);
      assert.match(stdout, serverLine(`Config: :${service.port} | Mount: ${mount} | Setup: ${setup}`), name);
      assert.match(stdout, serverLine(`Listening on :${service.port}`), name);
    });
  }
});

test('LOG_FORMAT=json writes the server channel as JSON records', async () => {
  const { service, code, stdout } = await withService({ env: { LOG_FORMAT: 'json' } }, async (running) => ({
    service: running,
    ...(await running.stop()),
  }));
  assert.equal(code, 0);
  assert.doesNotMatch(stdout, /\[SERVER\]/);
  const records = stdout.split('\n').filter((line) => line.startsWith('{"level"'));
  const time = '"time":"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"';
  assert.match(stdout.split('\n')[0], new RegExp(`^\\{"level":"info","msg":"Quorvane DNS Manager v0\\.1\\.0 \\(Build 042\\) starting\\.\\.\\.",${time}\\}$`));
  const messages = records.map((line) => JSON.parse(line).msg);
  assert.ok(messages.includes(`Listening on :${service.port}`), messages.join('\n'));
  assert.ok(messages.includes(`Config: :${service.port} | Mount: /data/zones | Setup: false`));
  assert.ok(messages.includes('Shutting down — flushing firewall chain...'));
  for (const line of records) assert.match(line, new RegExp(`^\\{"level":"info","msg":".*",${time}\\}$`));
});

test('SIGTERM and SIGINT stop the service with status 0 and remove the firewall chain', async () => {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    await freshHost();
    const { code, signal: killedBy, stdout } = await withService({}, async (service) => {
      for (const tool of ['iptables', 'ip6tables']) {
        assert.equal((await run(tool, ['-S', 'QUORVANE-DNS'])).code, 0, `${tool} chain while running`);
        const input = (await run(tool, ['-S', 'INPUT'])).stdout;
        assert.match(input, new RegExp(`--dport ${service.port} -j QUORVANE-DNS$`, 'm'));
      }
      return service.stop(signal);
    });
    assert.equal(killedBy, null, signal);
    assert.equal(code, 0, signal);
    assert.match(stdout, serverLine('Shutting down — flushing firewall chain...'), signal);
    for (const tool of ['iptables', 'ip6tables']) {
      assert.notEqual((await run(tool, ['-S', 'QUORVANE-DNS'])).code, 0, `${tool} chain after ${signal}`);
      assert.doesNotMatch((await run(tool, ['-S', 'INPUT'])).stdout, /QUORVANE-DNS/);
    }
  }
});

test('a taken listen address ends start-up with status 1', async () => {
  await withService({}, async (first) => {
    const second = await launch({ env: { LISTEN_ADDR: `:${first.port}` } });
    const { code, stderr } = await second.closed;
    assert.equal(code, 1);
    assert.match(stderr, /^\[ERROR\] .*Server failed: /m);
  });
});

test('start-up clears what a kill left behind and declares zone files zones.conf lacks', async () => {
  const mount = '/data/startup-repair';
  const dirOf = (zone) => `${mount}/${zone[0]}/${zone[1]}/${zone}`;
  const soa = '$TTL 300\n@ IN SOA ns1.example.net. hostmaster.example.net. 1 3600 900 604800 300\n@ IN NS ns1.example.net.\n';
  await rm(mount, { recursive: true, force: true });
  for (const zone of ['declared.test', 'imported.test', 'empty.test']) await mkdir(dirOf(zone), { recursive: true });
  for (const zone of ['declared.test', 'imported.test']) await writeFile(`${dirOf(zone)}/${zone}.zone`, soa);
  await writeFile(`${mount}/zones.conf`,
    `zone "declared.test" {\n    type master;\n    file "${dirOf('declared.test')}/declared.test.zone";\n};\n`);
  const leftovers = [
    `${mount}/.zones.conf.tmp-Ab12Cd`,
    `${dirOf('declared.test')}/.declared.test.zone.tmp-Zz99yy`,
    `${SERVICE_DIR}/.security.json.tmp-Qw3rT5`,
    '/etc/bind/.named.conf.local.tmp-Kk0Ll1',
  ];
  const kept = [`${dirOf('declared.test')}/notes.txt`, `${mount}/README.tmp-Ab12Cd`, '/etc/bind/.named.conf.local.tmp-old'];
  for (const file of [...leftovers, ...kept]) await writeFile(file, 'half written');
  try {
    await withService({ env: { MOUNT_POINT: mount, BIND_CONF_PATH: '/etc/bind' } }, async (service) => {
      const { stdout } = await service.stop();
      assert.match(stdout, /Start-up repair: declared imported\.test$/m);
    });
    for (const file of leftovers) await assert.rejects(readFile(file), { code: 'ENOENT' }, file);
    for (const file of kept) assert.equal(await readFile(file, 'utf8'), 'half written', file);
    await assert.rejects(readdir(dirOf('empty.test')), { code: 'ENOENT' });
    const conf = await readFile(`${mount}/zones.conf`, 'utf8');
    for (const zone of ['declared.test', 'imported.test']) assert.match(conf, new RegExp(`^zone "${zone}" \\{$`, 'm'));
    assert.equal((await run('named-checkconf', [`${mount}/zones.conf`])).code, 0);
  } finally {
    await rm(mount, { recursive: true, force: true });
    for (const file of kept) await rm(file, { force: true });
  }
});
