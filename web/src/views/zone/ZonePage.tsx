import { useQuery } from '@tanstack/react-query';
import { useRef, type KeyboardEvent } from 'react';
import { useParams, useSearchParams } from 'react-router-dom';
import { ApiError } from '../../api/client';
import { soaSerial, zoneKeys, zonesApi } from '../../api/zones';
import { PageHeader } from '../../ui/PageHeader';
import { EmptyState, ErrorNote, Loading } from '../../ui/States';
import { zoneTabs } from './tabs';

export function ZonePage() {
  const { id = '' } = useParams();
  const [params, setParams] = useSearchParams();
  const zone = useQuery({ queryKey: zoneKeys.zone(id), queryFn: ({ signal }) => zonesApi.get(id, signal) });
  // The serial lives only in the file; it is shown so every change can be followed.
  const raw = useQuery({ queryKey: zoneKeys.raw(id), queryFn: ({ signal }) => zonesApi.raw(id, signal), enabled: zone.isSuccess });
  const serial = raw.data ? soaSerial(raw.data) : null;

  const current = zoneTabs.find((tab) => tab.id === params.get('tab')) ?? zoneTabs[0]!;
  const tabRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const select = (tabId: string) => setParams(tabId === zoneTabs[0]!.id ? {} : { tab: tabId }, { replace: true });
  // Arrow keys move between tabs, as in any tab list.
  const onTabKey = (event: KeyboardEvent, index: number) => {
    const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
    if (!step) return;
    const next = (index + step + zoneTabs.length) % zoneTabs.length;
    select(zoneTabs[next]!.id);
    tabRefs.current[next]?.focus();
  };

  if (zone.isPending) return <Loading what="the zone" />;
  if (zone.isError) {
    if (zone.error instanceof ApiError && zone.error.status === 404) {
      return (
        <section>
          <PageHeader title={id} />
          <EmptyState title="This zone does not exist.">It may have been deleted. Pick a zone from the zone list.</EmptyState>
        </section>
      );
    }
    return (
      <section>
        <PageHeader title={id} />
        <ErrorNote error={zone.error} onRetry={() => void zone.refetch()} />
      </section>
    );
  }

  const View = current.view;
  return (
    <section>
      <PageHeader
        title={zone.data.name}
        summary={
          <span className="zone-facts">
            <span>
              Serial <strong className="mono" data-testid="zone-serial">{serial ?? '…'}</strong>
            </span>
            <span>{zone.data.records.length} records</span>
            {zone.data.nameserver && <span>Primary {zone.data.nameserver}</span>}
            {zone.data.dnssec && <span className="badge badge-ok">DNSSEC</span>}
          </span>
        }
      />
      <div className="tabs" role="tablist" aria-label="Zone">
        {zoneTabs.map((tab, index) => (
          <button
            key={tab.id}
            ref={(el) => {
              tabRefs.current[index] = el;
            }}
            type="button"
            role="tab"
            id={`tab-${tab.id}`}
            aria-selected={tab.id === current.id}
            aria-controls="zone-tab-panel"
            tabIndex={tab.id === current.id ? 0 : -1}
            className="tab"
            onClick={() => select(tab.id)}
            onKeyDown={(event) => onTabKey(event, index)}
          >
            {tab.label}
          </button>
        ))}
      </div>
      <div role="tabpanel" id="zone-tab-panel" aria-labelledby={`tab-${current.id}`} className="tab-panel">
        <View zone={zone.data} />
      </div>
    </section>
  );
}
