import { api } from './client';

export interface ApiToken {
  id: string;
  name: string;
  created_at: string;
  last_used?: string;
}

export interface NewToken {
  message: string;
  token: string;
}

export const tokenKeys = {
  list: ['tokens'] as const,
};

export const tokensApi = {
  list: (signal?: AbortSignal) => api.get<ApiToken[]>('/api/v1/admin/tokens', { signal }),
  create: (name: string) => api.post<NewToken>('/api/v1/admin/tokens', { name }),
  revoke: (id: string) => api.delete<{ message: string }>(`/api/v1/admin/tokens/${encodeURIComponent(id)}`),
};
