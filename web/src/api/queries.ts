import { useQuery } from '@tanstack/react-query';
import { bindApi, bindKeys } from './bind';
import { api } from './client';
import type { AuthStatus, SetupStatus } from './types';

// Query keys, one per read; freshness per key lives in app/queryClient.ts.
export const queryKeys = {
  authStatus: ['auth-status'] as const,
  setupStatus: ['setup-status'] as const,
  bindStatus: bindKeys.status,
};

export function useAuthStatus() {
  return useQuery({
    queryKey: queryKeys.authStatus,
    queryFn: ({ signal }) => api.get<AuthStatus>('/auth/status', { signal }),
  });
}

export function useSetupStatus() {
  return useQuery({
    queryKey: queryKeys.setupStatus,
    queryFn: ({ signal }) => api.get<SetupStatus>('/setup/status', { signal }),
  });
}

export function useBindStatus() {
  return useQuery({
    queryKey: queryKeys.bindStatus,
    queryFn: ({ signal }) => bindApi.status(signal),
  });
}
