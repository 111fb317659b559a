import { api } from './client';

export type ImportStatus = 'new' | 'conflict' | 'invalid';

export interface ScanResult {
  name: string;
  file: string;
  record_count: number;
  serial: string;
  status: ImportStatus;
  current_serial?: string;
  checkzone_output?: string;
}

export interface ScanResponse {
  zones: ScanResult[];
  total: number;
  new: number;
  conflicts: number;
  invalid: number;
}

// Per requested zone name: "ok" or "error: …"; "__zones_conf" when the
// zone declarations could not be written.
export interface ApplyResponse {
  results: Record<string, string>;
  imported: number;
  warning?: string;
  warnings?: string[];
}

export interface PasteInput {
  name: string;
  content: string;
  // Replace a stored zone of that name; without it the service answers 409.
  overwrite?: boolean;
}

// The service's code when a paste would replace a stored zone.
export const IMPORT_REPLACES = 'ZONE_IMPORT_REPLACES';

export interface PasteResponse {
  zone: string;
  message: string;
  warning?: string;
}

export const importKeys = {
  all: ['import-scan'] as const,
  scan: (directory: string) => ['import-scan', directory] as const,
};

export const importApi = {
  scan: (directory: string) => api.post<ScanResponse>('/api/v1/admin/import-scan', { directory }),
  apply: (directory: string, zones: string[]) =>
    api.post<ApplyResponse>('/api/v1/admin/import-apply', { directory, zones }),
  paste: (input: PasteInput) => api.post<PasteResponse>('/api/v1/admin/import-text', input),
};
