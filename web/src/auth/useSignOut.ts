import { useQueryClient } from '@tanstack/react-query';
import { useNavigate } from 'react-router-dom';
import { clearToken } from './token';

// Signs out; a notice, when given, is shown above the sign-in form.
export function useSignOut(): (notice?: string) => void {
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  return (notice?: string) => {
    clearToken();
    // Nothing read under the old session may show in the next one.
    queryClient.clear();
    navigate('/login', { replace: true, state: notice ? { notice } : undefined });
  };
}
