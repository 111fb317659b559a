const ZERO_TIME = '0001-01-01T00:00:00Z';

// A service time in the browser's locale; the zero time means "never".
export function formatTime(value: string | undefined, never = '—'): string {
  if (!value || value === ZERO_TIME) return never;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? value : date.toLocaleString();
}

// Text areas hold one entry per line.
export function linesOf(text: string): string[] {
  return text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '');
}
