import { useQuery } from '@tanstack/react-query';
import { useEffect, useState, type FormEvent } from 'react';
import { settingsApi, settingsKeys, type SslStatus } from '../../api/settings';
import { useSignOut } from '../../auth/useSignOut';
import { formatTime } from '../../ui/format';
import { PageHeader } from '../../ui/PageHeader';
import { ErrorNote, Loading } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { TextField } from '../TextField';

const MIN_PASSWORD = 8;

export function SettingsPage() {
  const signOut = useSignOut();
  const ssl = useQuery({ queryKey: settingsKeys.ssl, queryFn: ({ signal }) => settingsApi.ssl(signal) });
  return (
    <section>
      <PageHeader title="Settings" summary="HTTPS, the admin password and this session." />
      <div className="stack">
        {ssl.isPending && <Loading what="the HTTPS settings" />}
        {ssl.isError && <ErrorNote error={ssl.error} onRetry={() => void ssl.refetch()} />}
        {ssl.data && (
          <>
            <CertificatePanel status={ssl.data} />
            <HttpsForm status={ssl.data} />
          </>
        )}
        <PasswordForm />
        <div className="panel">
          <h2>Session</h2>
          <p className="muted">Signing out removes the login token from this browser.</p>
          <button type="button" className="button" onClick={() => signOut()}>
            Sign out
          </button>
        </div>
      </div>
    </section>
  );
}

function CertificatePanel({ status }: { status: SslStatus }) {
  const [commonName, setCommonName] = useState(status.cert?.subject || window.location.hostname);
  const [years, setYears] = useState('10');
  const [problem, setProblem] = useState<string | null>(null);
  const generate = useChange({
    run: ({ name, years }: { name: string; years: number }) => settingsApi.generateCertificate(name, years),
    invalidate: () => [settingsKeys.ssl],
    success: (answer) => answer.message,
    errorInline: true,
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const count = Number(years);
    if (!commonName.trim()) return setProblem('Common name is required.');
    if (!Number.isInteger(count) || count < 1 || count > 100) return setProblem('Validity is 1 to 100 years.');
    setProblem(null);
    generate.mutate({ name: commonName.trim(), years: count });
  };
  const cert = status.cert;
  return (
    <div className="panel stack">
      <h2>Certificate</h2>
      {cert ? (
        <dl className="facts" data-testid="certificate">
          <dt>Subject</dt>
          <dd className="mono">{cert.subject}</dd>
          <dt>Issuer</dt>
          <dd className="mono">{cert.issuer}</dd>
          <dt>Expires</dt>
          <dd>
            {formatTime(cert.expiry)}{' '}
            <span className={cert.valid ? 'badge badge-ok' : 'badge badge-danger'}>
              {cert.valid ? `valid, ${cert.days_left} days left` : 'not valid'}
            </span>
          </dd>
          <dt>Files</dt>
          <dd className="mono small">
            {cert.cert_path}
            <br />
            {cert.key_path}
          </dd>
        </dl>
      ) : (
        <p className="muted">
          No readable certificate at <code>{status.cert_path}</code>. Generate a self-signed one below.
        </p>
      )}
      <form className="inline-form" onSubmit={submit} noValidate aria-label="Generate certificate">
        <TextField label="Common name" name="common_name" value={commonName} onChange={setCommonName} />
        <TextField label="Valid for (years)" name="years" inputMode="numeric" value={years} onChange={setYears} />
        <button type="submit" className="button" disabled={generate.isPending}>
          {generate.isPending ? 'Generating…' : 'Generate self-signed certificate'}
        </button>
      </form>
      {problem && (
        <div className="alert alert-error" role="alert">
          {problem}
        </div>
      )}
      {generate.isError && <ErrorNote error={generate.error} />}
    </div>
  );
}

function HttpsForm({ status }: { status: SslStatus }) {
  const [enabled, setEnabled] = useState(status.enabled);
  const [listen, setListen] = useState(status.listen_addr);
  useEffect(() => {
    setEnabled(status.enabled);
    setListen(status.listen_addr);
  }, [status.enabled, status.listen_addr]);
  const save = useChange({
    run: ({ enabled, listen }: { enabled: boolean; listen: string }) => settingsApi.saveHttps(enabled, listen),
    invalidate: () => [settingsKeys.ssl],
    success: (answer) => answer.message,
    errorInline: true,
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    save.mutate({ enabled, listen: listen.trim() });
  };
  return (
    <form className="panel form" onSubmit={submit} noValidate aria-label="HTTPS">
      <h2>HTTPS</h2>
      <label className="check">
        <input type="checkbox" checked={enabled} onChange={(e) => setEnabled(e.target.checked)} />
        <span>Serve HTTPS as well (takes effect when the manager restarts)</span>
      </label>
      <TextField label="HTTPS listen address" name="listen_addr" placeholder=":8085" value={listen} onChange={setListen} />
      {save.isError && <ErrorNote error={save.error} />}
      <div>
        <button type="submit" className="button button-primary" disabled={save.isPending}>
          Save HTTPS settings
        </button>
      </div>
    </form>
  );
}

function PasswordForm() {
  const signOut = useSignOut();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const change = useChange({
    run: settingsApi.changePassword,
    success: 'Password changed. Sign in with the new password.',
    // Earlier login tokens stop working with the old password.
    onDone: () => signOut('Password changed. Sign in with the new password.'),
    errorInline: true,
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!current || !next) return setProblem('Enter the current and the new password.');
    if (new TextEncoder().encode(next).length < MIN_PASSWORD) return setProblem(`The new password needs ${MIN_PASSWORD} characters or more.`);
    if (next !== confirm) return setProblem('The two new passwords differ.');
    setProblem(null);
    change.mutate({ current_password: current, new_password: next });
  };
  return (
    <form className="panel form" onSubmit={submit} noValidate aria-label="Change password">
      <h2>Admin password</h2>
      <TextField label="Current password" name="current_password" type="password" autoComplete="current-password" value={current} onChange={setCurrent} />
      <TextField label="New password" name="new_password" type="password" autoComplete="new-password" value={next} onChange={setNext} />
      <TextField label="Confirm new password" name="confirm_password" type="password" autoComplete="new-password" value={confirm} onChange={setConfirm} />
      {problem && (
        <div className="alert alert-error" role="alert">
          {problem}
        </div>
      )}
      {change.isError && <ErrorNote error={change.error} />}
      <div>
        <button type="submit" className="button button-primary" disabled={change.isPending}>
          Change password
        </button>
      </div>
    </form>
  );
}
