import { useQuery } from '@tanstack/react-query';
import { api, authHeaders } from './client';

// Shapes of the dashboard reads.
export interface QueryEvent {
  time: string;
  client: string;
  name: string;
  type: string;
}

export interface Bucket {
  start: string;
  end: string;
  count: number;
}

export interface TimeSeries {
  buckets: Bucket[];
  total: number;
  range: string;
  path: string;
}

export interface TypeCount {
  type: string;
  count: number;
}

export interface JournalEvent {
  time: string;
  priority: number;
  tone: 'danger' | 'warn' | 'info';
  message: string;
}

interface ZonePage {
  data: unknown[];
  meta: { page: number; limit: number; total: number };
}

export const analyticsKeys = {
  queries: (range: string, buckets: number, zone?: string) => ['analytics-queries', range, buckets, zone ?? ''] as const,
  types: ['analytics-types'] as const,
  events: (n: number, all: boolean) => ['system-events', n, all] as const,
  zoneCount: ['zones', 'count'] as const,
};

export function useQueryVolume(range: string, buckets: number, zone?: string) {
  return useQuery({
    queryKey: analyticsKeys.queries(range, buckets, zone),
    queryFn: ({ signal }) =>
      api.get<TimeSeries>('/api/v1/analytics/queries', { query: { range, buckets, zone }, signal }),
  });
}

export function useRecordTypes() {
  return useQuery({
    queryKey: analyticsKeys.types,
    queryFn: ({ signal }) => api.get<TypeCount[]>('/api/v1/analytics/types', { signal }),
  });
}

// Routine noise (named priming the root) is left out unless `all` is set.
export function useSystemEvents(n: number, all = false) {
  return useQuery({
    queryKey: analyticsKeys.events(n, all),
    queryFn: ({ signal }) =>
      api.get<JournalEvent[]>('/api/v1/system/events', { query: all ? { n, all: 'true' } : { n }, signal }),
  });
}

// The zone count of the dashboard, from the zone list the menus read too.
export function useZoneCount() {
  return useQuery({
    queryKey: analyticsKeys.zoneCount,
    queryFn: ({ signal }) => api.get<ZonePage>('/api/v1/zones', { query: { limit: 500 }, signal }),
    select: (page) => page.meta.total,
  });
}

export interface QueryStreamHandlers {
  onQuery: (event: QueryEvent) => void;
  onError: (message: string) => void;
}

// One server-sent event frame: its event name and data lines joined.
function parseFrame(frame: string): { event: string; data: string } | null {
  let event = 'message';
  const data: string[] = [];
  for (const line of frame.split('\n')) {
    if (line.startsWith(':')) continue;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    const value = colon < 0 ? '' : line.slice(colon + 1).replace(/^ /, '');
    if (field === 'event') event = value;
    else if (field === 'data') data.push(value);
  }
  return data.length ? { event, data: data.join('\n') } : null;
}

function deliver(frame: string, handlers: QueryStreamHandlers) {
  const parsed = parseFrame(frame);
  if (!parsed) return;
  try {
    const value = JSON.parse(parsed.data) as Record<string, unknown>;
    if (parsed.event === 'error') handlers.onError(String(value.message ?? 'The live query stream failed.'));
    else if (parsed.event === 'message' && typeof value.name === 'string') handlers.onQuery(value as unknown as QueryEvent);
  } catch {
    // A frame that is not JSON carries nothing to show.
  }
}

// Reads GET /api/v1/analytics/tail with fetch, so the bearer token travels in
// its header (EventSource can send none, and a token never goes in a URL).
// Resolves when the stream ends; aborting the signal closes it.
export async function readQueryStream(signal: AbortSignal, handlers: QueryStreamHandlers): Promise<void> {
  const response = await fetch('/api/v1/analytics/tail', {
    headers: { Accept: 'text/event-stream', ...authHeaders() },
    signal,
  });
  if (!response.ok || !response.body) {
    let message = `The live query stream failed (HTTP ${response.status}).`;
    try {
      const body = (await response.json()) as { error?: string };
      if (body.error) message = body.error;
    } catch {
      // Not the error envelope: keep the status text.
    }
    handlers.onError(message);
    return;
  }
  const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
  let pending = '';
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    pending += value.replace(/\r\n?/g, '\n');
    let end: number;
    while ((end = pending.indexOf('\n\n')) >= 0) {
      deliver(pending.slice(0, end), handlers);
      pending = pending.slice(end + 2);
    }
  }
}
