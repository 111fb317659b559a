import { useEffect, useRef } from 'react';

// The installer's log as it streams: always scrolled to the newest line, the
// step in progress marked until its result line arrives.
export function InstallLog({ lines, running }: { lines: string[]; running: boolean }) {
  const end = useRef<HTMLDivElement>(null);
  useEffect(() => {
    end.current?.scrollIntoView({ block: 'end' });
  }, [lines.length]);
  const current = running ? currentStep(lines) : undefined;
  return (
    <div className="install-log-wrap">
      {current && (
        <p className="install-current" aria-live="polite">
          <span className="spinner" aria-hidden="true" /> {current}
        </p>
      )}
      <pre className="install-log mono" aria-label="Installer log" data-testid="install-log">
        {lines.map((line, i) => (
          <div key={i} className={lineClass(line)}>
            {line || '\u00a0'}
          </div>
        ))}
        <div ref={end} />
      </pre>
    </div>
  );
}

function currentStep(lines: string[]): string | undefined {
  for (let i = lines.length - 1; i >= 0; i--) {
    const line = lines[i] ?? '';
    if (line.startsWith('✓ ') || line.startsWith('✗ ')) return undefined;
    if (line.startsWith('▶ ')) return line.slice(2);
  }
  return undefined;
}

function lineClass(line: string): string | undefined {
  if (line.startsWith('✓ ')) return 'log-ok';
  if (line.startsWith('✗ ') || line.includes('SETUP FAILED')) return 'log-failed';
  if (line.startsWith('▶ ')) return 'log-step';
  return undefined;
}
