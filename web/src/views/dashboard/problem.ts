import { ApiError } from '../../api/client';

// The envelope's message with its detail, or the error's own text.
export function describeProblem(error: unknown): string {
  if (error instanceof ApiError) return error.detail ? `${error.message}: ${error.detail}` : error.message;
  return error instanceof Error ? error.message : 'Request failed';
}
