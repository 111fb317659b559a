import { api } from './client';

// The parts of the API document the reference page shows.
export interface ApiOperation {
  summary?: string;
  tags?: string[];
  responses?: Record<string, unknown>;
}
export interface ApiDocument {
  info: { title: string; version: string; description?: string };
  paths: Record<string, Record<string, ApiOperation>>;
}

export const referenceKeys = { document: ['openapi'] as const };

export const referenceApi = {
  document: (signal?: AbortSignal) => api.get<ApiDocument>('/api/v1/openapi.json', { signal }),
};
