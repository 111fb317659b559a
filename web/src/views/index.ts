import type { ComponentType } from 'react';
import { AuditPage } from './admin/AuditPage';
import { BindPage } from './admin/BindPage';
import { BindOptionsView } from './bindOptions/BindOptionsView';
import { ConfigurationPage } from './admin/ConfigurationPage';
import { SecurityPage } from './admin/SecurityPage';
import { SettingsPage } from './admin/SettingsPage';
import { TokensPage } from './admin/TokensPage';
import { WebhooksPage } from './admin/WebhooksPage';
import { AllRecordsPage } from './records/AllRecordsPage';
import { ImportPage } from './import/ImportPage';
import { LookupPage } from './tools/LookupPage';
import { TemplatesPage } from './tools/TemplatesPage';
import { ZonesPage } from './zones/ZonesPage';
import { DashboardPage } from './dashboard/DashboardPage';
import { SecondariesPage } from './replication/SecondariesPage';

// The view of each section, by the section's path (app/sections.ts).
export const sectionViews: Partial<Record<string, ComponentType>> = {
  '/dashboard': DashboardPage,
  '/zones': ZonesPage,
  '/records': AllRecordsPage,
  '/import': ImportPage,
  '/templates': TemplatesPage,
  '/tools/lookup': LookupPage,
  '/system/bind': BindPage,
  '/system/bind-options': BindOptionsView,
  '/system/configuration': ConfigurationPage,
  '/system/security': SecurityPage,
  '/system/tokens': TokensPage,
  '/system/secondaries': SecondariesPage,
  '/system/webhooks': WebhooksPage,
  '/system/audit': AuditPage,
  '/system/settings': SettingsPage,
};
