import { useState } from 'react';
import { useSystemEvents } from '../../api/analytics';
import { describeError } from '../../api/client';

const stamp = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit', second: '2-digit' });
const toneLabel = { danger: 'Error', warn: 'Warning', info: 'Info' } as const;

// BIND's 20 newest journal entries.
export function JournalPanel() {
  const [all, setAll] = useState(false);
  const events = useSystemEvents(20, all);
  return (
    <section className="panel" aria-labelledby="journal-title">
      <div className="panel-head">
        <h2 id="journal-title">BIND events</h2>
        <label className="check small">
          <input type="checkbox" checked={all} onChange={(event) => setAll(event.target.checked)} />
          <span>Show routine messages</span>
        </label>
      </div>
      {!all && <p className="muted small">Routine messages (named priming the root servers) are hidden.</p>}
      {events.isPending && <p className="muted">Loading events…</p>}
      {events.isError && (
        <p className="alert alert-error" role="alert">
          {describeError(events.error)}
        </p>
      )}
      {events.data && events.data.length === 0 && (
        <p className="muted">{all ? 'The journal holds no entries for BIND.' : 'The journal holds no entries for BIND besides routine ones.'}</p>
      )}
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
