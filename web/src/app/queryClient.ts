import { QueryClient, type QueryKey } from '@tanstack/react-query';

const SECOND = 1000;

interface ReadPolicy {
  key: QueryKey;
  freshFor?: number;
  refreshEvery?: number;
}

// How long each read counts as fresh and which ones poll. Polling runs only
// while a view that uses the read is on screen.
export const readPolicies: readonly ReadPolicy[] = [
  { key: ['auth-status'], freshFor: 60 * SECOND },
  { key: ['setup-status'], refreshEvery: 5 * SECOND },
  { key: ['bind-status'], freshFor: 10 * SECOND, refreshEvery: 30 * SECOND },
  { key: ['zones'], freshFor: 5 * SECOND },
  { key: ['zone'], freshFor: 5 * SECOND },
  { key: ['records'], freshFor: 5 * SECOND },
  { key: ['deleted-records'], freshFor: 5 * SECOND },
  { key: ['dnssec'], freshFor: 5 * SECOND },
  { key: ['analytics-queries'], freshFor: 30 * SECOND },
  { key: ['analytics-types'], freshFor: 30 * SECOND },
  { key: ['config'], freshFor: 30 * SECOND },
  { key: ['zone-defaults'], freshFor: 30 * SECOND },
  { key: ['security-settings'], freshFor: 30 * SECOND },
  { key: ['bind-options'], freshFor: 30 * SECOND },
  { key: ['system-events'], freshFor: 15 * SECOND, refreshEvery: 30 * SECOND },
  { key: ['ssl-status'], freshFor: 10 * SECOND },
  { key: ['tokens'], freshFor: 10 * SECOND },
  { key: ['webhooks'], freshFor: 10 * SECOND },
  { key: ['audit-log'], freshFor: 10 * SECOND },
  { key: ['templates'], freshFor: 60 * SECOND },
  { key: ['my-ip'], freshFor: 60 * SECOND },
  { key: ['firewall-status'], refreshEvery: 10 * SECOND },
];

export function createQueryClient(): QueryClient {
  const client = new QueryClient({
    defaultOptions: {
      // Failed reads show their error at once; focus changes never re-read.
      queries: { retry: false, refetchOnWindowFocus: false, staleTime: 0 },
      mutations: { retry: false },
    },
  });
  for (const policy of readPolicies) {
    client.setQueryDefaults(policy.key, {
      staleTime: policy.freshFor ?? 0,
      refetchInterval: policy.refreshEvery ?? false,
    });
  }
  return client;
}
