import { api } from './client';

export interface TemplateRecord {
  name: string;
  type: string;
  value: string;
  ttl: number;
  priority?: number;
}

export interface ZoneTemplate {
  id: string;
  name: string;
  description: string;
  builtin: boolean;
  records: TemplateRecord[];
}

export interface TemplateInput {
  name: string;
  description: string;
  records: TemplateRecord[];
}

export const templateKeys = {
  list: ['templates'] as const,
};

export const templatesApi = {
  list: (signal?: AbortSignal) => api.get<ZoneTemplate[]>('/api/v1/templates', { signal }),
  create: (input: TemplateInput) => api.post<ZoneTemplate>('/api/v1/templates', input),
  remove: (id: string) => api.delete<{ message: string }>(`/api/v1/templates/${encodeURIComponent(id)}`),
  // Applying a template is creating its records in the new zone.
  apply: (zone: string, records: TemplateRecord[]) => api.post<unknown>('/api/v1/records/bulk', { zone_id: zone, records }),
};
