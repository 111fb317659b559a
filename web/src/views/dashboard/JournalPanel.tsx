import { useSystemEvents } from '../../api/analytics';
import { describeError } from '../../api/client';

const stamp = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit', second: '2-digit' });
const toneLabel = { danger: 'Error', warn: 'Warning', info: 'Info' } as const;

// BIND's 20 newest journal entries.
export function JournalPanel() {
  const events = useSystemEvents(20);
  return (
    <section className="panel" aria-labelledby="journal-title">
      <h2 id="journal-title">BIND events</h2>
      {events.isPending && <p className="muted">Loading events…</p>}
      {events.isError && (
        <p className="alert alert-error" role="alert">
          {describeError(events.error)}
        </p>
      )}
      {events.data && events.data.length === 0 && <p className="muted">The journal holds no entries for BIND.</p>}
      {events.data && events.data.length > 0 && (
        <ol className="journal" aria-label="Newest events first">
          {events.data.map((event, index) => (
            <li key={`${event.time}-${index}`} className={`journal-entry tone-${event.tone}`} data-testid="journal-event">
              <span className={`badge tone-badge tone-${event.tone}`}>{toneLabel[event.tone] ?? event.tone}</span>
              <time dateTime={event.time} className="mono muted">
                {event.time.startsWith('0001-') ? '—' : stamp.format(new Date(event.time))}
              </time>
              <span className="journal-message">{event.message}</span>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
