import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { api } from '../api/client';
import { queryKeys } from '../api/queries';
import { TextField } from './TextField';

const MIN_PASSWORD = 8;

// The wizard's last step: the one admin account. Once it exists the page
// shows so for a moment, re-reads the host's state and hands over to sign-in.
export function CreateAdminForm() {
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const [created, setCreated] = useState(false);

  const create = useMutation({
    mutationFn: () => api.post('/setup/admin', { username, password }),
    onSuccess: () => setCreated(true),
    onError: (error) => setMessage(error.message || 'Failed to create admin'),
  });

  useEffect(() => {
    if (!created) return;
    // The host's state is re-read only on leaving: a fresh "admin configured"
    // would send the set-up page to sign-in before this message is seen.
    const timer = window.setTimeout(() => {
      void queryClient.invalidateQueries({ queryKey: queryKeys.setupStatus });
      void queryClient.invalidateQueries({ queryKey: queryKeys.authStatus });
      navigate('/login', { replace: true });
    }, 800);
    return () => window.clearTimeout(timer);
  }, [created, navigate, queryClient]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setMessage(null);
    if (password.length < MIN_PASSWORD) return setMessage(`The password needs ${MIN_PASSWORD} characters or more.`);
    if (password !== confirm) return setMessage('The two passwords differ.');
    create.mutate();
  };

  if (created) {
    return (
      <div className="alert alert-info" role="status">
        Admin account created. Taking you to sign-in…
      </div>
    );
  }

  return (
    <form className="setup-admin" onSubmit={submit} noValidate aria-label="Create the admin account">
      <h2>Admin account</h2>
      <TextField label="Username" name="username" autoComplete="username" value={username} onChange={setUsername} />
      <TextField
        label="Password"
        name="password"
        type="password"
        autoComplete="new-password"
        value={password}
        onChange={setPassword}
      />
      <TextField
        label="Confirm password"
        name="confirm"
        type="password"
        autoComplete="new-password"
        value={confirm}
        onChange={setConfirm}
      />
      {message && (
        <div className="alert alert-error" role="alert">
          {message}
        </div>
      )}
      <button type="submit" className="button button-primary button-wide" disabled={create.isPending}>
        {create.isPending ? 'Creating…' : 'Create admin account'}
      </button>
    </form>
  );
}
