import { useEffect, useRef, useState } from 'react';
import { readQueryStream, type QueryEvent } from '../../api/analytics';

const MAX_SHOWN = 30;
const clock = new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit', second: '2-digit' });

interface Shown extends QueryEvent {
  seq: number;
}

// The newest queries as named logs them; pausing stops adding, the stream
// stays open so nothing has to reconnect.
export function LiveQueries() {
  const [events, setEvents] = useState<Shown[]>([]);
  const [paused, setPaused] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [state, setState] = useState<'connecting' | 'live' | 'ended'>('connecting');
  const pausedRef = useRef(paused);
  pausedRef.current = paused;

  useEffect(() => {
    const controller = new AbortController();
    let seq = 0;
    setState('live');
    readQueryStream(controller.signal, {
      onQuery: (event) => {
        if (pausedRef.current) return;
        seq += 1;
        const shown = { ...event, seq };
        setEvents((current) => [shown, ...current].slice(0, MAX_SHOWN));
      },
      onError: (message) => setError(message),
    })
      .then(() => !controller.signal.aborted && setState('ended'))
      .catch((err: unknown) => {
        if (controller.signal.aborted) return;
        setError(err instanceof Error ? err.message : 'The live query stream failed.');
        setState('ended');
      });
    return () => controller.abort();
  }, []);

  return (
    <section className="panel live-queries" aria-labelledby="live-queries-title">
      <div className="panel-head">
        <h2 id="live-queries-title">Live queries</h2>
        <label className="switch">
          <input type="checkbox" role="switch" checked={paused} onChange={(e) => setPaused(e.target.checked)} />
          Pause
        </label>
      </div>
      {error && (
        <p className="alert alert-error" role="alert">
          {error}
        </p>
      )}
      {!error && events.length === 0 && (
        <p className="muted">
          {state === 'ended' ? 'The stream has ended. Reload the page to reconnect.' : 'Waiting for queries…'}
        </p>
      )}
      {events.length > 0 && (
        <table className="table table-compact" aria-label="Newest queries">
          <thead>
            <tr>
              <th scope="col">Time</th>
              <th scope="col">Client</th>
              <th scope="col">Name</th>
              <th scope="col">Type</th>
            </tr>
          </thead>
          <tbody>
            {events.map((event) => (
              <tr key={event.seq} data-testid="live-query">
                <td className="mono">{clock.format(new Date(event.time))}</td>
                <td className="mono">{event.client}</td>
                <td className="mono">{event.name}</td>
                <td className="mono">{event.type}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
