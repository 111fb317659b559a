import { api } from './client';

export interface AuditEntry {
  timestamp: string;
  user: string;
  ip?: string;
  action: string;
  zone?: string;
  record_name?: string;
  record_type?: string;
  detail?: string;
}

export const AUDIT_ENTRIES = 200;

export const auditKeys = {
  log: ['audit-log', AUDIT_ENTRIES] as const,
};

export const auditApi = {
  newest: (signal?: AbortSignal) =>
    api.get<AuditEntry[]>('/api/v1/admin/audit-log', { query: { n: AUDIT_ENTRIES }, signal }),
};
