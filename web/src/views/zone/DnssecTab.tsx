import '../../styles/bind.css';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useConfirm } from '../../ui/Confirm';
import { CopyButton } from '../../ui/CopyButton';
import type { ZoneTabProps } from './tabs';
import { disableDnssec, dnssecKey, enableDnssec, useDnssecStatus, type KeyInfo } from '../../api/dnssec';

// Signing on or off, BIND's keys with their roles and times, the DS records
// to give the parent zone, and rndc's view of the signing.
export function DnssecTab({ zone: detail }: ZoneTabProps) {
  const zone = detail.name;
  const queryClient = useQueryClient();
  const confirm = useConfirm();
  const status = useDnssecStatus(zone);
  const [message, setMessage] = useState<{ error: boolean; text: string } | null>(null);
  const change = useMutation({
    mutationFn: (enable: boolean) => (enable ? enableDnssec(zone) : disableDnssec(zone)),
    onSuccess: (answer) => setMessage({ error: false, text: answer.warning ? `${answer.message} — but: ${answer.warning}` : answer.message }),
    onError: (error) => setMessage({ error: true, text: error.message }),
    onSettled: () => {
      void queryClient.invalidateQueries({ queryKey: dnssecKey(zone) });
      void queryClient.invalidateQueries({ queryKey: ['zone'] });
    },
  });

  if (status.error) return <div className="alert alert-error" role="alert">{status.error.message}</div>;
  const s = status.data;
  if (!s) return <p className="muted">Reading DNSSEC status…</p>;

  const disable = async () => {
    const yes = await confirm({
      title: 'Disable DNSSEC',
      message: `Disable DNSSEC signing for ${zone}? Remove the DS records at the parent first, or resolvers will fail to validate the zone.`,
      confirmLabel: 'Disable DNSSEC',
    });
    if (yes) change.mutate(false);
  };

  return (
    <section className="panel dnssec-tab" aria-label="DNSSEC">
      <p>
        Signing is <strong data-testid="dnssec-state">{s.enabled ? 'enabled' : 'disabled'}</strong>
        {s.policy && <> with the policy <code>{s.policy}</code></>}.
      </p>
      {message && <div className={`alert ${message.error ? 'alert-error' : 'alert-info'}`} role="status">{message.text}</div>}
      {s.enabled ? (
        <button type="button" className="button" onClick={() => void disable()} disabled={change.isPending}>Disable DNSSEC</button>
      ) : (
        <button type="button" className="button button-primary" onClick={() => change.mutate(true)} disabled={change.isPending}>
          Enable DNSSEC
        </button>
      )}
      {s.enabled && (
        <button type="button" className="button" onClick={() => void status.refetch()}>Refresh</button>
      )}
      {s.note && <div className="alert alert-info">{s.note}</div>}
      {s.keys && s.keys.length > 0 && <KeyTable keys={s.keys} />}
      {s.ds_records && s.ds_records.length > 0 && (
        <>
          <h3>DS records for the parent zone</h3>
          <ul className="ds-list">
            {s.ds_records.map((ds) => {
              const text = `${zone}. IN DS ${ds.display}`;
              return (
                <li key={`${ds.tag}-${ds.digest}`}>
                  <code className="mono" data-testid="ds-record">{text}</code>
                  <CopyButton text={text} what="DS record" />
                </li>
              );
            })}
          </ul>
        </>
      )}
      {s.rndc_status && (
        <>
          <h3>rndc dnssec -status</h3>
          <pre className="mono rndc-status">{s.rndc_status}</pre>
        </>
      )}
      <p className="muted small">Key directory: <code>{s.key_dir}</code></p>
    </section>
  );
}

// Years before 2000 are BIND's "not set".
function when(time: string): string {
  const date = new Date(time);
  return Number.isNaN(date.getTime()) || date.getUTCFullYear() < 2000 ? '—' : date.toISOString().replace('.000Z', 'Z');
}

function KeyTable({ keys }: { keys: KeyInfo[] }) {
  return (
    <table className="table" aria-label="DNSSEC keys">
      <thead>
        <tr><th>Role</th><th>Tag</th><th>Algorithm</th><th>Created</th><th>Published</th><th>Active</th><th>Inactive</th><th>Delete</th></tr>
      </thead>
      <tbody>
        {keys.map((k) => (
          <tr key={k.key_file}>
            <td>{k.role || '—'}</td>
            <td>{k.tag}</td>
            <td>{k.algorithm_name || k.algorithm}</td>
            <td>{when(k.created)}</td>
            <td>{when(k.publish)}</td>
            <td>{when(k.activate)}</td>
            <td>{when(k.inactive)}</td>
            <td>{when(k.delete)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
