import type { ReactNode } from 'react';

export function CenteredMessage({ title, detail, children }: { title: string; detail?: string; children?: ReactNode }) {
  return (
    <div className="centered" role="status">
      <div className="centered-card">
        <img src="/logos/logo-mark.svg" alt="" width={40} height={40} />
        <h1>{title}</h1>
        {detail && <p className="muted">{detail}</p>}
        {children}
      </div>
    </div>
  );
}
