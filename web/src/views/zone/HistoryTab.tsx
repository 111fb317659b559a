import '../../styles/history.css';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { historyApi, historyKeys, type ZoneVersion } from '../../api/history';
import { recordKeys } from '../../api/records';
import { zoneKeys } from '../../api/zones';
import { formatTime } from '../../ui/format';
import { EmptyState, ErrorNote, Loading } from '../../ui/States';
import { useChange } from '../../ui/useChange';
import { HistoryDiff } from './HistoryDiff';
import { RevertDialog } from './RevertDialog';
import type { ZoneTabProps } from './tabs';

const ACTION_TEXT: Record<string, string> = {
  CREATE_ZONE: 'Zone created',
  UPDATE_ZONE: 'Zone settings',
  CREATE_RECORD: 'Record added',
  UPDATE_RECORD: 'Record changed',
  DELETE_RECORD: 'Record deleted',
  BULK_CREATE_RECORDS: 'Records added',
  BULK_DELETE_RECORDS: 'Records deleted',
  RESTORE_RECORD: 'Record restored',
  IMPORT_ZONES: 'Imported',
  REVERT_ZONE: 'Reverted',
  EDITED_OUTSIDE: 'Edited outside',
};

// Two versions compared, the older one as the base.
function Comparison({ zone, chosen }: { zone: string; chosen: number[] }) {
  const [older, newer] = [...chosen].sort((a, b) => a - b) as [number, number];
  const diff = useQuery({
    queryKey: historyKeys.diff(zone, newer, older),
    queryFn: ({ signal }) => historyApi.diff(zone, newer, older, signal),
  });
  return (
    <section className="history-compare" aria-label="Comparison">
      <h3>
        Version {older} → version {newer}
      </h3>
      {diff.isPending && <Loading what="the comparison" />}
      {diff.isError && <ErrorNote error={diff.error} onRetry={() => void diff.refetch()} />}
      {diff.data && <HistoryDiff diff={diff.data} label={`Changes from version ${older} to version ${newer}`} />}
    </section>
  );
}

export function HistoryTab({ zone }: ZoneTabProps) {
  const history = useQuery({ queryKey: historyKeys.zone(zone.name), queryFn: ({ signal }) => historyApi.list(zone.name, signal) });
  const [chosen, setChosen] = useState<number[]>([]);
  const [reverting, setReverting] = useState<ZoneVersion | null>(null);
  const revert = useChange({
    run: (version: ZoneVersion) => historyApi.revert(zone.name, version.version),
    invalidate: () => [zoneKeys.zone(zone.name), recordKeys.all],
    success: (answer) =>
      answer.version ? `Reverted to version ${answer.reverted_to}; it is now version ${answer.version}.` : `Reverted to version ${answer.reverted_to}.`,
    zone: () => zone.name,
    onDone: () => setChosen([]),
  });
  const toggle = (version: number) =>
    setChosen((current) =>
      current.includes(version) ? current.filter((v) => v !== version) : [...current.slice(-1), version],
    );
  const newest = history.data?.[0];

  return (
    <div className="panel">
      <p className="muted">
        Every change of this zone is kept as a version. Select two versions to compare them; a revert is checked by BIND like any
        change and gets a new serial.
      </p>
      {history.isPending && <Loading what="the zone's history" />}
      {history.isError && <ErrorNote error={history.error} onRetry={() => void history.refetch()} />}
      {history.data?.length === 0 && (
        <EmptyState title="No versions kept yet.">
          From the next change on, this zone's versions are kept here (unless zone history is turned off under Configuration).
        </EmptyState>
      )}
      {history.data && history.data.length > 0 && (
        <div className="table-wrap">
          <table className="table table-stack" aria-label="Zone versions">
            <thead>
              <tr>
                <th className="col-check">Compare</th>
                <th className="col-num">Version</th>
                <th>When</th>
                <th>Who</th>
                <th>What</th>
                <th>Records</th>
                <th>Serial</th>
                <th className="col-actions">Actions</th>
              </tr>
            </thead>
            <tbody>
              {history.data.map((version) => (
                <tr key={version.version} aria-selected={chosen.includes(version.version)}>
                  <td className="col-check">
                    <input
                      type="checkbox"
                      aria-label={`Compare version ${version.version}`}
                      checked={chosen.includes(version.version)}
                      onChange={() => toggle(version.version)}
                    />
                  </td>
                  <td className="col-num" data-label="Version">
                    {version.version}
                  </td>
                  <td>{formatTime(version.at)}</td>
                  <td>{version.user}</td>
                  <td>
                    <span className="badge" title={version.action}>
                      {ACTION_TEXT[version.action] ?? version.action}
                    </span>
                  </td>
                  <td className="history-counts">
                    <span className="history-added" aria-label={`${version.added} added`}>
                      +{version.added}
                    </span>{' '}
                    <span className="history-removed" aria-label={`${version.removed} removed`}>
                      −{version.removed}
                    </span>
                  </td>
                  <td className="mono">{version.serial}</td>
                  <td className="col-actions">
                    <button
                      type="button"
                      className="button button-small"
                      disabled={revert.isPending || version.version === newest?.version}
                      onClick={() => setReverting(version)}
                    >
                      Revert
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {chosen.length === 2 && <Comparison zone={zone.name} chosen={chosen} />}
      {chosen.length === 1 && <p className="muted">Select one more version to compare.</p>}
      {reverting && newest && (
        <RevertDialog
          zone={zone.name}
          target={reverting}
          newest={newest}
          onCancel={() => setReverting(null)}
          onConfirm={() => {
            revert.mutate(reverting);
            setReverting(null);
          }}
        />
      )}
    </div>
  );
}
