import { ApiError } from '../api/client';
import { homePath } from '../app/sections';

// What the sign-in form shows for a failed login, chosen from the error text.
export function signInMessage(text: string): string {
  if (text.includes('invalid credentials')) return 'Incorrect username or password.';
  if (text.includes('username and password required')) return 'Enter both username and password.';
  if (text.includes('admin account not configured')) return 'No admin account exists yet — running setup.';
  return text || 'Sign in failed. Please try again.';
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
