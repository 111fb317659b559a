import '../../styles/bind.css';
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState, type FormEvent } from 'react';
import { queryKeys } from '../../api/queries';
import { setupApi } from '../../api/setup';
import type { SetupStatus } from '../../api/types';
import { CreateAdminForm } from '../CreateAdminForm';
import { TextField } from '../TextField';
import { InstallLog } from './InstallLog';
import { useInstallStream } from './useInstallStream';

type Step = 'storage' | 'https' | 'install' | 'admin';
const STEPS: { id: Step; label: string }[] = [
  { id: 'storage', label: 'Storage' },
  { id: 'https', label: 'HTTPS' },
  { id: 'install', label: 'Install BIND' },
  { id: 'admin', label: 'Admin account' },
];

// Storage, optional HTTPS, the live installation, then the admin account.
export function SetupWizard({ status }: { status?: SetupStatus }) {
  const queryClient = useQueryClient();
  const [step, setStep] = useState<Step>('storage');
  const [jumped, setJumped] = useState(false);
  const [mountPoint, setMountPoint] = useState('');
  const [generateSSL, setGenerateSSL] = useState(false);
  const [commonName, setCommonName] = useState(window.location.hostname);
  const [startError, setStartError] = useState<string | null>(null);
  const stream = useInstallStream(() => {
    void queryClient.invalidateQueries({ queryKey: queryKeys.setupStatus });
    window.setTimeout(() => setStep('admin'), 600);
  });

  // The first status decides where to begin: a host already set up skips to
  // the admin account.
  useEffect(() => {
    if (!status || jumped) return;
    setJumped(true);
    setMountPoint(status.mount_point || '/data/zones');
    if (status.bind_installed && status.bind_running && status.config_valid && status.mount_point_set)
      setStep('admin');
  }, [status, jumped]);

  const install = async () => {
    setStartError(null);
    setStep('install');
    try {
      await setupApi.run({ mount_point: mountPoint.trim(), generate_ssl: generateSSL, common_name: commonName.trim() });
    } catch (error) {
      setStartError((error as Error).message || 'Failed to start');
      stream.fail();
      return;
    }
    stream.open();
  };

  return (
    <div className="wizard">
      <ol className="wizard-steps" aria-label="Set-up steps">
        {STEPS.map((s) => (
          <li key={s.id} className={s.id === step ? 'wizard-step-current' : undefined} aria-current={s.id === step ? 'step' : undefined}>
            {s.label}
          </li>
        ))}
      </ol>
      {step === 'storage' && (
        <StorageStep mountPoint={mountPoint} onChange={setMountPoint} onNext={() => setStep('https')} />
      )}
      {step === 'https' && (
        <section aria-label="HTTPS">
          <h2>HTTPS (optional)</h2>
          <label className="check-field">
            <input type="checkbox" checked={generateSSL} onChange={(e) => setGenerateSSL(e.target.checked)} />
            Generate a self-signed certificate for HTTPS on port 8085
          </label>
          {generateSSL && <TextField label="Common name" value={commonName} onChange={setCommonName} />}
          <div className="wizard-actions">
            <button type="button" className="button" onClick={() => setStep('storage')}>Back</button>
            <button type="button" className="button button-primary" onClick={() => void install()}>
              Install BIND
            </button>
          </div>
        </section>
      )}
      {step === 'install' && (
        <section aria-label="Installation">
          <h2>Installing BIND</h2>
          {startError && <div className="alert alert-error" role="alert">{startError}</div>}
          <InstallLog lines={stream.lines} running={stream.state === 'running'} />
          {stream.state === 'done' && <div className="alert alert-info">Installation complete.</div>}
          {stream.state === 'failed' && (
            <div className="alert alert-error" role="alert">
              The installation failed. Read the log above, fix the cause and try again.
              <div className="wizard-actions">
                <button type="button" className="button button-primary" onClick={() => void install()}>
                  Try again
                </button>
              </div>
            </div>
          )}
        </section>
      )}
      {step === 'admin' && <CreateAdminForm />}
    </div>
  );
}

function StorageStep({ mountPoint, onChange, onNext }: { mountPoint: string; onChange: (v: string) => void; onNext: () => void }) {
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const validate = async () => {
    try {
      const answer = await setupApi.validateMount(mountPoint.trim());
      const ok = answer.valid !== false && !answer.error;
      setResult({ ok, text: String(answer.message ?? answer.error ?? (ok ? 'The directory can hold zone files.' : 'Not usable')) });
    } catch (error) {
      setResult({ ok: false, text: (error as Error).message ? `Validation failed: ${(error as Error).message}` : 'Validation failed' });
    }
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (mountPoint.trim().startsWith('/')) onNext();
    else setResult({ ok: false, text: 'Enter an absolute path, such as /data/zones.' });
  };
  return (
    <form aria-label="Storage" onSubmit={submit}>
      <h2>Zone storage</h2>
      <p className="muted">The directory that will hold the zone files and their declarations.</p>
      <TextField label="Mount point" value={mountPoint} onChange={(v) => { onChange(v); setResult(null); }} />
      {result && <div className={`alert ${result.ok ? 'alert-info' : 'alert-error'}`} role="status">{result.text}</div>}
      <div className="wizard-actions">
        <button type="button" className="button" onClick={() => void validate()}>Validate</button>
        <button type="submit" className="button button-primary">Next</button>
      </div>
    </form>
  );
}
