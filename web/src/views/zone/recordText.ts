import type { DnsRecord } from '../../api/records';

// The record's data as a zone file would show it after the type.
export function recordData(record: DnsRecord): string {
  if (record.type === 'MX') return `${record.priority ?? 10} ${record.value}`;
  if (record.type === 'SRV') return `${record.priority ?? 0} ${record.weight ?? 0} ${record.port ?? 0} ${record.value}`;
  return record.value;
}

export function matchesFilter(record: DnsRecord, text: string, type: string): boolean {
  if (type && record.type !== type) return false;
  if (!text) return true;
  const needle = text.toLowerCase();
  return record.name.toLowerCase().includes(needle) || record.value.toLowerCase().includes(needle);
}

// Records that share name, type, value and TTL share an ID; the row key must
// still be unique.
export function rowKey(record: DnsRecord, index: number): string {
  return `${record.id ?? ''}#${index}`;
}
