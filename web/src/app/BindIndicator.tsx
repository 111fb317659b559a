import { useBindStatus } from '../api/queries';

// The top bar's view of BIND, refreshed on the bind-status read's own schedule.
export function BindIndicator() {
  const status = useBindStatus();
  let state = 'unknown';
  let label = 'BIND status unknown';
  let title = status.error?.message ?? '';
  if (status.data) {
    const running = status.data.status === 'running';
    state = running ? 'running' : 'stopped';
    label = running ? 'BIND running' : 'BIND stopped';
    title = status.data.message ?? `${status.data.name}: ${status.data.status}`;
  } else if (status.isPending) {
    state = 'checking';
    label = 'Checking BIND…';
  }
  return (
    <div className={`bind-indicator bind-${state}`} title={title} role="status" data-state={state}>
      <span className="dot" aria-hidden="true" />
      {label}
    </div>
  );
}
