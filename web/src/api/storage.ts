import { api, authHeaders } from './client';

export interface ServerConfig {
  mount_point: string;
  bind_conf_path: string;
  bind_service: string;
  listen_addr: string;
  setup_complete: boolean;
}

export interface ConfigInput {
  mount_point?: string;
  bind_conf_path?: string;
  listen_addr?: string;
}

export interface MountCandidate {
  path: string;
  exists: boolean;
  free_space: string;
  current: boolean;
}

export interface MigrationAnswer {
  message: string;
  zones_migrated: number;
  old_mount_point: string;
  new_mount_point: string;
}

export const storageKeys = {
  config: ['config'] as const,
  mounts: ['config', 'mounts'] as const,
};

export const storageApi = {
  config: (signal?: AbortSignal) => api.get<ServerConfig>('/api/v1/config', { signal }),
  save: (input: ConfigInput) => api.put<{ message: string }>('/api/v1/config', input),
  mounts: (signal?: AbortSignal) => api.get<MountCandidate[]>('/api/v1/admin/mounts', { signal }),
  migrate: (path: string) => api.post<MigrationAnswer>('/api/v1/admin/migrate-mount', { new_mount_point: path }),
  // The archive streams from the server; the browser saves it as it comes.
  backup: async (): Promise<{ name: string; blob: Blob }> => {
    const response = await fetch('/api/v1/admin/backup', { headers: authHeaders() });
    if (!response.ok) throw new Error(`Backup failed (${response.status})`);
    const disposition = response.headers.get('Content-Disposition') ?? '';
    const name = /filename=([^;]+)/.exec(disposition)?.[1] ?? 'quorvane-dns-manager-backup.tar.gz';
    return { name, blob: await response.blob() };
  },
};
