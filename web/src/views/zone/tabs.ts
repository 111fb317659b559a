import type { ComponentType } from 'react';
import type { ZoneDetail } from '../../api/zones';
import { AnalyticsTab } from './AnalyticsTab';
import { DnssecTab } from './DnssecTab';
import { HistoryTab } from './HistoryTab';
import { DynamicUpdatesTab } from './DynamicUpdatesTab';
import { RawTab } from './RawTab';
import { RecordsTab } from './RecordsTab';
import { TrashTab } from './TrashTab';
import { ZoneSettingsTab } from './ZoneSettingsTab';

export interface ZoneTabProps {
  zone: ZoneDetail;
}

export interface ZoneTab {
  id: string;
  label: string;
  view: ComponentType<ZoneTabProps>;
}

// The tabs of one zone, in order; the first one opens by default.
export const zoneTabs: readonly ZoneTab[] = [
  { id: 'records', label: 'Records', view: RecordsTab },
  { id: 'dnssec', label: 'DNSSEC', view: DnssecTab },
  { id: 'analytics', label: 'Analytics', view: AnalyticsTab },
  { id: 'deleted', label: 'Recently deleted', view: TrashTab },
  { id: 'history', label: 'History', view: HistoryTab },
  { id: 'updates', label: 'Dynamic updates', view: DynamicUpdatesTab },
  { id: 'settings', label: 'Zone settings', view: ZoneSettingsTab },
  { id: 'raw', label: 'Raw', view: RawTab },
];
