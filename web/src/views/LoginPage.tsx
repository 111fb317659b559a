import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState, type FormEvent } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { api } from '../api/client';
import { queryKeys } from '../api/queries';
import type { LoginAnswer } from '../api/types';
import { needsSetup, returnPath, signInMessage } from '../auth/signIn';
import { setToken } from '../auth/token';
import { TextField } from './TextField';

interface Credentials {
  username: string;
  password: string;
}

export function LoginPage() {
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const location = useLocation();
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const notice = (location.state as { notice?: unknown } | null)?.notice;

  const login = useMutation({
    mutationFn: (credentials: Credentials) => api.post<LoginAnswer>('/auth/login', credentials),
    onSuccess: (answer) => {
      if (typeof answer?.token !== 'string' || answer.token === '') {
        setMessage(signInMessage(undefined));
        return;
      }
      setToken(answer.token);
      // A token proves the account exists, whatever an older status said.
      queryClient.setQueryData(queryKeys.authStatus, { admin_configured: true });
      navigate(returnPath((location.state as { from?: unknown } | null)?.from), { replace: true });
    },
    onError: (error) => {
      if (needsSetup(error)) {
        // A cached status may still claim an account; set-up must read it anew
        // rather than bounce straight back here.
        queryClient.removeQueries({ queryKey: queryKeys.authStatus });
        navigate('/setup', { replace: true });
      } else {
        setMessage(signInMessage(error));
      }
    },
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setMessage(null);
    login.mutate({ username, password });
  };

  return (
    <div className="login-screen">
      <form className="login-card" onSubmit={submit} noValidate>
        <img className="login-logo" src="/logos/logo.svg" alt="Quorvane DNS Manager" />
        <h1>Sign in</h1>
        <p className="muted">Manage the zones and the BIND server on this host.</p>
        <TextField label="Username" name="username" autoComplete="username" autoFocus value={username} onChange={setUsername} />
        <TextField
          label="Password"
          name="password"
          type="password"
          autoComplete="current-password"
          value={password}
          onChange={setPassword}
        />
        {typeof notice === 'string' && !message && (
          <div className="alert alert-info" role="status">
            {notice}
          </div>
        )}
        {message && (
          <div className="alert alert-error" role="alert">
            {message}
          </div>
        )}
        <button type="submit" className="button button-primary button-wide" disabled={login.isPending}>
          {login.isPending ? 'Signing in…' : 'Sign in'}
        </button>
      </form>
    </div>
  );
}
