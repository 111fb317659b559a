import type { TokenAccess, TokenScope } from '../../api/tokens';

export const ACCESS_LEVELS: { value: TokenAccess; label: string }[] = [
  { value: 'read', label: 'Read' },
  { value: 'records', label: 'Change records' },
  { value: 'zones', label: 'Change zones' },
  { value: 'admin', label: 'Administer' },
];

// The form's fields as typed: comma- or blank-separated lists.
export interface ScopeForm {
  limited: boolean;
  zones: string;
  types: string;
  names: string;
  access: TokenAccess;
  expires: string; // datetime-local value, empty for never
}

export const EMPTY_SCOPE_FORM: ScopeForm = { limited: false, zones: '', types: '', names: '', access: 'records', expires: '' };

const words = (text: string) => text.split(/[\s,]+/).filter(Boolean);

export function scopeOf(form: ScopeForm): TokenScope | undefined {
  if (!form.limited) return undefined;
  const scope: TokenScope = { zones: words(form.zones), access: form.access };
  if (words(form.types).length) scope.record_types = words(form.types).map((t) => t.toUpperCase());
  if (words(form.names).length) scope.record_names = words(form.names);
  return scope;
}

export function expiryOf(form: ScopeForm): string | undefined {
  if (!form.expires) return undefined;
  const when = new Date(form.expires);
  return Number.isNaN(when.getTime()) ? undefined : when.toISOString();
}

// "Change records on example.com: TXT named _acme-challenge"
export function scopeText(scope?: TokenScope): string {
  if (!scope) return 'Everything (admin)';
  const level = ACCESS_LEVELS.find((a) => a.value === scope.access)?.label ?? scope.access;
  let text = `${level} on ${scope.zones.join(', ')}`;
  if (scope.record_types?.length) text += `: ${scope.record_types.join(', ')}`;
  if (scope.record_names?.length) text += `${scope.record_types?.length ? '' : ':'} named ${scope.record_names.join(', ')}`;
  return text;
}
