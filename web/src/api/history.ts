import { api } from './client';

export interface ZoneVersion {
  version: number;
  serial: string;
  at: string;
  user: string;
  action: string;
  added: number;
  removed: number;
  bytes: number;
}

// A record as BIND reads it: the name absolute, the TTL resolved.
export interface ReadRecord {
  name: string;
  type: string;
  value: string;
  ttl: number;
  priority?: number;
  weight?: number;
  port?: number;
}

export interface ZoneDiff {
  version: number;
  against: number;
  added: ReadRecord[];
  removed: ReadRecord[];
}

export interface RevertAnswer {
  message: string;
  reverted_to: number;
  version?: number;
  serial?: string;
  warning?: string;
  warnings?: string[];
}

export const historyKeys = {
  zone: (zone: string) => ['zone', zone, 'history'] as const,
  diff: (zone: string, version: number, against: number) => ['zone', zone, 'history', 'diff', version, against] as const,
};

const historyPath = (zone: string) => `/api/v1/zones/${encodeURIComponent(zone)}/history`;

export const historyApi = {
  list: (zone: string, signal?: AbortSignal) => api.get<ZoneVersion[]>(historyPath(zone), { signal }),
  // What `version` holds that `against` does not (added) and the reverse (removed).
  diff: (zone: string, version: number, against: number, signal?: AbortSignal) =>
    api.get<ZoneDiff>(`${historyPath(zone)}/${version}/diff`, { query: { against }, signal }),
  revert: (zone: string, version: number) => api.post<RevertAnswer>(`${historyPath(zone)}/${version}/revert`),
};

// How much history every zone keeps; 0 versions turns history off.
export interface HistoryBounds {
  max_versions: number;
  max_bytes: number;
}

export const historyBoundsKeys = { bounds: ['settings', 'history'] as const };

export const historyBoundsApi = {
  get: (signal?: AbortSignal) => api.get<HistoryBounds>('/api/v1/settings/history', { signal }),
  save: (bounds: Partial<HistoryBounds>) => api.put<HistoryBounds>('/api/v1/settings/history', bounds),
};
