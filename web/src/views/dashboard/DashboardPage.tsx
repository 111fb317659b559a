import { useBindStatus } from '../../api/queries';
import { SecondariesStat } from '../replication/SecondariesStat';
import { useQueryVolume, useRecordTypes, useZoneCount } from '../../api/analytics';
import { PageHeader } from '../../ui/PageHeader';
import { RankedBars } from '../charts/BarChart';
import { JournalPanel } from './JournalPanel';
import { LiveQueries } from './LiveQueries';
import { describeError } from '../../api/client';
import { QueryVolumeChart } from './QueryVolumeChart';
import '../../styles/analytics.css';

function Stat({ label, value, testId, tone }: { label: string; value: string; testId: string; tone?: string }) {
  return (
    <div className={`panel stat${tone ? ` stat-${tone}` : ''}`}>
      <span className="stat-label">{label}</span>
      <strong className="stat-value" data-testid={testId}>
        {value}
      </strong>
    </div>
  );
}

export function DashboardPage() {
  const zones = useZoneCount();
  const bind = useBindStatus();
  const volume = useQueryVolume('24h', 24);
  const types = useRecordTypes();
  const running = bind.data?.status === 'running';

  return (
    <section>
      <PageHeader title="Dashboard" summary="Zones, BIND health, query volume and recent events at a glance." />
      <div className="stat-row">
        <Stat label="Zones" testId="zone-count" value={zones.data !== undefined ? String(zones.data) : zones.isError ? '—' : '…'} />
        <Stat
          label="BIND"
          testId="bind-state"
          tone={bind.data ? (running ? 'ok' : 'bad') : undefined}
          value={bind.data ? (running ? 'Running' : `Stopped${bind.data.message ? ` (${bind.data.message})` : ''}`) : bind.isError ? 'Unknown' : '…'}
        />
        <SecondariesStat />
      </div>
      <div className="dashboard-grid">
        <section className="panel" aria-labelledby="volume-title">
          <h2 id="volume-title">Query volume</h2>
          {volume.isPending && <p className="muted">Loading query volume…</p>}
          {volume.isError && (
            <p className="alert alert-error" role="alert">
              {describeError(volume.error)}
            </p>
          )}
          {volume.data && <QueryVolumeChart series={volume.data} period="the last 24 hours" title="Queries per hour, last 24 hours" />}
        </section>
        <section className="panel" aria-labelledby="types-title">
          <h2 id="types-title">Records by type</h2>
          {types.isPending && <p className="muted">Loading record types…</p>}
          {types.isError && (
            <p className="alert alert-error" role="alert">
              {describeError(types.error)}
            </p>
          )}
          {types.data && types.data.length === 0 && <p className="muted">No records yet.</p>}
          {types.data && types.data.length > 0 && (
            <RankedBars title="Records in all zones" rows={types.data.map((t) => ({ label: t.type, value: t.count }))} />
          )}
        </section>
        <LiveQueries />
        <JournalPanel />
      </div>
    </section>
  );
}
