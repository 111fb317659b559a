// The client's API types checked against the API document: the build fails
// when an answer the service documents would not fit the type the client
// reads it as, or a request the client sends does not fit the documented body.
// generated/api.d.ts is written from the document by scripts/api-types.mjs.
import type * as Doc from '../../generated/api';
import type { ZoneTemplate, TemplateInput } from './templates';
import type { AuditEntry } from './audit';
import type { BindOptions } from './bindOptions';
import type { HistoryBounds, RevertAnswer, ZoneDiff, ZoneVersion } from './history';
import type { DeletedRecord } from './trash';
import type { DnsRecord, RecordInput } from './records';
import type { SecuritySettings } from './security';
import type { ApiToken, NewToken } from './tokens';
import type { AuthStatus, LoginAnswer, ServiceStatus, SetupStatus } from './types';
import type { Webhook, WebhookInput } from './webhooks';
import type { ZoneDefaults } from './zoneDefaults';
import type { NewSecondary, ReplicationSettings, ReplicationSettingsInput, Secondary, SecondaryConfig, SecondaryInput, SecondaryStatus, ZoneReplication } from './replication';
import type { CreateZoneInput, UpdateZoneInput, Zone, ZoneDetail, ZonePage } from './zones';

// True when every value of A is a value of B.
type Fits<A, B> = [A] extends [B] ? true : false;
type Holds<T extends true> = T;

// Answers: what the document says the service sends must fit the client's type.
export type Answers = [
  Holds<Fits<Doc.Zone, Zone>>,
  Holds<Fits<Doc.ZonePage, ZonePage>>,
  Holds<Fits<Doc.ZoneDetail, ZoneDetail>>,
  Holds<Fits<Doc.Record, DnsRecord>>,
  Holds<Fits<Doc.DeletedRecord, DeletedRecord>>,
  Holds<Fits<Doc.ServiceStatus, ServiceStatus>>,
  Holds<Fits<Doc.SetupStatus, SetupStatus>>,
  Holds<Fits<Doc.SecuritySettings, SecuritySettings>>,
  Holds<Fits<Doc.TokenInfo, ApiToken>>,
  Holds<Fits<Doc.NewToken, NewToken>>,
  Holds<Fits<Doc.Template, ZoneTemplate>>,
  Holds<Fits<Doc.Webhook, Webhook>>,
  Holds<Fits<Doc.AuditEntry, AuditEntry>>,
  Holds<Fits<Doc.BindOptions, BindOptions>>,
  Holds<Fits<Doc.ZoneDefaults, ZoneDefaults>>,
  Holds<Fits<Doc.ZoneVersion, ZoneVersion>>,
  Holds<Fits<Doc.ZoneDiff, ZoneDiff>>,
  Holds<Fits<Doc.ZoneReverted, RevertAnswer>>,
  Holds<Fits<Doc.HistorySettings, HistoryBounds>>,
  Holds<Fits<Doc.Secondary, Secondary>>,
  Holds<Fits<Doc.NewSecondary, NewSecondary>>,
  Holds<Fits<Doc.SecondaryStatus, SecondaryStatus>>,
  Holds<Fits<Doc.SecondaryConfig, SecondaryConfig>>,
  Holds<Fits<Doc.ReplicationSettings, ReplicationSettings>>,
  Holds<Fits<Doc.ZoneReplication, ZoneReplication>>,
  Holds<Fits<{ admin_configured: boolean }, AuthStatus>>,
  Holds<Fits<{ token: string }, LoginAnswer>>,
];

// Requests: what the client sends must fit the documented body.
export type Requests = [
  Holds<Fits<CreateZoneInput, Doc.CreateZoneRequest>>,
  Holds<Fits<UpdateZoneInput, Doc.UpdateZoneRequest>>,
  Holds<Fits<RecordInput, Doc.UpdateRecordRequest>>,
  Holds<Fits<RecordInput & { zone_id: string }, Doc.CreateRecordRequest>>,
  Holds<Fits<TemplateInput, Doc.TemplateRequest>>,
  Holds<Fits<WebhookInput, Doc.WebhookRequest>>,
  Holds<Fits<SecondaryInput, Doc.SecondaryRequest>>,
  Holds<Fits<ReplicationSettingsInput, Doc.ReplicationSettingsRequest>>,
  Holds<Fits<SecuritySettings, Doc.SecuritySettings>>,
  Holds<Fits<BindOptions, Doc.BindOptions>>,
  Holds<Fits<ZoneDefaults, Doc.ZoneDefaults>>,
  Holds<Fits<Partial<HistoryBounds>, Doc.HistorySettingsRequest>>,
];
