// Second name servers for the replication tests: a network namespace of its
// own inside the sandbox, joined to the sandbox's by a veth pair, holding a
// stock named and a knotd configured only from the service's snippets.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { run } from './service.mjs';
import { STATE } from './bind-helpers.mjs';

export const PRIMARY = '10.53.0.1';
export const BIND_SECONDARY = '10.53.0.2';
export const KNOT_SECONDARY = '10.53.0.3';
const OPTIONS = '/etc/bind/named.conf.options';

async function must(program, args) {
  const answer = await run(program, args);
  if (answer.code !== 0) throw new Error(`${program} ${args.join(' ')}: ${answer.stderr}${answer.stdout}`);
  return answer.stdout;
}

// The namespace lives as long as its holder process.
export async function secondaryNetwork() {
  const holder = spawn('unshare', ['--net', 'sleep', 'infinity'], { stdio: 'ignore' });
  await new Promise((resolve) => setTimeout(resolve, 200));
  const ns = `/proc/${holder.pid}/ns/net`;
  const inside = (program, args) => must('nsenter', [`--net=${ns}`, program, ...args]);
  await must('ip', ['link', 'add', 'qsec0', 'type', 'veth', 'peer', 'name', 'qsec1', 'netns', String(holder.pid)]);
  await must('ip', ['addr', 'add', `${PRIMARY}/24`, 'dev', 'qsec0']);
  await must('ip', ['link', 'set', 'qsec0', 'up']);
  await inside('ip', ['link', 'set', 'lo', 'up']);
  for (const address of [BIND_SECONDARY, KNOT_SECONDARY]) await inside('ip', ['addr', 'add', `${address}/24`, 'dev', 'qsec1']);
  await inside('ip', ['link', 'set', 'qsec1', 'up']);
  // The primary answers on the veth address too.
  const options = await readFile(OPTIONS, 'utf8');
  await writeFile(OPTIONS, options.replace('listen-on { 127.0.0.1; };', `listen-on { 127.0.0.1; ${PRIMARY}; };`));
  await must('rndc', ['reconfig']);
  return {
    ns,
    inside,
    // dig run from the secondaries' side (source 10.53.0.2).
    digFromOutside: (args) => run('nsenter', [`--net=${ns}`, 'dig', '-b', BIND_SECONDARY, '+time=2', '+tries=1', ...args]),
    close: async () => {
      holder.kill('SIGKILL');
      await run('ip', ['link', 'del', 'qsec0']);
    },
  };
}

function daemon(net, argv, log) {
  const child = spawn('nsenter', [`--net=${net.ns}`, ...argv], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  return {
    child,
    output: () => output,
    stop: async () => {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      await Promise.race([once(child, 'exit'), new Promise((r) => setTimeout(r, 10000))]);
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      await writeFile(log, output).catch(() => {});
    },
  };
}

// A minimal named.conf plus the snippet, checked by named-checkconf, then named.
export async function startBindSecondary(net, snippet) {
  const dir = `${STATE}/ns2`;
  await rm(dir, { recursive: true, force: true });
  await mkdir(dir, { recursive: true });
  const conf = `${dir}/named.conf`;
  await writeFile(conf, `options {
    directory "${dir}";
    pid-file "${dir}/named.pid";
    session-keyfile "${dir}/session.key";
    listen-on { ${BIND_SECONDARY}; };
    listen-on-v6 { none; };
    recursion no;
${snippet.options}};
controls { };
${snippet.statements}`);
  await must('named-checkconf', [conf]);
  return daemon(net, ['named', '-g', '-c', conf], `${dir}/named.log`);
}

// Knot keeps member zones in its default storage, /var/lib/knot: a private
// one inside the sandbox, so nothing reaches the host and no earlier run's
// catalog lingers.
export const KNOT_STORAGE = '/var/lib/knot';

// A minimal knot.conf plus the snippet, checked by knotc, then knotd.
export async function startKnotSecondary(net, snippet) {
  const dir = `${STATE}/ns3`;
  await rm(dir, { recursive: true, force: true });
  await mkdir(dir, { recursive: true });
  await mkdir(KNOT_STORAGE, { recursive: true });
  await must('mount', ['-t', 'tmpfs', '-o', 'mode=0770,size=64m', 'qsec-knot', KNOT_STORAGE]);
  const conf = `${dir}/knot.conf`;
  await writeFile(conf, `server:
  listen: ${KNOT_SECONDARY}@53
  rundir: ${dir}

log:
  - target: stderr
    any: info

database:
  storage: ${dir}

${snippet}`);
  await must('knotc', ['-c', conf, 'conf-check']);
  return daemon(net, ['knotd', '-c', conf], `${dir}/knotd.log`);
}

// The serial `server` answers for zone's SOA, or null.
export async function serialAt(server, zone) {
  const answer = await run('dig', [`@${server}`, '+time=1', '+tries=1', '+short', zone, 'SOA']);
  const fields = answer.stdout.trim().split(/\s+/);
  return answer.code === 0 && fields.length >= 7 ? Number(fields[2]) : null;
}

export async function answerAt(server, name, type) {
  const answer = await run('dig', [`@${server}`, '+time=1', '+tries=1', '+short', name, type]);
  return answer.stdout.split('\n').filter(Boolean).sort();
}

// The RRSIG records over name's `type` set, as +short prints them ("SOA 13 2 ...").
export async function signaturesAt(server, name, type) {
  const answer = await run('dig', [`@${server}`, '+time=1', '+tries=1', '+dnssec', '+short', name, type]);
  return answer.stdout.split('\n').filter((line) => line.startsWith(`${type} `));
}
