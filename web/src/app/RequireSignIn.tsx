import { Navigate, Outlet, useLocation } from 'react-router-dom';
import { useAuthStatus } from '../api/queries';
import { getToken } from '../auth/token';
import { CenteredMessage } from './CenteredMessage';

// Guarded views need an admin account on the server and a token here.
export function RequireSignIn() {
  const location = useLocation();
  const auth = useAuthStatus();

  if (auth.isPending) return <CenteredMessage title="Loading…" />;
  if (auth.isError) {
    return (
      <CenteredMessage title="Cannot reach the manager" detail={auth.error.message}>
        <button type="button" className="button" onClick={() => void auth.refetch()}>
          Try again
        </button>
      </CenteredMessage>
    );
  }
  if (!auth.data.admin_configured) {
    // A "no admin yet" kept from before set-up must not send a signed-in
    // user back through /setup: wait for the fresh answer.
    if (auth.isFetching) return <CenteredMessage title="Loading…" />;
    return <Navigate to="/setup" replace />;
  }
  if (!getToken()) {
    return <Navigate to="/login" replace state={{ from: location.pathname + location.search }} />;
  }
  return <Outlet />;
}
