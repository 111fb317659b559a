// Shapes of the answers the client reads so far.

export interface AuthStatus {
  admin_configured: boolean;
}

export interface LoginAnswer {
  token: string;
}

export interface ServiceStatus {
  name: string;
  status: 'running' | 'stopped' | string;
  message?: string;
}

export interface SetupStatus {
  bind_installed: boolean;
  bind_running: boolean;
  config_valid: boolean;
  mount_point_set: boolean;
  setup_done: boolean;
  installing: boolean;
  failed: boolean;
  mount_point?: string;
}
