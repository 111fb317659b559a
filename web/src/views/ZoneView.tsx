import { useParams } from 'react-router-dom';
import { ComingSoon } from './ComingSoon';

const zoneTabs = ['Records', 'DNSSEC', 'Analytics', 'Recently deleted', 'Zone settings', 'Raw'];

export function ZoneView() {
  const { id = '' } = useParams();
  return (
    <ComingSoon title={id} summary="One zone: its records, signing, traffic, trash, settings and file.">
      <ul className="tab-preview" aria-label="Zone tabs">
        {zoneTabs.map((tab) => (
          <li key={tab}>{tab}</li>
        ))}
      </ul>
    </ComingSoon>
  );
}
