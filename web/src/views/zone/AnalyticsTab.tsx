import { useQueryVolume } from '../../api/analytics';
import { describeError } from '../../api/client';
import { QueryVolumeChart } from '../dashboard/QueryVolumeChart';
import '../../styles/analytics.css';

// Queries for names in this zone over the last 24 hours.
export function AnalyticsTab({ zone }: { zone: { name: string } }) {
  const volume = useQueryVolume('24h', 24, zone.name);
  if (volume.isPending) return <p className="muted">Loading query volume…</p>;
  if (volume.isError)
    return (
      <p className="alert alert-error" role="alert">
        {describeError(volume.error)}
      </p>
    );
  return <QueryVolumeChart series={volume.data} period="the last 24 hours" title={`Queries for ${zone.name} per hour, last 24 hours`} />;
}
