import { api } from './client';

export interface CertInfo {
  cert_path: string;
  key_path: string;
  expiry: string;
  subject: string;
  issuer: string;
  valid: boolean;
  days_left: number;
}

export interface SslStatus {
  enabled: boolean;
  listen_addr: string;
  cert_path: string;
  key_path: string;
  cert: CertInfo | null;
}

export interface PasswordChange {
  current_password: string;
  new_password: string;
}

export const settingsKeys = {
  ssl: ['ssl-status'] as const,
};

export const settingsApi = {
  ssl: (signal?: AbortSignal) => api.get<SslStatus>('/api/v1/settings/ssl/status', { signal }),
  generateCertificate: (common_name: string, years: number) =>
    api.post<{ success: boolean; message: string; cert: CertInfo }>('/api/v1/settings/ssl/generate', { common_name, years }),
  saveHttps: (enabled: boolean, listen_addr: string) =>
    api.put<{ success: boolean; message: string }>('/api/v1/settings/ssl/config', { enabled, listen_addr }),
  changePassword: (change: PasswordChange) => api.post<{ message: string }>('/api/v1/config/password', change),
};
