import '../../styles/bind.css';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState, type FormEvent } from 'react';
import { bindOptionsKey, saveBindOptions, useBindOptions, type BindOptions } from '../../api/bindOptions';
import { ApiError } from '../../api/client';
import { PageHeader } from '../../ui/PageHeader';
import { TextField } from '../TextField';

interface Form {
  check_names: string;
  hide_version: boolean;
  forwarders: string;
  forward_mode: string;
  allow_transfer: string;
  notify_secondaries: boolean;
  rate_limit_rps: string;
  recursion_enabled: boolean;
  allow_recursion: string;
  minimal_responses: boolean;
}

const lines = (list: string[]) => list.join('\n');
const entries = (text: string) => text.split('\n').map((l) => l.trim()).filter(Boolean);

function toForm(o: BindOptions): Form {
  return { ...o, forwarders: lines(o.forwarders), allow_transfer: lines(o.allow_transfer), rate_limit_rps: String(o.rate_limit_rps) };
}

function fromForm(f: Form): BindOptions {
  const rps = Number.parseInt(f.rate_limit_rps, 10);
  return {
    ...f,
    forwarders: entries(f.forwarders),
    allow_transfer: entries(f.allow_transfer),
    rate_limit_rps: Number.isFinite(rps) ? rps : 0,
  };
}

type Outcome = { kind: 'ok' | 'warning' | 'error'; text: string };

// Every BIND option in one form; lists take one entry per line.
export function BindOptionsView() {
  const queryClient = useQueryClient();
  const options = useBindOptions();
  const [form, setForm] = useState<Form | null>(null);
  const [outcome, setOutcome] = useState<Outcome | null>(null);

  useEffect(() => {
    if (options.data && !form) setForm(toForm(options.data));
  }, [options.data, form]);

  const save = useMutation({
    mutationFn: (o: BindOptions) => saveBindOptions(o),
    onSuccess: (answer, saved) => {
      setOutcome(answer.warning ? { kind: 'warning', text: `Saved — but: ${answer.warning}` } : { kind: 'ok', text: 'BIND options saved and reloaded.' });
      // The lists as stored: trimmed, one entry per line, blank lines gone.
      setForm(toForm(saved));
      void queryClient.invalidateQueries({ queryKey: bindOptionsKey });
    },
    onError: (error) => {
      const detail = error instanceof ApiError ? error.detail : undefined;
      setOutcome({ kind: 'error', text: detail || error.message });
    },
  });

  const header = <PageHeader title="BIND options" summary="Written to named.conf.options, checked with named-checkconf, then BIND is reloaded." />;
  if (options.error) return <section>{header}<div className="alert alert-error" role="alert">{options.error.message}</div></section>;
  if (!form) return <section>{header}<p className="muted">Loading BIND options…</p></section>;

  const set = <K extends keyof Form>(key: K, value: Form[K]) => setForm({ ...form, [key]: value });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    setOutcome(null);
    save.mutate(fromForm(form));
  };

  return (
    <section>
    {header}
    <form className="panel options-form" aria-label="BIND options" onSubmit={submit}>
      <label className="field">
        <span>Check names (master zones)</span>
        <select value={form.check_names} onChange={(e) => set('check_names', e.target.value)}>
          <option value="warn">warn</option>
          <option value="fail">fail</option>
          <option value="ignore">ignore</option>
          <option value="">not set</option>
        </select>
      </label>
      <Check label="Hide BIND's version" checked={form.hide_version} onChange={(v) => set('hide_version', v)} />
      <Lines label="Forwarders (one address per line)" value={form.forwarders} onChange={(v) => set('forwarders', v)} />
      <label className="field">
        <span>Forward mode</span>
        <select value={form.forward_mode} onChange={(e) => set('forward_mode', e.target.value)}>
          <option value="first">first</option>
          <option value="only">only</option>
        </select>
      </label>
      <Lines label="Allow zone transfers to (one entry per line)" value={form.allow_transfer} onChange={(v) => set('allow_transfer', v)} />
      <Check label="Notify secondaries" checked={form.notify_secondaries} onChange={(v) => set('notify_secondaries', v)} />
      <TextField label="Rate limit (responses per second, 0 = off)" inputMode="numeric" value={form.rate_limit_rps} onChange={(v) => set('rate_limit_rps', v)} />
      <Check label="Recursion" checked={form.recursion_enabled} onChange={(v) => set('recursion_enabled', v)} />
      {form.recursion_enabled && (
        <TextField label="Allow recursion from" value={form.allow_recursion} onChange={(v) => set('allow_recursion', v)} />
      )}
      <Check label="Minimal responses" checked={form.minimal_responses} onChange={(v) => set('minimal_responses', v)} />
      {outcome && (
        <div className={`alert ${outcome.kind === 'error' ? 'alert-error' : 'alert-info'}`} role="status">
          {outcome.text}
        </div>
      )}
      <button type="submit" className="button button-primary" disabled={save.isPending}>
        {save.isPending ? 'Saving…' : 'Save and reload'}
      </button>
    </form>
    </section>
  );
}

function Check({ label, checked, onChange }: { label: string; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <label className="check-field">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      {label}
    </label>
  );
}

function Lines({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  return (
    <label className="field">
      <span>{label}</span>
      <textarea className="mono" rows={3} value={value} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}
