import { useQuery } from '@tanstack/react-query';
import { ApiError } from '../../api/client';
import { zoneKeys, zonesApi } from '../../api/zones';
import { CopyButton } from '../../ui/CopyButton';
import { Loading } from '../../ui/States';
import type { ZoneTabProps } from './tabs';

export function RawTab({ zone }: ZoneTabProps) {
  const raw = useQuery({ queryKey: zoneKeys.raw(zone.name), queryFn: ({ signal }) => zonesApi.raw(zone.name, signal) });
  const download = () => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([raw.data ?? ''], { type: 'text/plain' }));
    link.download = `${zone.name}.zone`;
    link.click();
    URL.revokeObjectURL(link.href);
  };
  return (
    <div className="panel">
      <div className="toolbar">
        <span className="muted grow">The zone file exactly as BIND reads it.</span>
        {raw.data !== undefined && (
          <>
            <CopyButton text={raw.data} what="Zone file" />
            <button type="button" className="button button-small" onClick={download}>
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
