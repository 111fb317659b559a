import { useParams } from 'react-router-dom';
import { PageHeader } from './ComingSoon';
import { DnssecTab } from './zone/DnssecTab';

export function ZoneView() {
  const { id = '' } = useParams();
  return (
    <section>
      <PageHeader title={id} summary="One zone: its records, signing, traffic, trash, settings and file." />
      <h2>DNSSEC</h2>
      <DnssecTab zone={id} />
    </section>
  );
}
