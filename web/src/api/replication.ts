import { useQuery } from '@tanstack/react-query';
import { api } from './client';

export type SecondaryState = 'in_sync' | 'behind' | 'unreachable' | 'unknown';

export interface ReplicationSettings {
  catalog_zone: string;
  primary_addresses: string[];
  warning?: string;
  warnings?: string[];
}

export interface ReplicationSettingsInput {
  catalog_zone?: string;
  primary_addresses?: string[];
}

export interface Secondary {
  id: string;
  name: string;
  address: string;
  port: number;
  key_name: string;
  created_at: string;
  state: SecondaryState;
  zones_in_sync: number;
  zones_behind: number;
  zones_unknown: number;
  checked_at?: string;
  detail?: string;
}

export interface NewSecondary extends Secondary {
  key_secret: string;
  warning?: string;
  warnings?: string[];
}

export interface SecondaryInput {
  name: string;
  address: string;
  port?: number;
}

export interface ZoneSerials {
  zone: string;
  primary_serial: number | null;
  secondary_serial: number | null;
  state: SecondaryState;
}

export interface SecondaryStatus extends Secondary {
  zones: ZoneSerials[];
}

export interface SecondaryConfig {
  bind: { options: string; statements: string };
  knot: string;
}

export interface ZoneReplication {
  zone: string;
  secondaries: { id: string; name: string; primary_serial: number | null; secondary_serial: number | null; state: SecondaryState }[];
}

export const replicationKeys = {
  settings: ['replication', 'settings'] as const,
  secondaries: ['replication', 'secondaries'] as const,
  status: (id: string) => ['replication', 'status', id] as const,
  zone: (zone: string) => ['replication', 'zone', zone] as const,
};

const secondaryPath = (id: string) => `/api/v1/secondaries/${encodeURIComponent(id)}`;

export const replicationApi = {
  settings: (signal?: AbortSignal) => api.get<ReplicationSettings>('/api/v1/replication/settings', { signal }),
  saveSettings: (input: ReplicationSettingsInput) => api.put<ReplicationSettings>('/api/v1/replication/settings', input),
  list: (signal?: AbortSignal) => api.get<Secondary[]>('/api/v1/secondaries', { signal }),
  create: (input: SecondaryInput) => api.post<NewSecondary>('/api/v1/secondaries', input),
  remove: (id: string) => api.delete<{ message: string; warning?: string }>(secondaryPath(id)),
  status: (id: string, signal?: AbortSignal) => api.get<SecondaryStatus>(`${secondaryPath(id)}/status`, { signal }),
  config: (id: string) => api.get<SecondaryConfig>(`${secondaryPath(id)}/config`),
  zone: (zone: string, signal?: AbortSignal) =>
    api.get<ZoneReplication>(`/api/v1/zones/${encodeURIComponent(zone)}/replication`, { signal }),
};

// The list refreshes on its own: states change as secondaries catch up.
export function useSecondaries() {
  return useQuery({ queryKey: replicationKeys.secondaries, queryFn: ({ signal }) => replicationApi.list(signal), refetchInterval: 15_000 });
}

export const stateLabel: Record<SecondaryState, string> = {
  in_sync: 'In sync',
  behind: 'Behind',
  unreachable: 'Unreachable',
  unknown: 'Unknown',
};

export const stateBadge: Record<SecondaryState, string> = {
  in_sync: 'badge badge-ok',
  behind: 'badge badge-warn',
  unreachable: 'badge badge-danger',
  unknown: 'badge',
};

// "2 in sync · 1 behind · 0 unreachable"
export function stateSummary(list: Secondary[]): string {
  const count = (state: SecondaryState) => list.filter((s) => s.state === state).length;
  return `${count('in_sync')} in sync · ${count('behind')} behind · ${count('unreachable')} unreachable`;
}
