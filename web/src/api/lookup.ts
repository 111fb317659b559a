import { api } from './client';

export const LOOKUP_TYPES = ['A', 'AAAA', 'MX', 'TXT', 'NS', 'CNAME', 'SOA', 'PTR', 'CAA', 'SRV', 'ANY'] as const;

export interface LookupInput {
  name: string;
  type: string;
  server: string;
}

export interface LookupAnswer {
  output: string;
  error: boolean;
}

export const lookupApi = {
  run: (input: LookupInput) => api.post<LookupAnswer>('/api/v1/admin/lookup', input),
};

// The lookup view for a record's owner: "@" is the zone itself.
export function lookupPath(zone: string, name: string, type: string): string {
  const fqdn = name === '@' ? zone : `${name}.${zone}`;
  return `/tools/lookup?${new URLSearchParams({ name: fqdn, type }).toString()}`;
}
