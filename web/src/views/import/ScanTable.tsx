import type { ScanResult } from '../../api/import';

const statusBadge: Record<ScanResult['status'], { text: string; className: string }> = {
  new: { text: 'New', className: 'badge badge-ok' },
  conflict: { text: 'Conflict', className: 'badge badge-warn' },
  invalid: { text: 'Invalid', className: 'badge badge-danger' },
};

// The files of a scan; invalid ones cannot be chosen and say why.
export function ScanTable({
  zones,
  selected,
  onSelect,
  disabled,
}: {
  zones: ScanResult[];
  selected: Set<string>;
  onSelect: (next: Set<string>) => void;
  disabled: boolean;
}) {
  const toggle = (name: string, on: boolean) => {
    const next = new Set(selected);
    if (on) next.add(name);
    else next.delete(name);
    onSelect(next);
  };
  return (
    <div className="table-wrap">
      <table className="table" aria-label="Zone files">
        <thead>
          <tr>
            <th>
              <span className="visually-hidden">Import</span>
            </th>
            <th>Zone</th>
            <th>File</th>
            <th className="col-num">Records</th>
            <th>Serial</th>
            <th>Status</th>
          </tr>
        </thead>
        <tbody>
          {zones.map((zone) => {
            const badge = statusBadge[zone.status];
            return (
              <tr key={zone.file} aria-label={zone.name}>
                <td>
                  <input
                    type="checkbox"
                    aria-label={`Import ${zone.name}`}
                    checked={selected.has(zone.name)}
                    disabled={disabled || zone.status === 'invalid'}
                    onChange={(e) => toggle(zone.name, e.target.checked)}
                  />
                </td>
                <td className="mono">{zone.name}</td>
                <td className="mono small value-cell">{zone.file}</td>
                <td className="col-num">{zone.record_count}</td>
                <td className="mono">{zone.serial || '—'}</td>
                <td>
                  <span className={badge.className}>{badge.text}</span>
                  {zone.status === 'conflict' && (
                    <div className="muted small">
                      replaces the stored zone (serial {zone.current_serial || '—'})
                    </div>
                  )}
                  {zone.status === 'invalid' && zone.checkzone_output && (
                    <pre className="mono small import-reason">{zone.checkzone_output}</pre>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
