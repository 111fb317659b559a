import { stateSummary, useSecondaries } from '../../api/replication';

// The dashboard's card: how many secondaries are in sync, behind or unreachable.
export function SecondariesStat() {
  const list = useSecondaries();
  if (!list.data || list.data.length === 0) return null;
  const troubled = list.data.some((s) => s.state === 'unreachable' || s.state === 'behind');
  return (
    <div className={`panel stat ${troubled ? 'stat-bad' : 'stat-ok'}`}>
      <span className="stat-label">Secondaries</span>
      <strong className="stat-value" data-testid="secondary-states">
        {stateSummary(list.data)}
      </strong>
    </div>
  );
}
