import type { TemplateRecord } from './templates';

// Values a template asks for when it is applied, written {{name}} in its
// records. A record whose value is not given is left out, never published
// with a stand-in.
export const TEMPLATE_VALUES: Record<string, string> = {
  web_address: 'Web address (IPv4 or IPv6)',
  mail_address: "Mail host's address (IPv4 or IPv6)",
  dkim_key: 'DKIM public key (the p= value)',
};

const PARAMETER = /\{\{([a-z_]+)\}\}/g;

export function templateParameters(records: TemplateRecord[]): string[] {
  const names = new Set<string>();
  for (const record of records) for (const match of record.value.matchAll(PARAMETER)) names.add(match[1] ?? '');
  return [...names];
}

export function valueLabel(name: string): string {
  return TEMPLATE_VALUES[name] ?? name.replace(/_/g, ' ');
}

function describe(record: TemplateRecord): string {
  return `${record.name} ${record.type}`;
}

// The template's records with the values filled in, and what was left out
// and why.
export function fillTemplate(
  records: TemplateRecord[],
  values: Record<string, string>,
  zone: string,
): { records: TemplateRecord[]; leftOut: string[] } {
  const kept: TemplateRecord[] = [];
  const leftOut: string[] = [];
  for (const record of records) {
    const missing = [...record.value.matchAll(PARAMETER)].map((m) => m[1] ?? '').filter((name) => !values[name]?.trim());
    if (missing.length > 0) {
      leftOut.push(`${describe(record)} (no value for ${valueLabel(missing[0] ?? '').replace(/ \(.*\)$/, '')})`);
      continue;
    }
    const value = record.value.replace(PARAMETER, (_, name: string) => (values[name] ?? '').trim());
    let type = record.type;
    // An address record given an IPv6 address is an AAAA record.
    if (type === 'A' && value.includes(':')) type = 'AAAA';
    kept.push({ ...record, type, value });
  }
  // A mail host inside the zone without its address would be a dead end.
  const hasAddress = (name: string) => kept.some((r) => (r.type === 'A' || r.type === 'AAAA') && r.name === name);
  const result = kept.filter((record) => {
    if (record.type !== 'MX') return true;
    const target = record.value.replace(/\.$/, '');
    const inside = !record.value.includes('.') ? target : target.endsWith(`.${zone}`) ? target.slice(0, -zone.length - 1) : null;
    if (inside === null || hasAddress(inside)) return true;
    leftOut.push(`${describe(record)} (its mail host ${inside} has no address)`);
    return false;
  });
  return { records: result, leftOut };
}
