import { useQuery } from '@tanstack/react-query';
import { useEffect, useState, type FormEvent } from 'react';
import { securityApi, securityKeys, type FirewallStatus, type SecuritySettings } from '../../api/security';
import { linesOf } from '../../ui/format';
import { PageHeader } from '../../ui/PageHeader';
import { ErrorNote, Loading } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { firewallWords } from './firewallWords';
import { TokensPanel } from './TokensPanel';

export function SecurityPage() {
  const settings = useQuery({ queryKey: securityKeys.settings, queryFn: ({ signal }) => securityApi.settings(signal) });
  return (
    <section>
      <PageHeader title="Security" summary="Who may reach this service, how often, and with which keys." />
      <div className="stack">
        <AddressAndFirewall />
        {settings.isPending && <Loading what="the security settings" />}
        {settings.isError && <ErrorNote error={settings.error} onRetry={() => void settings.refetch()} />}
        {settings.data && <SecurityForm saved={settings.data} />}
        <TokensPanel />
      </div>
    </section>
  );
}

function AddressAndFirewall() {
  const me = useQuery({ queryKey: securityKeys.myAddress, queryFn: ({ signal }) => securityApi.myAddress(signal) });
  const firewall = useQuery({ queryKey: securityKeys.firewall, queryFn: ({ signal }) => securityApi.firewallStatus(signal) });
  return (
    <div className="panel">
      <dl className="facts">
        <dt>Your address</dt>
        <dd className="mono" data-testid="my-ip">
          {me.data?.ip ?? (me.isError ? 'unknown' : '…')}
        </dd>
        <dt>Firewall</dt>
        <dd data-testid="firewall-status">{firewall.data ? <FirewallRules status={firewall.data} /> : '…'}</dd>
      </dl>
      <p className="muted small">Add your own address to a list before you switch a restriction on, or you lock yourself out.</p>
    </div>
  );
}

function FirewallRules({ status }: { status: FirewallStatus }) {
  const { lines, problem } = firewallWords(status);
  return (
    <>
      {problem && (
        <p className="alert alert-warning" role="status">
          Not in force: {problem}
        </p>
      )}
      {lines.map((line) => (
        <p className="firewall-line" key={line}>
          {line}
        </p>
      ))}
    </>
  );
}

interface Draft {
  enabled: boolean;
  login: string;
  api: string;
  loginList: string;
  apiKeyList: string;
  firewallEnabled: boolean;
  firewallList: string;
  proxyList: string;
  scraperList: string;
}

const draftOf = (s: SecuritySettings): Draft => ({
  enabled: s.rate_limit_enabled,
  login: String(s.rate_limit_login),
  api: String(s.rate_limit_api),
  loginList: (s.admin_login_whitelist ?? []).join('\n'),
  apiKeyList: (s.api_key_whitelist ?? []).join('\n'),
  firewallEnabled: s.firewall_enabled,
  firewallList: (s.firewall_allowed_ips ?? []).join('\n'),
  proxyList: (s.trusted_proxies ?? []).join('\n'),
  scraperList: (s.metrics_allowed_ips ?? []).join('\n'),
});

