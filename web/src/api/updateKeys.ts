import { api } from './client';

export interface UpdateGrant {
  name: string;
  match: 'name' | 'subdomain' | 'wildcard';
  types?: string[];
}

export interface UpdateKey {
  key_name: string;
  algorithm: string;
  zone: string;
  created_at: string;
  grants: UpdateGrant[];
  secret?: string; // only in the answer that creates the key
  warning?: string;
  warnings?: string[];
}

export const updateKeyKeys = {
  list: (zone: string) => ['update-keys', zone] as const,
};

const base = (zone: string) => `/api/v1/zones/${encodeURIComponent(zone)}/update-keys`;

export const updateKeysApi = {
  list: (zone: string, signal?: AbortSignal) => api.get<UpdateKey[]>(base(zone), { signal }),
  create: (zone: string, name: string, grants: UpdateGrant[]) => api.post<UpdateKey>(base(zone), { name, grants }),
  remove: (zone: string, keyName: string) => api.delete<{ message: string }>(`${base(zone)}/${encodeURIComponent(keyName)}`),
};
