import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { Link } from 'react-router-dom';
import { ZONE_PAGE_SIZE, zoneKeys, zonesApi } from '../../api/zones';
import { PageHeader } from '../../ui/PageHeader';
import { Pager } from '../../ui/Pager';
import { EmptyState, ErrorNote, Loading } from '../../ui/States';
import { AddZoneDialog } from './AddZoneDialog';

const SEARCH_DELAY_MS = 250;

export function ZonesPage() {
  const [text, setText] = useState('');
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [adding, setAdding] = useState(false);

  // The search goes out once typing pauses, and starts again on page 1.
  useEffect(() => {
    const timer = window.setTimeout(() => {
      setSearch(text.trim());
      setPage(1);
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [text]);

  const zones = useQuery({
    queryKey: zoneKeys.list(search, page),
    queryFn: ({ signal }) => zonesApi.list(search, page, signal),
    placeholderData: keepPreviousData,
  });
  const total = zones.data?.meta.total ?? 0;
  const pages = Math.max(1, Math.ceil(total / ZONE_PAGE_SIZE));

  return (
    <section>
      <PageHeader
        title="Zones"
        summary="The zones this server is authoritative for."
        actions={
          <button type="button" className="button button-primary" onClick={() => setAdding(true)}>
            Add zone
          </button>
        }
      />
      <div className="panel">
        <div className="toolbar">
          <label className="field field-inline grow">
            <span className="visually-hidden">Search zones</span>
            <input type="search" placeholder="Search zones" value={text} onChange={(e) => setText(e.target.value)} />
          </label>
          {zones.data && (
            <span className="muted">
              {total} {total === 1 ? 'zone' : 'zones'}
            </span>
          )}
        </div>
        {zones.isPending && <Loading what="zones" />}
        {zones.isError && <ErrorNote error={zones.error} onRetry={() => void zones.refetch()} />}
        {zones.data && zones.data.data.length === 0 && (
          search ? (
            <EmptyState title={`No zone matches “${search}”.`}>Check the spelling or clear the search.</EmptyState>
          ) : (
            <EmptyState title="No zones yet.">Add the first zone with “Add zone”; BIND serves it as soon as it is created.</EmptyState>
          )
        )}
        {zones.data && zones.data.data.length > 0 && (
          <div className="table-wrap">
            <table className="table" aria-label="Zones">
              <thead>
                <tr>
                  <th>Name</th>
                  <th>Type</th>
                  <th>DNSSEC</th>
                  <th>Status</th>
                </tr>
              </thead>
              <tbody>
                {zones.data.data.map((zone) => (
                  <tr key={zone.id}>
                    <td>
                      <Link to={`/zones/${encodeURIComponent(zone.name)}`} className="mono">
                        {zone.name}
                      </Link>
                    </td>
                    <td>{zone.type}</td>
                    <td>{zone.dnssec ? <span className="badge badge-ok">signed</span> : <span className="muted">off</span>}</td>
                    <td>{zone.status}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
        <Pager page={page} pages={pages} onPage={setPage} label="Zone list" />
      </div>
      {adding && <AddZoneDialog onClose={() => setAdding(false)} />}
    </section>
  );
}
