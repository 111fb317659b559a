// The login token lives in local storage so a reload keeps the session.
const TOKEN_KEY = 'quorv_token';

export function getToken(): string | null {
  try {
    return window.localStorage.getItem(TOKEN_KEY);
  } catch {
    return null;
  }
}

export function setToken(token: string): void {
  window.localStorage.setItem(TOKEN_KEY, token);
}

export function clearToken(): void {
  try {
    window.localStorage.removeItem(TOKEN_KEY);
  } catch {
    // Storage blocked: nothing was stored either.
  }
}

function decodeBase64Url(part: string): string {
  const base64 = part.replace(/-/g, '+').replace(/_/g, '/');
  const padded = base64 + '='.repeat((4 - (base64.length % 4)) % 4);
  const binary = window.atob(padded);
  const bytes = Uint8Array.from(binary, (ch) => ch.charCodeAt(0));
  return new TextDecoder().decode(bytes);
}

// The "sub" claim of a login token, read without verifying it: the server
// verifies on every call, the client only needs a name to show.
export function tokenSubject(token: string | null): string | null {
  const payload = token?.split('.')[1];
  if (!payload) return null;
  try {
    const claims: unknown = JSON.parse(decodeBase64Url(payload));
    if (claims && typeof claims === 'object' && 'sub' in claims) {
      const sub = (claims as { sub: unknown }).sub;
      return typeof sub === 'string' && sub !== '' ? sub : null;
    }
  } catch {
    // A token that is not a readable JWT simply has no name to show.
  }
  return null;
}

export function avatarInitials(subject: string | null): string {
  if (!subject) return '—';
  return Array.from(subject).slice(0, 2).join('').toUpperCase();
}
