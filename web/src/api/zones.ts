import { api } from './client';
import type { DnsRecord } from './records';

export interface Zone {
  id: string;
  name: string;
  type: string;
  description?: string;
  status: string;
  nameserver?: string;
  admin_email?: string;
  default_ttl?: number;
  dnssec: boolean;
  created_at: string;
  updated_at: string;
}

export interface ZoneDetail {
  id: string;
  name: string;
  type: string;
  status: string;
  nameserver: string;
  admin_email: string;
  default_ttl: number;
  dnssec: boolean;
  records: DnsRecord[];
}

export interface ZonePage {
  data: Zone[];
  meta: { page: number; limit: number; total: number };
}

export interface CreateZoneInput {
  name: string;
  type: 'master';
  default_ttl: number;
  use_defaults: boolean;
  nameserver?: string;
  admin_email?: string;
  // The address of a name server inside the new zone, written as its glue.
  nameserver_ip?: string;
}

export interface UpdateZoneInput {
  nameserver?: string;
  admin_email?: string;
  default_ttl: number;
  use_defaults: boolean;
}

export interface ZoneChangeAnswer {
  message?: string;
  warning?: string;
  warnings?: string[];
}

export const ZONE_PAGE_SIZE = 50;

export const zoneKeys = {
  lists: ['zones'] as const,
  list: (q: string, page: number) => ['zones', { q, page, limit: ZONE_PAGE_SIZE }] as const,
  // The detail, its raw file and anything else of one zone share this prefix.
  zone: (id: string) => ['zone', id] as const,
  raw: (id: string) => ['zone', id, 'export'] as const,
};

const zonePath = (id: string) => `/api/v1/zones/${encodeURIComponent(id)}`;

export const zonesApi = {
  list: (q: string, page: number, signal?: AbortSignal) =>
    api.get<ZonePage>('/api/v1/zones', { query: { page, limit: ZONE_PAGE_SIZE, q: q || undefined }, signal }),
  get: (id: string, signal?: AbortSignal) => api.get<ZoneDetail>(zonePath(id), { signal }),
  create: (input: CreateZoneInput) => api.post<{ zone: Zone } & ZoneChangeAnswer>('/api/v1/zones', input),
  update: (id: string, input: UpdateZoneInput) => api.put<ZoneChangeAnswer>(zonePath(id), input),
  remove: (id: string) => api.delete<ZoneChangeAnswer>(zonePath(id)),
  // Shown in the page: an inline read, which the service does not count as an export.
  raw: (id: string, signal?: AbortSignal) =>
    api.get<string>(`${zonePath(id)}/export`, { query: { inline: 'true' }, signal, text: true }),
  // The download the administrator asked for: audited as an export.
  download: (id: string) => api.get<string>(`${zonePath(id)}/export`, { text: true }),
};

// The SOA serial of a zone file as the service wrote it; null when the file
// has no readable SOA record.
export function soaSerial(zoneFile: string): string | null {
  const text = zoneFile
    .split('\n')
    .map((line) => line.replace(/;.*$/, ''))
    .join(' ')
    .replace(/[()]/g, ' ');
  const match = /\sSOA\s+\S+\s+\S+\s+(\d+)/i.exec(` ${text}`);
  return match?.[1] ?? null;
}
