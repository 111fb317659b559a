import type { ReactNode } from 'react';

export function PageHeader({ title, summary }: { title: string; summary?: string }) {
  return (
    <div className="page-header">
      <h1>{title}</h1>
      {summary && <p className="muted">{summary}</p>}
    </div>
  );
}

// The panel shown by sections whose views are not part of this release.
export function ComingSoon({ title, summary, children }: { title: string; summary?: string; children?: ReactNode }) {
  return (
    <section>
      <PageHeader title={title} summary={summary} />
      <div className="panel coming-soon">
        <div className="coming-soon-badge">Planned</div>
        <p>This section arrives in a coming release.</p>
        {children}
      </div>
    </section>
  );
}
