import { NavLink, Outlet, useLocation } from 'react-router-dom';
import { BindIndicator } from './BindIndicator';
import { Breadcrumbs } from './Breadcrumbs';
import { SectionIcon } from './icons';
import { sectionGroups, sections } from './sections';
import { UserMenu } from './UserMenu';

export function AppFrame() {
  const { pathname } = useLocation();
  return (
    <div className="frame">
      <aside className="sidebar">
        <div className="brand">
          <img src="/logos/logo-mark.svg" alt="" width={32} height={32} />
          <div>
            <div className="brand-name">Quorvane</div>
            <div className="brand-sub">DNS Manager</div>
          </div>
        </div>
        <nav aria-label="Sections">
          {sectionGroups.map((group) => (
            <div className="nav-group" key={group}>
              <div className="nav-group-title">{group}</div>
              {sections
                .filter((s) => s.group === group)
                .map((s) => (
                  <NavLink key={s.path} to={s.path} className="nav-link">
                    <SectionIcon path={s.path} />
                    <span>{s.title}</span>
                  </NavLink>
                ))}
            </div>
          ))}
        </nav>
      </aside>
      <div className="main">
        <header className="topbar">
          <Breadcrumbs pathname={pathname} />
          <div className="topbar-end">
            <BindIndicator />
            <UserMenu />
          </div>
        </header>
        <main className="content">
          <Outlet />
        </main>
      </div>
    </div>
  );
}
