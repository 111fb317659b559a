// The dashboard's reads against the sandbox's real named, which writes its
// query log to /var/log/named/query.log: queries made with dig are counted and
// streamed live, rotated copies are read, the journal comes through the
// journalctl stand-in, and a closed stream leaves no tail behind.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { dig, eventually, startDnsService } from './dns-helpers.mjs';
import { run } from './service.mjs';

const QUERY_LOG = '/var/log/named/query.log';
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

let service;
let api;
let key;

before(async () => {
  ({ service, api, key } = await startDnsService());
});
after(() => service?.stop());

const unique = (label) => `${label}-${process.pid}-${Date.now().toString(36)}.example`;

// BIND's stamp in local time: 14-Dec-2026 08:48:37.123
function logStamp(date) {
  const two = (n) => String(n).padStart(2, '0');
  return `${two(date.getDate())}-${MONTHS[date.getMonth()]}-${date.getFullYear()} ` +
    `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}.` +
    String(date.getMilliseconds()).padStart(3, '0');
}

async function queryLogText() {
  const names = (await readdir('/var/log/named')).filter((n) => n === 'query.log' || n.startsWith('query.log.'));
  const texts = await Promise.all(names.map((n) => readFile(`/var/log/named/${n}`, 'utf8')));
  return texts.join('');
}

// Queries for `name` that named has written to its log.
async function loggedQueries(name) {
  const text = await queryLogText();
  return text.split('\n').filter((line) => line.includes(`query: ${name} IN `)).length;
}

async function tailProcesses() {
  const found = [];
  for (const pid of (await readdir('/proc')).filter((p) => /^\d+$/.test(p))) {
    const cmdline = await readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '');
    const args = cmdline.split('\0');
    if (args[0]?.endsWith('tail') && args.includes(QUERY_LOG)) found.push(pid);
  }
  return found;
}

test('queries made with dig are counted, with and without the zone filter', async () => {
  const zone = unique('counted');
  for (const name of [`www.${zone}`, `MAIL.${zone}.`, `${zone}`]) await dig(name, 'A');
  await dig(`bad${zone}`, 'A');
  await eventually('named logs the queries', () => loggedQueries(`bad${zone}`), (n) => n === 1);

  const filtered = await api.expect(200, 'GET', `/api/v1/analytics/queries?range=1h&buckets=12&zone=${zone}.`);
  assert.equal(filtered.total, 3);
  assert.equal(filtered.buckets.length, 12);
  assert.equal(filtered.buckets.at(-1).count >= 1, true, 'the newest bucket holds the queries');
  assert.equal(filtered.range, '1h0m0s');
  assert.equal(filtered.path, QUERY_LOG);

  const all = await api.expect(200, 'GET', '/api/v1/analytics/queries?range=2h&buckets=5');
  const logged = (await queryLogText()).split('\n').filter((l) => /client .*query: \S+ IN \S+/.test(l)).length;
  assert.ok(all.total >= 4, `at least our four queries: ${all.total}`);
  assert.equal(all.total, logged);
  assert.equal(all.buckets.reduce((sum, b) => sum + b.count, 0), all.total);
});

test('rotated copies of the query log are read', async () => {
  const zone = unique('rotated');
  const copy = `${QUERY_LOG}.2`;
  const when = new Date(Date.now() - 30 * 60 * 1000);
  const line = (name) => `${logStamp(when)} client @0x7f0000000001 127.0.0.1#40000 (${name}): query: ${name} IN AAAA +E(0)K (127.0.0.1)`;
  await writeFile(copy, `${line(`a.${zone}`)}\n${line(`b.${zone}`)}\n`);
  try {
    const series = await api.expect(200, 'GET', `/api/v1/analytics/queries?range=3h&buckets=3&zone=${zone}`);
    assert.equal(series.total, 2);
    assert.deepEqual(series.buckets.map((b) => b.count), [0, 0, 2]);
  } finally {
    await rm(copy, { force: true });
  }
});

test('the live stream delivers a dig as it happens, and closing it ends tail', async () => {
  const name = `live.${unique('stream')}`;
  const controller = new AbortController();
  const response = await fetch(`http://127.0.0.1:${service.port}/api/v1/analytics/tail`, {
    headers: { 'X-API-Key': key }, signal: controller.signal,
  });
  assert.equal(response.status, 200);
  assert.equal(response.headers.get('content-type'), 'text/event-stream');
  assert.equal(response.headers.get('x-accel-buffering'), 'no');
  await eventually('tail runs', tailProcesses, (pids) => pids.length === 1);

  const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
  let text = '';
  let event;
  // tail starts at the log's end once it runs: keep asking until one arrives.
  const digging = setInterval(() => { dig(name, 'TXT').catch(() => {}); }, 300);
  try {
    while (!event) {
      const { value, done } = await reader.read();
      assert.equal(done, false, `the stream ended early: ${text}`);
      text += value;
      for (const frame of text.split('\n\n')) {
        if (!frame.startsWith('data: ')) continue;
        const data = JSON.parse(frame.slice(6));
        if (data.name === name) event = data;
      }
    }
  } finally {
    clearInterval(digging);
  }
  assert.deepEqual(Object.keys(event), ['time', 'client', 'name', 'type']);
  assert.equal(event.type, 'TXT');
  assert.equal(event.client, '127.0.0.1');
  assert.match(event.time, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,3})?(Z|[+-]\d\d:\d\d)$/);

  controller.abort();
  await reader.cancel().catch(() => {});
  await eventually('tail ends with the stream', tailProcesses, (pids) => pids.length === 0);
});

test('journal events come from journalctl, newest first; routine root priming only when asked', async () => {
  const events = await api.expect(200, 'GET', '/api/v1/system/events?n=5&all=true');
  const journal = await run('journalctl', ['-u', 'named.service', '-n', '5', '--output=json', '--no-pager', '--reverse']);
  const expected = journal.stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line));
  assert.ok(expected.length > 0, 'named has written its log');
  assert.deepEqual(events.map((e) => e.message), expected.map((e) => e.MESSAGE));
  assert.deepEqual(events.map((e) => e.priority), expected.map((e) => Number(e.PRIORITY)));
  for (const e of events) {
    assert.deepEqual(Object.keys(e), ['time', 'priority', 'tone', 'message']);
    assert.equal(e.tone, e.priority <= 3 ? 'danger' : e.priority === 4 ? 'warn' : 'info');
  }
  assert.ok((await api.expect(200, 'GET', '/api/v1/system/events?n=1000')).length <= 50);

  // The sandbox has no route to the root servers: named's journal is full of
  // priming attempts, which the default answer leaves out.
  const everything = await api.expect(200, 'GET', '/api/v1/system/events?n=500&all=true');
  const routine = (e) => e.priority > 3 && /resolving '\.\/|resolver priming query complete|Unable to fetch DNSKEY set '\.'/.test(e.message);
  assert.ok(everything.some(routine), 'named tried to prime the root');
  const quiet = await api.expect(200, 'GET', '/api/v1/system/events?n=500');
  assert.deepEqual(quiet.filter(routine), []);
  const others = new Set(everything.filter((e) => !routine(e)).map((e) => e.message));
  for (const message of others) assert.ok(quiet.some((e) => e.message === message), `kept: ${message}`);
});
