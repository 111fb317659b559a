import { useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { Navigate } from 'react-router-dom';
import { ApiError } from '../api/client';
import { queryKeys, useAuthStatus, useSetupStatus } from '../api/queries';
import type { SetupStatus } from '../api/types';
import { SetupWizard } from './setup/SetupWizard';

const checks: { key: keyof SetupStatus; label: string }[] = [
  { key: 'bind_installed', label: 'BIND is installed' },
  { key: 'bind_running', label: 'BIND is running' },
  { key: 'config_valid', label: "BIND's configuration is valid" },
  { key: 'mount_point_set', label: 'Zone storage is in place' },
];

// Explains what set-up involves and follows the server's progress; the page
// hands over to sign-in as soon as an admin account exists.
export function SetupPage() {
  const queryClient = useQueryClient();
  const auth = useAuthStatus();
  const setup = useSetupStatus();
  const setupDone = setup.data?.setup_done === true;

  useEffect(() => {
    if (setupDone) void queryClient.invalidateQueries({ queryKey: queryKeys.authStatus });
  }, [setupDone, queryClient]);

  if (auth.data?.admin_configured) return <Navigate to="/login" replace />;

  return (
    <div className="login-screen">
      <div className="login-card setup-card">
        <img className="login-logo" src="/logos/logo.svg" alt="Quorvane DNS Manager" />
        <h1>Set-up needed</h1>
        <p className="muted">
          This host has no admin account yet. Set-up installs and starts BIND, chooses where zone files are
          stored, and creates the admin account that signs in here.
        </p>
        <SetupChecklist status={setup.data} error={setupError(setup.error)} />
        {setup.data?.mount_point && (
          <p className="muted small">
            Zone storage: <code>{setup.data.mount_point}</code>
          </p>
        )}
        <SetupWizard status={setup.data} />
      </div>
    </div>
  );
}

// An answer that is not the status at all (a service without the host check)
// says nothing useful in its parse error.
function setupError(error: Error | null): string | undefined {
  if (!error) return undefined;
  return error instanceof ApiError ? error.message : 'the service does not report it';
}

function SetupChecklist({ status, error }: { status?: SetupStatus; error?: string }) {
  if (error) return <div className="alert alert-error" role="alert">Could not read the set-up status: {error}</div>;
  if (!status) return <p className="muted">Checking this host…</p>;
  return (
    <ul className="checklist" aria-label="Set-up status">
      {checks.map(({ key, label }) => {
        const ok = status[key] === true;
        return (
          <li key={key} className={ok ? 'check-ok' : 'check-missing'} data-check={key} data-ok={ok}>
            <span className="check-mark" aria-hidden="true">{ok ? '✓' : '•'}</span>
            {label}
          </li>
        );
      })}
    </ul>
  );
}
