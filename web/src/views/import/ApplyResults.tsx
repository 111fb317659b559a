import { Link } from 'react-router-dom';
import type { ApplyResponse } from '../../api/import';

const ZONES_CONF = '__zones_conf';

// One line per requested zone: imported, or why not.
export function ApplyResults({
  answer,
  requested,
  warnings,
}: {
  answer: ApplyResponse;
  requested: string[];
  warnings: string[];
}) {
  const confError = answer.results[ZONES_CONF];
  return (
    <div className="panel" aria-label="Import results">
      <h2>
        {answer.imported} of {requested.length} imported
      </h2>
      {confError && <p className="text-error">Zone declarations (zones.conf): {confError}</p>}
      {warnings.map((warning) => (
        <p key={warning} className="alert alert-warning">
          {warning}
        </p>
      ))}
      <div className="table-wrap">
        <table className="table" aria-label="Imported zones">
          <thead>
            <tr>
              <th>Zone</th>
              <th>Result</th>
            </tr>
          </thead>
          <tbody>
            {[...new Set(requested)].map((name) => {
              const result = answer.results[name] ?? '';
              const ok = result === 'ok';
              return (
                <tr key={name} aria-label={name}>
                  <td className="mono">{ok ? <Link to={`/zones/${encodeURIComponent(name)}`}>{name}</Link> : name}</td>
                  <td className={ok ? '' : 'text-error'}>
                    {ok ? <span className="badge badge-ok">Imported</span> : <pre className="mono small import-reason">{result}</pre>}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </div>
  );
}
