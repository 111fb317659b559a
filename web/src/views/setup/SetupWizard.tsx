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

type Step = 'storage' | 'server' | 'https' | 'install' | 'admin';
const STEPS: { id: Step; label: string }[] = [
  { id: 'storage', label: 'Storage' },
  { id: 'server', label: 'This server' },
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
  const [serverName, setServerName] = useState('');
  const [serverIP, setServerIP] = useState('');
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
      await setupApi.run({ mount_point: mountPoint.trim(), generate_ssl: generateSSL, common_name: commonName.trim(), server_name: serverName.trim(), server_ip: serverIP.trim() });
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
        <StorageStep mountPoint={mountPoint} onChange={setMountPoint} onNext={() => setStep('server')} />
      )}
      {step === 'server' && (
        <ServerStep
          name={serverName}
          address={serverIP}
          onName={setServerName}
          onAddress={setServerIP}
          onBack={() => setStep('storage')}
          onNext={() => setStep('https')}
        />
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
            <button type="button" className="button" onClick={() => setStep('server')}>Back</button>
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

const HOST_NAME = /^(?=.{1,253}$)([a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.?$/i;
const IPV4 = /^(25[0-5]|2[0-4]\d|1?\d?\d)(\.(25[0-5]|2[0-4]\d|1?\d?\d)){3}$/;

// This server's public name and address: new zones name it as their name
// server and give it this address, so a first zone loads as it is.
function ServerStep(props: {
  name: string;
  address: string;
  onName: (v: string) => void;
  onAddress: (v: string) => void;
  onBack: () => void;
  onNext: () => void;
}) {
  const { name, address, onName, onAddress, onBack, onNext } = props;
  const [detected, setDetected] = useState<{ ip: string; warning?: string } | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setupApi
      .detectAddress()
      .then((answer) => {
        if (!live) return;
        setDetected(answer);
        if (answer.ip && !address) onAddress(answer.ip);
      })
      .catch(() => live && setDetected({ ip: '', warning: 'The address could not be detected.' }));
    return () => {
      live = false;
    };
    // Detected once, when the step opens.
  }, []);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (name.trim() && !HOST_NAME.test(name.trim()))
      return setProblem('Public host name: enter a host name such as ns1.example.com.');
    if (address.trim() && !IPV4.test(address.trim()))
      return setProblem('Public IPv4 address: enter an address such as 203.0.113.10.');
    setProblem(null);
    onNext();
  };
  return (
    <form aria-label="This server" onSubmit={submit} noValidate>
      <h2>This server</h2>
      <p className="muted">
        The name and address under which the internet reaches this name server. New zones name it as their name
        server and publish its address; you can change both later under Configuration → Zone defaults.
      </p>
      <TextField label="Public host name" name="server_name" placeholder="ns1.example.com" value={name} onChange={onName} />
      <TextField label="Public IPv4 address" name="server_ip" placeholder="203.0.113.10" value={address} onChange={onAddress} />
      {detected?.ip && (
        <p className="muted small">
          Detected address: {detected.ip}
          {detected.ip !== address.trim() && (
            <>
              {' '}
              <button type="button" className="button button-small" onClick={() => onAddress(detected.ip)}>
                Use it
              </button>
            </>
          )}
        </p>
      )}
      {detected?.warning && <p className="muted small">{detected.warning}</p>}
      {problem && (
        <div className="alert alert-error" role="alert">
          {problem}
        </div>
      )}
      <div className="wizard-actions">
        <button type="button" className="button" onClick={onBack}>
          Back
        </button>
        <button type="submit" className="button button-primary">
          Next
        </button>
      </div>
    </form>
  );
}
