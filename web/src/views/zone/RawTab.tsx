import { useQuery } from '@tanstack/react-query';
import { ApiError, describeError } from '../../api/client';
import { zoneKeys, zonesApi } from '../../api/zones';
import { CopyButton } from '../../ui/CopyButton';
import { Loading } from '../../ui/States';
import { useToast } from '../../ui/Toasts';
import type { ZoneTabProps } from './tabs';

export function RawTab({ zone }: ZoneTabProps) {
  const raw = useQuery({ queryKey: zoneKeys.raw(zone.name), queryFn: ({ signal }) => zonesApi.raw(zone.name, signal) });
  const toast = useToast();
  // A download is an export: it is fetched again so the service records it.
  const download = async () => {
    try {
      const text = await zonesApi.download(zone.name);
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([text ?? ''], { type: 'text/plain' }));
      link.download = `${zone.name}.zone`;
      link.click();
      URL.revokeObjectURL(link.href);
    } catch (error) {
      toast.error(`Download failed: ${describeError(error)}`);
    }
  };
  return (
    <div className="panel">
      <div className="toolbar">
        <span className="muted grow">The zone file exactly as BIND reads it.</span>
        {raw.data !== undefined && (
          <>
            <CopyButton text={raw.data} what="Zone file" />
            <button type="button" className="button button-small" onClick={() => void download()}>
              Download
            </button>
          </>
        )}
      </div>
      {raw.isPending && <Loading what="the zone file" />}
      {raw.isError && (
        <div className="alert alert-error" role="alert">
          Failed to load zone (HTTP {raw.error instanceof ApiError ? raw.error.status : 0})
        </div>
      )}
      {raw.data !== undefined && (
        <pre className="raw-zone" aria-label="Zone file" tabIndex={0}>
          {raw.data}
        </pre>
      )}
    </div>
  );
}
