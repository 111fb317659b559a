import { Fragment } from 'react';
import { Link } from 'react-router-dom';
import { breadcrumbsFor } from './sections';

export function Breadcrumbs({ pathname }: { pathname: string }) {
  const crumbs = breadcrumbsFor(pathname);
  return (
    <nav aria-label="Breadcrumb" className="breadcrumbs">
      {crumbs.map((crumb, i) => {
        const last = i === crumbs.length - 1;
        return (
          <Fragment key={`${i}-${crumb.label}`}>
            {i > 0 && <span className="crumb-sep" aria-hidden="true">/</span>}
            {crumb.to && !last ? (
              <Link to={crumb.to}>{crumb.label}</Link>
            ) : (
              <span aria-current={last ? 'page' : undefined} className={last ? 'crumb-current' : undefined}>
                {crumb.label}
              </span>
            )}
          </Fragment>
        );
      })}
    </nav>
  );
}
