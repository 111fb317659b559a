import { clearToken, getToken } from '../auth/token';

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'DELETE';

// An answer outside 2xx, with what the service's error envelope told us.
export class ApiError extends Error {
  readonly status: number;
  readonly detail?: string;
  readonly code?: string;

  constructor(status: number, message: string, detail?: string, code?: string) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.detail = detail;
    this.code = code;
  }
}

// Calls that work before anyone is signed in; they never carry the token
// and a 401 from them is an answer, not a lost session.
const OPEN_CALLS = new Set([
  'GET /auth/status',
  'GET /setup/status',
  'GET /setup/validate-mount',
  'POST /setup/run',
  'POST /setup/admin',
  'POST /auth/login',
]);

// A wrong current password is answered 401 too; that refusal is an answer
// about the form, not a lost session.
function refusesPassword(method: HttpMethod, path: string, error: ApiError): boolean {
  return method === 'POST' && path === '/api/v1/config/password' && error.code === 'WRONG_CURRENT_PASSWORD';
}

export function isOpenCall(method: HttpMethod, path: string): boolean {
  const bare = path.split(/[?#]/, 1)[0] ?? path;
  return OPEN_CALLS.has(`${method} ${bare}`);
}

export type Query = Record<string, string | number | boolean | undefined | null>;

export function withQuery(path: string, query?: Query): string {
  if (!query) return path;
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query)) {
    if (value !== undefined && value !== null) params.append(key, String(value));
  }
  const text = params.toString();
  return text ? `${path}${path.includes('?') ? '&' : '?'}${text}` : path;
}

// The bearer header for calls made outside the helper (raw exports, streams).
export function authHeaders(): Record<string, string> {
  const token = getToken();
  return token ? { Authorization: `Bearer ${token}` } : {};
}

function signOutAfterRejection(): void {
  clearToken();
  if (window.location.pathname !== '/login') window.location.assign('/login');
}

async function readBody(response: Response): Promise<unknown> {
  const text = await response.text();
  if (text === '') return undefined;
  return JSON.parse(text) as unknown;
}

function errorFrom(response: Response, body: unknown): ApiError {
  const envelope = (body && typeof body === 'object' ? body : {}) as Record<string, unknown>;
  const text = (key: string) => (typeof envelope[key] === 'string' ? (envelope[key] as string) : undefined);
  const message = text('error') || response.statusText || 'Request failed';
  return new ApiError(response.status, message, text('detail'), text('code'));
}

export interface RequestOptions {
  body?: unknown;
  query?: Query;
  signal?: AbortSignal;
  // Answer read as text instead of JSON (the raw zone file).
  text?: boolean;
}

// The one way the client talks to the API.
export async function request<T = unknown>(
  method: HttpMethod,
  path: string,
  options: RequestOptions = {},
): Promise<T> {
  const open = isOpenCall(method, path);
  const headers: Record<string, string> = { Accept: options.text ? 'text/plain' : 'application/json' };
  if (options.body !== undefined) headers['Content-Type'] = 'application/json';
  if (!open) Object.assign(headers, authHeaders());

  const response = await fetch(withQuery(path, options.query), {
    method,
    headers,
    body: options.body === undefined ? undefined : JSON.stringify(options.body),
    signal: options.signal,
  });

  if (!response.ok) {
    const body = await readBody(response).catch(() => undefined);
    const error = errorFrom(response, body);
    if (response.status === 401 && !open && !refusesPassword(method, path, error)) signOutAfterRejection();
    throw error;
  }
  if (response.status === 204) return undefined as T;
  if (options.text) return (await response.text()) as T;
  return (await readBody(response)) as T;
}

export const api = {
  get: <T>(path: string, options?: Omit<RequestOptions, 'body'>) => request<T>('GET', path, options),
  post: <T>(path: string, body?: unknown, options?: RequestOptions) =>
    request<T>('POST', path, { ...options, body }),
  put: <T>(path: string, body?: unknown, options?: RequestOptions) =>
    request<T>('PUT', path, { ...options, body }),
  delete: <T>(path: string, options?: RequestOptions) => request<T>('DELETE', path, options),
};

export const TOO_MANY_REQUESTS = 'Too many requests — wait a minute';

// What a view shows for a failed call: the service's message with its
// "detail", or the fixed text for an exhausted rate limit.
export function describeError(error: unknown): string {
  if (error instanceof ApiError) {
    if (error.status === 429) return TOO_MANY_REQUESTS;
    return error.detail ? `${error.message}: ${error.detail}` : error.message;
  }
  if (error instanceof Error) return error.message || 'Request failed';
  return 'Request failed';
}

// Answers to changes may carry a warning (a failed BIND reload, glue notes).
export function answerWarnings(answer: unknown): string[] {
  if (!answer || typeof answer !== 'object') return [];
  const { warning, warnings } = answer as { warning?: unknown; warnings?: unknown };
  const list = Array.isArray(warnings) ? warnings : [];
  if (typeof warning === 'string' && warning !== '') list.unshift(warning);
  return list.filter((w): w is string => typeof w === 'string');
}
