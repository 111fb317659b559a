import { api } from './client';

export const WEBHOOK_EVENTS = [
  'zone.created',
  'zone.deleted',
  'record.created',
  'record.updated',
  'record.deleted',
  'zone.reverted',
  'secondary.unreachable',
  'secondary.in_sync',
] as const;

export interface Webhook {
  id: string;
  name: string;
  url: string;
  secret?: string;
  events: string[];
  created_at: string;
  last_triggered?: string;
}

export interface WebhookInput {
  name: string;
  url: string;
  secret?: string;
  events: string[];
}

export const webhookKeys = {
  list: ['webhooks'] as const,
};

const webhookPath = (id: string) => `/api/v1/admin/webhooks/${encodeURIComponent(id)}`;

export const webhooksApi = {
  list: (signal?: AbortSignal) => api.get<Webhook[]>('/api/v1/admin/webhooks', { signal }),
  create: (input: WebhookInput) => api.post<Webhook>('/api/v1/admin/webhooks', input),
  remove: (id: string) => api.delete<{ message: string }>(webhookPath(id)),
  test: (id: string) => api.post<{ message: string }>(`${webhookPath(id)}/test`),
};
