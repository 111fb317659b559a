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

// One table's chain: every source admitted, or only `sources` (loopback first).
export interface FirewallTable {
  restricted: boolean;
  sources: string[];
}

export interface FirewallStatus {
  status: string;
  in_force?: boolean;
  warning?: string;
  rules?: { ports: number[]; ipv4: FirewallTable | null; ipv6: FirewallTable | null };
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
  // A failed read is shown as "unavailable", never retried.
  firewallStatus: (signal?: AbortSignal) =>
    api
      .get<FirewallStatus>('/api/v1/security/firewall/status', { signal })
      .then((answer): FirewallStatus => answer ?? { status: 'unavailable' })
      .catch((): FirewallStatus => ({ status: 'unavailable' })),
};