function SecurityForm({ saved }: { saved: SecuritySettings }) {
  const me = useQuery({ queryKey: securityKeys.myAddress, queryFn: ({ signal }) => securityApi.myAddress(signal) });
  const [draft, setDraft] = useState(() => draftOf(saved));
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => setDraft(draftOf(saved)), [saved]);
  const set = <K extends keyof Draft>(key: K, value: Draft[K]) => setDraft((d) => ({ ...d, [key]: value }));

  const save = useChange({
    run: securityApi.save,
    invalidate: () => [securityKeys.settings, securityKeys.firewall],
    success: (answer) => (answer.warning ? 'Settings saved, with a warning.' : 'Security settings saved.'),
    errorInline: true,
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const login = Number(draft.login);
    const api = Number(draft.api);
    if (!/^\d+$/.test(draft.login.trim()) || !/^\d+$/.test(draft.api.trim())) {
      return setProblem('Rate limits are whole numbers of requests per minute (0 switches a limit off).');
    }
    setProblem(null);
    save.mutate({
      rate_limit_enabled: draft.enabled,
      rate_limit_login: login,
      rate_limit_api: api,
      admin_login_whitelist: linesOf(draft.loginList),
      api_key_whitelist: linesOf(draft.apiKeyList),
      firewall_enabled: draft.firewallEnabled,
      firewall_allowed_ips: linesOf(draft.firewallList),
      trusted_proxies: linesOf(draft.proxyList),
      metrics_allowed_ips: linesOf(draft.scraperList),
    });
  };

  const addMine = (key: 'loginList' | 'apiKeyList' | 'firewallList' | 'scraperList') => {
    const ip = me.data?.ip;
    if (!ip || linesOf(draft[key]).includes(ip)) return;
    set(key, [...linesOf(draft[key]), ip].join('\n'));
  };
  const list = (key: 'loginList' | 'apiKeyList' | 'firewallList' | 'scraperList', label: string, hint: string) => (
    <label className="field">
      <span>{label}</span>
      <textarea name={key} rows={3} className="mono" value={draft[key]} onChange={(e) => set(key, e.target.value)} placeholder="192.0.2.0/24" />
      <span className="muted small">
        {hint}{' '}
        {me.data?.ip && (
          <button type="button" className="link-button" onClick={() => addMine(key)}>
            Add my address
          </button>
        )}
      </span>
    </label>
  );

  return (
    <form className="panel form" onSubmit={submit} noValidate aria-label="Security settings">
      <h2>Rate limits</h2>
      <label className="check">
        <input type="checkbox" checked={draft.enabled} onChange={(e) => set('enabled', e.target.checked)} />
        <span>Limit requests per client address</span>
      </label>
      <div className="form-row">
        <label className="field">
          <span>Sign-in attempts per minute</span>
          <input name="rate_limit_login" inputMode="numeric" value={draft.login} onChange={(e) => set('login', e.target.value)} />
        </label>
        <label className="field">
          <span>API requests per minute</span>
          <input name="rate_limit_api" inputMode="numeric" value={draft.api} onChange={(e) => set('api', e.target.value)} />
        </label>
      </div>
      <h2>Allow lists</h2>
      <p className="muted small">One address or network per line; an empty list allows everyone.</p>
      {list('loginList', 'Sign-in allowed from', 'Addresses that may sign in.')}
      {list('apiKeyList', 'API keys allowed from', 'Addresses that may use API tokens.')}
      <h2>Firewall</h2>
      <label className="check">
        <input type="checkbox" checked={draft.firewallEnabled} onChange={(e) => set('firewallEnabled', e.target.checked)} />
        <span>Only let the addresses below reach the web ports</span>
      </label>
      {list('firewallList', 'Firewall allows', 'Sources the firewall lets through.')}
      <h2>Reverse proxies</h2>
      <label className="field">
        <span>Trusted proxies</span>
        <textarea
          name="proxyList"
          rows={2}
          className="mono"
          value={draft.proxyList}
          onChange={(e) => set('proxyList', e.target.value)}
          placeholder="127.0.0.1"
        />
        <span className="muted small">
          Proxies in front of this service, one address or network per line. Only their X-Forwarded-For header is
          believed; rate limits, allow lists and the audit then see the client behind them. Leave empty when clients
          connect directly.
        </span>
      </label>
      <h2>Monitoring</h2>
      {list('scraperList', 'Metrics scrapers', 'Prometheus servers that may read /metrics without credentials.')}
      {problem && (
        <div className="alert alert-error" role="alert">
          {problem}
        </div>
      )}
      {save.isError && <ErrorNote error={save.error} />}
      <div>
        <button type="submit" className="button button-primary" disabled={save.isPending}>
          {save.isPending ? 'Saving…' : 'Save security settings'}
        </button>
      </div>
    </form>
  );
}
