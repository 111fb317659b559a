import type { ReactElement } from 'react';

// Small stroke icons for the navigation, drawn on a 20×20 grid.
const paths: Record<string, ReactElement> = {
  '/dashboard': <path d="M3 3h6v8H3zM11 3h6v5h-6zM11 10h6v7h-6zM3 13h6v4H3z" />,
  '/zones': <><circle cx="10" cy="10" r="7" /><path d="M3 10h14M10 3c2.5 2.2 2.5 11.8 0 14M10 3c-2.5 2.2-2.5 11.8 0 14" /></>,
  '/records': <path d="M4 5h12M4 10h12M4 15h8" />,
  '/import': <path d="M10 3v9M6 8l4 4 4-4M4 14v3h12v-3" />,
  '/templates': <path d="M4 3h8l4 4v10H4zM12 3v4h4" />,
  '/tools/lookup': <><circle cx="9" cy="9" r="5" /><path d="M13 13l4 4" /></>,
  '/system/bind': <path d="M3 4h14v5H3zM3 11h14v5H3zM6 6.5h.01M6 13.5h.01" />,
  '/system/bind-options': <path d="M4 5h7M15 5h1M4 10h2M10 10h6M4 15h9M17 15h-1M11 3v4M6 8v4M13 13v4" />,
  '/system/configuration': <><circle cx="10" cy="10" r="2.5" /><path d="M10 2.5v2.5M10 15v2.5M2.5 10H5M15 10h2.5M4.7 4.7l1.8 1.8M13.5 13.5l1.8 1.8M4.7 15.3l1.8-1.8M13.5 6.5l1.8-1.8" /></>,
  '/system/security': <path d="M10 2.5l6 2.5v4.5c0 4-2.6 6.6-6 8-3.4-1.4-6-4-6-8V5z" />,
  '/system/tokens': <><circle cx="7" cy="10" r="3.5" /><path d="M10.5 10H17M14.5 10v3M17 10v2.5" /></>,
  '/system/webhooks': <path d="M7 6a3 3 0 1 1 4.5 2.6L9 13M5.5 11.5a3 3 0 1 0 3.2 4.6H15M14.2 10.4a3 3 0 1 1-.7 5.7" />,
  '/system/audit': <path d="M5 3h10v14H5zM8 7h4M8 10h4M8 13h2" />,
  '/system/settings': <><circle cx="10" cy="7" r="3" /><path d="M4 17c.8-3.2 3.2-5 6-5s5.2 1.8 6 5" /></>,
};

export function SectionIcon({ path }: { path: string }) {
  return (
    <svg className="nav-icon" viewBox="0 0 20 20" fill="none" stroke="currentColor" strokeWidth="1.6"
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {paths[path]}
    </svg>
  );
}
