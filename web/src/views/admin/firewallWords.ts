import type { FirewallStatus, FirewallTable } from '../../api/security';

const LOOPBACK = ['127.0.0.0/8', '::1/128'];

// "198.51.100.7" for a single address, the network as it is otherwise.
function sourceText(source: string): string {
  if (LOOPBACK.includes(source)) return `this host (${source.replace(/\/128$/, '')})`;
  return source.replace(/\/(32|128)$/, '');
}

function listText(items: string[]): string {
  if (items.length <= 1) return items.join('');
  return `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}

function portsText(ports: number[]): string {
  return `${ports.length === 1 ? 'port' : 'ports'} ${listText(ports.map(String))}`;
}

function tableText(family: string, table: FirewallTable | null, ports: string): string {
  if (!table) return `${family}: no rules applied by this service.`;
  if (!table.restricted) return `${family}: every address may reach ${ports}.`;
  return `${family}: only ${listText(table.sources.map(sourceText))} may reach ${ports}; everything else is dropped.`;
}

// What the rules in force do, one sentence per line; the problem, when the
// rules asked for are not in force, comes first.
export function firewallWords(answer: FirewallStatus): { lines: string[]; problem?: string } {
  const problem = answer.in_force === false ? answer.warning ?? 'The firewall rules are not in force.' : undefined;
  if (!answer.rules) {
    const text = answer.status.startsWith('unavailable') ? 'The firewall state is unavailable.' : answer.status;
    return { lines: [text], problem };
  }
  const ports = portsText(answer.rules.ports);
  return {
    lines: [tableText('IPv4', answer.rules.ipv4, ports), tableText('IPv6', answer.rules.ipv6, ports)],
    problem,
  };
}
