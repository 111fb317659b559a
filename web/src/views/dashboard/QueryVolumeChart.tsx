import type { TimeSeries } from '../../api/analytics';
import { BarChart, type Bar } from '../charts/BarChart';

const hourMinute = new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit' });
const dayHourMinute = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });

export function volumeBars(series: TimeSeries): Bar[] {
  return series.buckets.map((bucket) => {
    const start = new Date(bucket.start);
    const end = new Date(bucket.end);
    return {
      key: bucket.start,
      label: hourMinute.format(start),
      description: `${dayHourMinute.format(start)} – ${hourMinute.format(end)}`,
      value: bucket.count,
    };
  });
}

export function QueryVolumeChart({ series, title, period }: { series: TimeSeries; title: string; period: string }) {
  return (
    <div className="query-volume">
      <p className="stat-line">
        <strong data-testid="query-total">{series.total}</strong> {series.total === 1 ? 'query' : 'queries'} in {period}
      </p>
      <BarChart bars={volumeBars(series)} title={title} unit="queries" />
    </div>
  );
}
