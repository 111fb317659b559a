import { api } from './client';

export interface SecuritySettings {
  rate_limit_enabled: boolean;
  rate_limit_login: number;
  rate_limit_api: number;
  admin_login_whitelist: string[];
  api_key_whitelist: string[];
  firewall_enabled: boolean;
  firewall_allowed_ips: string[];
  trusted_proxies: string[];
  metrics_allowed_ips: string[];
}

export const securityKeys = {
  settings: ['security-settings'] as const,
  myAddress: ['my-ip'] as const,
  firewall: ['firewall-status'] as const,
};

export const securityApi = {
  settings: (signal?: AbortSignal) => api.get<SecuritySettings>('/api/v1/security/settings', { signal }),
  save: (settings: SecuritySettings) =>
    api.put<{ message?: string; warning?: string }>('/api/v1/security/settings', settings),
  myAddress: (signal?: AbortSignal) => api.get<{ ip: string }>('/api/v1/security/my-ip', { signal }),
  // Only the status text is shown; a failed read shows as "unavailable".
  firewallStatus: (signal?: AbortSignal) =>
    api
      .get<{ status: string }>('/api/v1/security/firewall/status', { signal })
      .then((answer) => answer?.status ?? 'unavailable')
      .catch(() => 'unavailable'),
};
