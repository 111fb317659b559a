import { useQuery } from '@tanstack/react-query';
import { useParams, useSearchParams } from 'react-router-dom';
import { ApiError } from '../../api/client';
import { soaSerial, zoneKeys, zonesApi } from '../../api/zones';
import { PageHeader } from '../../ui/PageHeader';
import { EmptyState, ErrorNote, Loading } from '../../ui/States';
import { Tabs } from '../../ui/Tabs';
import { zoneTabs } from './tabs';
import { ZoneSecondaries } from '../replication/ZoneSecondaries';

export function ZonePage() {
  const { id = '' } = useParams();
  const [params, setParams] = useSearchParams();
  const zone = useQuery({ queryKey: zoneKeys.zone(id), queryFn: ({ signal }) => zonesApi.get(id, signal) });
  // The serial lives only in the file; it is shown so every change can be followed.
  const raw = useQuery({ queryKey: zoneKeys.raw(id), queryFn: ({ signal }) => zonesApi.raw(id, signal), enabled: zone.isSuccess });
  const serial = raw.data ? soaSerial(raw.data) : null;

  const current = zoneTabs.find((tab) => tab.id === params.get('tab')) ?? zoneTabs[0]!;
  const select = (tabId: string) => setParams(tabId === zoneTabs[0]!.id ? {} : { tab: tabId }, { replace: true });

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
            <ZoneSecondaries zone={zone.data.name} />
          </span>
        }
      />
      <Tabs label="Zone" idPrefix="zone-tab" tabs={zoneTabs} current={current.id} onSelect={select}>
        <View zone={zone.data} />
      </Tabs>
    </section>
  );
}
