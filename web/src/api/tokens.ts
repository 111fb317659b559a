import { api } from './client';

export type TokenAccess = 'read' | 'records' | 'zones' | 'admin';

// What a scoped token may touch; a token without one is an admin token.
export interface TokenScope {
  zones: string[];
  record_types?: string[];
  record_names?: string[];
  access: TokenAccess;
}

export interface ApiToken {
  id: string;
  name: string;
  created_at: string;
  last_used?: string;
  scope?: TokenScope;
  expires_at?: string;
}

export interface NewToken {
  message: string;
  token: string;
  id?: string;
  scope?: TokenScope;
  expires_at?: string;
}

export interface TokenRequest {
  name: string;
  scope?: TokenScope;
  expires_at?: string;
}

export const tokenKeys = {
  list: ['tokens'] as const,
};

export const tokensApi = {
  list: (signal?: AbortSignal) => api.get<ApiToken[]>('/api/v1/admin/tokens', { signal }),
  create: (request: TokenRequest) => api.post<NewToken>('/api/v1/admin/tokens', request),
  revoke: (id: string) => api.delete<{ message: string }>(`/api/v1/admin/tokens/${encodeURIComponent(id)}`),
};
