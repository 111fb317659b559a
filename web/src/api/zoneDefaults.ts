import { api } from './client';

export interface ZoneDefaults {
  nameservers: string[];
  admin_email: string;
  server_ip: string;
}

export interface DetectedAddress {
  ip: string;
  warning?: string;
}

export const zoneDefaultsKeys = {
  defaults: ['zone-defaults'] as const,
};

export const zoneDefaultsApi = {
  get: (signal?: AbortSignal) => api.get<ZoneDefaults>('/api/v1/settings/zone-defaults', { signal }),
  save: (defaults: ZoneDefaults) =>
    api.put<{ message: string; defaults: ZoneDefaults }>('/api/v1/settings/zone-defaults', defaults),
  detectAddress: () => api.get<DetectedAddress>('/api/v1/settings/zone-defaults/detect-ip'),
};
