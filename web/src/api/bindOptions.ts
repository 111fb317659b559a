import { useQuery } from '@tanstack/react-query';
import { api } from './client';

export interface BindOptions {
  check_names: string;
  hide_version: boolean;
  forwarders: string[];
  forward_mode: string;
  allow_transfer: string[];
  notify_secondaries: boolean;
  rate_limit_rps: number;
  recursion_enabled: boolean;
  allow_recursion: string;
  minimal_responses: boolean;
}

export interface BindOptionsSaved {
  message: string;
  warning?: string;
}

export const bindOptionsKey = ['bind-options'] as const;

export function useBindOptions() {
  return useQuery({
    queryKey: bindOptionsKey,
    queryFn: ({ signal }) => api.get<BindOptions>('/api/v1/admin/bind-options', { signal }),
  });
}

export const saveBindOptions = (options: BindOptions) =>
  api.put<BindOptionsSaved>('/api/v1/admin/bind-options', options);
