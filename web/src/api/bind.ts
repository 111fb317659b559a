import { api } from './client';
import type { ServiceStatus } from './types';

export const bindKeys = {
  status: ['bind-status'] as const,
};

export const bindApi = {
  status: (signal?: AbortSignal) => api.get<ServiceStatus>('/api/v1/bind/status', { signal }),
  reload: () => api.post<{ message: string }>('/api/v1/bind/reload'),
  restart: () => api.post<{ message: string }>('/api/v1/bind/restart'),
  restartManager: () => api.post<{ message: string }>('/api/v1/admin/restart-manager'),
  health: (signal?: AbortSignal) => api.get<{ status: string }>('/health', { signal }),
};
