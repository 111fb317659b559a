import { useQuery } from '@tanstack/react-query';
import { useEffect, useState, type FormEvent } from 'react';
import { describeError } from '../../api/client';
import { zoneDefaultsApi, zoneDefaultsKeys, type ZoneDefaults } from '../../api/zoneDefaults';
import { linesOf } from '../../ui/format';
import { PageHeader } from '../../ui/PageHeader';
import { ErrorNote, Loading } from '../../ui/States';
import { useToast } from '../../ui/Toasts';
import { useChange } from '../../ui/useChange';
import { TextField } from '../TextField';
import { HistoryBoundsPanel } from './HistoryBoundsPanel';
import { StoragePanel } from './StoragePanel';

export function ConfigurationPage() {
  const defaults = useQuery({ queryKey: zoneDefaultsKeys.defaults, queryFn: ({ signal }) => zoneDefaultsApi.get(signal) });
  return (
    <section>
      <PageHeader title="Configuration" summary="What new zones start with, and the address automatic glue records point to." />
      {defaults.isPending && <Loading what="the zone defaults" />}
      {defaults.isError && <ErrorNote error={defaults.error} onRetry={() => void defaults.refetch()} />}
      {defaults.data && <ZoneDefaultsForm saved={defaults.data} />}
      <HistoryBoundsPanel />
      <StoragePanel />
    </section>
  );
}

function ZoneDefaultsForm({ saved }: { saved: ZoneDefaults }) {
  const toast = useToast();
  const [nameservers, setNameservers] = useState(saved.nameservers.join('\n'));
  const [adminEmail, setAdminEmail] = useState(saved.admin_email);
  const [serverIp, setServerIp] = useState(saved.server_ip);
  const [detecting, setDetecting] = useState(false);

  // The form shows what the service saved (it normalises the names).
  useEffect(() => {
    setNameservers(saved.nameservers.join('\n'));
    setAdminEmail(saved.admin_email);
    setServerIp(saved.server_ip);
  }, [saved]);

  const save = useChange({
    run: zoneDefaultsApi.save,
    invalidate: () => [zoneDefaultsKeys.defaults],
    success: 'Zone defaults saved.',
    errorInline: true,
  });

  const detect = async () => {
    setDetecting(true);
    try {
      const found = await zoneDefaultsApi.detectAddress();
      if (found.ip) setServerIp(found.ip);
      if (found.warning) toast.warning(found.warning);
      else if (found.ip) toast.success(`Detected ${found.ip}; save to keep it.`);
    } catch (error) {
      toast.error(describeError(error));
    } finally {
      setDetecting(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    save.mutate({ nameservers: linesOf(nameservers), admin_email: adminEmail.trim(), server_ip: serverIp.trim() });
  };

  return (
    <form className="panel form" onSubmit={submit} noValidate aria-label="Zone defaults">
      <h2>Zone defaults</h2>
      <label className="field">
        <span>Name servers (one per line; the first is the SOA primary)</span>
        <textarea name="nameservers" rows={3} className="mono" value={nameservers} onChange={(e) => setNameservers(e.target.value)} />
      </label>
      <TextField label="Admin mailbox" name="admin_email" placeholder="hostmaster@example.com" value={adminEmail} onChange={setAdminEmail} />
      <div className="field-with-button">
        <TextField label="Server IPv4 address (for glue records)" name="server_ip" value={serverIp} onChange={setServerIp} />
        <button type="button" className="button" onClick={() => void detect()} disabled={detecting}>
          {detecting ? 'Detecting…' : 'Detect address'}
        </button>
      </div>
      {save.isError && <ErrorNote error={save.error} />}
      <div>
        <button type="submit" className="button button-primary" disabled={save.isPending}>
          {save.isPending ? 'Saving…' : 'Save defaults'}
        </button>
      </div>
    </form>
  );
}
