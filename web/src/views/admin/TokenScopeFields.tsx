import { TextField } from '../TextField';
import { ACCESS_LEVELS, type ScopeForm } from './tokenScope';

// Scope and expiry of a new token; without "Limit" it is an admin token.
export function TokenScopeFields({ form, onChange }: { form: ScopeForm; onChange: (form: ScopeForm) => void }) {
  const set = (change: Partial<ScopeForm>) => onChange({ ...form, ...change });
  return (
    <fieldset className="stack" aria-label="Token scope">
      <label className="field field-inline">
        <input type="checkbox" checked={form.limited} onChange={(e) => set({ limited: e.target.checked })} />
        <span>Limit what this token may touch</span>
      </label>
      {form.limited && (
        <>
          <TextField label="Zones" name="scope-zones" placeholder="example.com, *.example.net" value={form.zones} onChange={(zones) => set({ zones })} />
          <TextField label="Record types (empty: all)" name="scope-types" placeholder="TXT" value={form.types} onChange={(types) => set({ types })} />
          <TextField
            label="Record names (empty: all)"
            name="scope-names"
            placeholder="_acme-challenge, _acme-challenge.*"
            value={form.names}
            onChange={(names) => set({ names })}
          />
          <label className="field">
            <span>Access</span>
            <select name="scope-access" value={form.access} onChange={(e) => set({ access: e.target.value as ScopeForm['access'] })}>
              {ACCESS_LEVELS.map((a) => (
                <option key={a.value} value={a.value}>
                  {a.label}
                </option>
              ))}
            </select>
          </label>
        </>
      )}
      <label className="field">
        <span>Expires (empty: never)</span>
        <input type="datetime-local" name="token-expires" value={form.expires} onChange={(e) => set({ expires: e.target.value })} />
      </label>
    </fieldset>
  );
}
