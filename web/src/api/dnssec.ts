import { useQuery } from '@tanstack/react-query';
import { api } from './client';

export interface KeyInfo {
  tag: number;
  algorithm: number;
  algorithm_name: string;
  role: string;
  created: string;
  publish: string;
  activate: string;
  inactive: string;
  delete: string;
  key_file: string;
}

export interface DSRecord {
  tag: number;
  algorithm: number;
  digest_algorithm: number;
  digest: string;
  display: string;
}

export interface DnssecStatus {
  zone: string;
  enabled: boolean;
  policy?: string;
  keys: KeyInfo[] | null;
  ds_records: DSRecord[] | null;
  rndc_status?: string;
  key_dir: string;
  note?: string;
}

export interface DnssecSwitched {
  message: string;
  zone: string;
  warning?: string;
}

export const dnssecKey = (zone: string) => ['dnssec', zone] as const;

const path = (zone: string) => `/api/v1/dnssec/${encodeURIComponent(zone)}`;

export function useDnssecStatus(zone: string) {
  return useQuery({
    queryKey: dnssecKey(zone),
    queryFn: ({ signal }) => api.get<DnssecStatus>(path(zone), { signal }),
  });
}

export const enableDnssec = (zone: string) => api.post<DnssecSwitched>(path(zone));
export const disableDnssec = (zone: string) => api.delete<DnssecSwitched>(path(zone));
