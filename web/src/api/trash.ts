import { api } from './client';
import type { DnsRecord } from './records';

export interface DeletedRecord {
  id: string;
  name: string;
  type: string;
  value: string;
  ttl: number;
  priority?: number;
  weight?: number;
  port?: number;
  deleted_at: string;
  deleted_by: string;
}

export const trashKeys = {
  zone: (zone: string) => ['deleted-records', zone] as const,
};

const trashPath = (zone: string) => `/api/v1/zones/${encodeURIComponent(zone)}/deleted-records`;

export const trashApi = {
  list: (zone: string, signal?: AbortSignal) => api.get<DeletedRecord[]>(trashPath(zone), { signal }),
  restore: (zone: string, id: string) =>
    api.post<{ record: DnsRecord; warning?: string }>(`${trashPath(zone)}/${encodeURIComponent(id)}/restore`),
};
