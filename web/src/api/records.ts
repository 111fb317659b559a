import { api } from './client';

export const RECORD_TYPES = ['A', 'AAAA', 'CNAME', 'MX', 'NS', 'TXT', 'CAA', 'SRV', 'PTR'] as const;
export type RecordType = (typeof RECORD_TYPES)[number];

export interface DnsRecord {
  id?: string;
  zone_id?: string;
  name: string;
  type: string;
  value: string;
  ttl: number;
  priority?: number;
  weight?: number;
  port?: number;
  created_at?: string;
  updated_at?: string;
}

export interface RecordInput {
  name: string;
  type: string;
  value: string;
  ttl: number;
  priority?: number;
  weight?: number;
  port?: number;
}

export interface RecordChangeAnswer {
  message?: string;
  warning?: string;
}

export const recordKeys = {
  all: ['records'] as const,
  list: (zone?: string) => ['records', { zone: zone ?? '' }] as const,
};

const recordPath = (id: string) => `/api/v1/records/${encodeURIComponent(id)}`;

// Record IDs follow the content: after any change the zone is read again
// before a record is addressed, never the ID a change answered with.
export const recordsApi = {
  list: (zone?: string, signal?: AbortSignal) =>
    api.get<DnsRecord[]>('/api/v1/records', { query: { zone: zone || undefined }, signal }),
  create: (zone: string, input: RecordInput) =>
    api.post<RecordChangeAnswer>('/api/v1/records', { zone_id: zone, ...input }),
  update: (zone: string, id: string, input: RecordInput) =>
    api.put<RecordChangeAnswer>(recordPath(id), input, { query: { zone } }),
  remove: (zone: string, id: string) => api.delete<RecordChangeAnswer>(recordPath(id), { query: { zone } }),
  bulkDelete: (zone: string, ids: string[]) =>
    api.post<{ deleted: number; warning?: string }>('/api/v1/records/bulk-delete', { zone, ids }),
};
