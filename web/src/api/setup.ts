import { api } from './client';

export interface ValidateMountAnswer {
  valid?: boolean;
  message?: string;
  error?: string;
  [key: string]: unknown;
}

export interface SetupRunRequest {
  mount_point: string;
  generate_ssl: boolean;
  common_name: string;
  // Stored as the zone defaults: the first name server and its address.
  server_name?: string;
  server_ip?: string;
}

export interface DetectedAddress {
  ip: string;
  warning?: string;
}

export const setupApi = {
  validateMount: (path: string) =>
    api.get<ValidateMountAnswer>('/setup/validate-mount', { query: { path } }),
  detectAddress: () => api.get<DetectedAddress>('/setup/detect-ip'),
  run: (body: SetupRunRequest) => api.post<{ message: string; mount_point: string }>('/setup/run', body),
};

// The installer's live log; each message is one line, "__DONE__" and
// "__FAILED__" end the run.
export const SETUP_LOGS_URL = '/setup/logs';
export const SETUP_DONE = '__DONE__';
export const SETUP_FAILED = '__FAILED__';
