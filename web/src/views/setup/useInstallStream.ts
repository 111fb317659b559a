import { useCallback, useEffect, useRef, useState } from 'react';
import { SETUP_DONE, SETUP_FAILED, SETUP_LOGS_URL } from '../../api/setup';

export type StreamState = 'idle' | 'running' | 'done' | 'failed';

// Follows GET /setup/logs: every message is one log line until the run ends.
// A stream error while running counts as a failure.
export function useInstallStream(onDone: () => void) {
  const [lines, setLines] = useState<string[]>([]);
  const [state, setState] = useState<StreamState>('idle');
  const source = useRef<EventSource | null>(null);
  const doneRef = useRef(onDone);
  doneRef.current = onDone;

  const close = () => {
    source.current?.close();
    source.current = null;
  };

  const open = useCallback(() => {
    close();
    setLines([]);
    setState('running');
    const events = new EventSource(SETUP_LOGS_URL);
    source.current = events;
    events.onmessage = (message: MessageEvent<string>) => {
      if (message.data === SETUP_DONE) {
        close();
        setState('done');
        doneRef.current();
      } else if (message.data === SETUP_FAILED) {
        close();
        setState('failed');
      } else {
        setLines((previous) => [...previous, message.data]);
      }
    };
    events.onerror = () => {
      if (source.current !== events) return;
      close();
      setState('failed');
    };
  }, []);

  useEffect(() => close, []);
  return { lines, state, open, fail: () => setState('failed') };
}
