import { useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';
import { referenceApi, referenceKeys, type ApiDocument } from '../../api/reference';
import { PageHeader } from '../../ui/PageHeader';
import { ErrorNote, Loading } from '../../ui/States';

interface Row {
  method: string;
  path: string;
  summary: string;
  statuses: string;
}

function rowsOf(doc: ApiDocument): Row[] {
  return Object.entries(doc.paths).flatMap(([path, item]) =>
    Object.entries(item).map(([method, op]) => ({
      method: method.toUpperCase(),
      path,
      summary: op.summary ?? '',
      statuses: Object.keys(op.responses ?? {}).join(' '),
    })),
  );
}

// The document needs the bearer token, so it is fetched here and offered as
// a file rather than linked to directly.
function download(doc: ApiDocument) {
  const url = URL.createObjectURL(new Blob([JSON.stringify(doc, null, 2)], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = 'openapi.json';
  link.click();
  // The browser takes the file after this click returns.
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

export function ApiReferencePage() {
  const doc = useQuery({ queryKey: referenceKeys.document, queryFn: ({ signal }) => referenceApi.document(signal), staleTime: Infinity });
  const rows = useMemo(() => (doc.data ? rowsOf(doc.data) : []), [doc.data]);

  return (
    <section>
      <PageHeader
        title="API reference"
        summary={doc.data ? `${doc.data.info.title} ${doc.data.info.version}: ${rows.length} operations (OpenAPI 3.1).` : 'The OpenAPI 3.1 document of this service.'}
        actions={
          <button type="button" className="button" disabled={!doc.data} onClick={() => doc.data && download(doc.data)}>
            Download openapi.json
          </button>
        }
      />
      <div className="panel">
        {doc.isPending && <Loading what="the API document" />}
        {doc.isError && <ErrorNote error={doc.error} onRetry={() => void doc.refetch()} />}
        {doc.data?.info.description && <p className="muted">{doc.data.info.description}</p>}
        {rows.length > 0 && (
          <table className="table" aria-label="API operations">
            <thead>
              <tr>
                <th>Method</th>
                <th>Path</th>
                <th>What it does</th>
                <th>Answers</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr key={`${r.method} ${r.path}`}>
                  <td className="mono">{r.method}</td>
                  <td className="mono">{r.path}</td>
                  <td>{r.summary}</td>
                  <td className="mono small">{r.statuses}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
    </section>
  );
}
