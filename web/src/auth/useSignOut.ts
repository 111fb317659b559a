import { useQueryClient } from '@tanstack/react-query';
import { useNavigate } from 'react-router-dom';
import { clearToken } from './token';

export function useSignOut(): () => void {
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  return () => {
    clearToken();
    // Nothing read under the old session may show in the next one.
    queryClient.clear();
    navigate('/login', { replace: true });
  };
}
