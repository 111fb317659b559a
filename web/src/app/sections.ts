// Every section of the application, in navigation order. The router, the
// navigation and the breadcrumbs all read this one list.

export type SectionGroup = 'DNS' | 'Tools' | 'System';

export interface Section {
  path: string;
  title: string;
  group: SectionGroup;
  summary: string;
}

export const sections: readonly Section[] = [
  { path: '/dashboard', title: 'Dashboard', group: 'DNS', summary: 'Zones, BIND health, query volume and recent events at a glance.' },
  { path: '/zones', title: 'Zones', group: 'DNS', summary: 'Create, browse and remove the zones this server is authoritative for.' },
  { path: '/records', title: 'Records', group: 'DNS', summary: 'Search resource records across every zone.' },
  { path: '/import', title: 'Import', group: 'DNS', summary: 'Take over existing BIND zone files from a directory or pasted text.' },
  { path: '/templates', title: 'Templates', group: 'DNS', summary: 'Record sets to start new zones from.' },
  { path: '/tools/lookup', title: 'DNS lookup', group: 'Tools', summary: 'Ask a name server and see what it answers.' },
  { path: '/system/bind', title: 'BIND service', group: 'System', summary: 'Status, reload and restart of the name server.' },
  { path: '/system/bind-options', title: 'BIND options', group: 'System', summary: "Forwarders, recursion, transfers and BIND's other options." },
  { path: '/system/configuration', title: 'Configuration', group: 'System', summary: 'Zone storage, BIND paths, the listen address, backups and defaults for new zones.' },
  { path: '/system/security', title: 'Security', group: 'System', summary: 'Rate limits, allow lists, the firewall and API tokens.' },
  { path: '/system/tokens', title: 'API tokens', group: 'System', summary: 'Tokens that let scripts use the API.' },
  { path: '/system/secondaries', title: 'Secondaries', group: 'System', summary: 'Other name servers that follow every zone, their keys and how far behind they are.' },
  { path: '/system/webhooks', title: 'Webhooks', group: 'System', summary: 'Signed notifications when zones and records change.' },
  { path: '/system/audit', title: 'Audit log', group: 'System', summary: 'Who changed what, and when.' },
  { path: '/system/settings', title: 'Settings', group: 'System', summary: 'HTTPS, the admin password and signing out.' },
];

// Where "/" and unknown paths land.
export const homePath = '/dashboard';

export const sectionGroups: readonly SectionGroup[] = ['DNS', 'Tools', 'System'];

export interface Crumb {
  label: string;
  to?: string;
}

// Breadcrumbs for a path: the group, the section, and a zone name below /zones.
export function breadcrumbsFor(pathname: string): Crumb[] {
  const zone = /^\/zones\/([^/]+)\/?$/.exec(pathname);
  if (zone?.[1]) {
    return [
      { label: 'DNS' },
      { label: 'Zones', to: '/zones' },
      { label: safeDecode(zone[1]) },
    ];
  }
  if (pathname.replace(/\/+$/, '') === '/api-reference') return [{ label: 'Help' }, { label: 'API reference' }];
  const section = sections.find((s) => s.path === pathname.replace(/\/+$/, ''));
  if (!section) return [];
  return [{ label: section.group }, { label: section.title }];
}

function safeDecode(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}
