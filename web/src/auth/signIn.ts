import { ApiError } from '../api/client';
import { homePath } from '../app/sections';

// What the sign-in form shows for a failed login, chosen by the answer's code.
export function signInMessage(error: unknown): string {
  const code = error instanceof ApiError ? error.code : undefined;
  if (code === 'INVALID_CREDENTIALS') return 'Incorrect username or password.';
  if (code === 'CREDENTIALS_REQUIRED') return 'Enter both username and password.';
  return (error instanceof Error && error.message) || 'Sign in failed. Please try again.';
}

export function needsSetup(error: unknown): boolean {
  return error instanceof ApiError && error.code === 'SETUP_REQUIRED';
}

// Only same-site application paths may be returned to after signing in.
export function returnPath(remembered: unknown): string {
  if (typeof remembered !== 'string') return homePath;
  if (!remembered.startsWith('/') || remembered.startsWith('//')) return homePath;
  if (remembered === '/login' || remembered.startsWith('/login?')) return homePath;
  return remembered;
}
