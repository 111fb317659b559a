import { useEffect, useState } from 'react';
import { NavLink, Outlet, useLocation } from 'react-router-dom';
import { BindIndicator } from './BindIndicator';
import { Breadcrumbs } from './Breadcrumbs';
import { SectionIcon } from './icons';
import { sectionGroups, sections } from './sections';
import { UserMenu } from './UserMenu';

export function AppFrame() {
  const { pathname } = useLocation();
  // On narrow screens the navigation is a drawer opened from the top bar.
  const [navOpen, setNavOpen] = useState(false);
  useEffect(() => setNavOpen(false), [pathname]);

  return (
    <div className="frame" data-nav-open={navOpen}>
      <a
        className="skip-link"
        href="#content"
        onClick={(event) => {
          // Focus moves without touching the route's URL.
          event.preventDefault();
          document.getElementById('content')?.focus();
        }}
      >
        Skip to content
      </a>
      <aside className="sidebar" id="sidebar">
        <div className="brand">
          <img src="/logos/logo-mark.svg" alt="" width={32} height={32} />
          <div>
            <div className="brand-name">Quorvane</div>
            <div className="brand-sub">DNS Manager</div>
          </div>
        </div>
        <nav aria-label="Sections">
          {sectionGroups
            .filter((group) => sections.some((s) => s.group === group))
            .map((group) => (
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
      {navOpen && <div className="nav-backdrop" onClick={() => setNavOpen(false)} aria-hidden="true" />}
      <div className="main">
        <header className="topbar">
          <button
            type="button"
            className="nav-toggle"
            aria-label="Menu"
            aria-controls="sidebar"
            aria-expanded={navOpen}
            onClick={() => setNavOpen((open) => !open)}
          >
            <svg viewBox="0 0 20 20" width="20" height="20" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" aria-hidden="true">
              <path d="M3 5h14M3 10h14M3 15h14" />
            </svg>
          </button>
          <Breadcrumbs pathname={pathname} />
          <div className="topbar-end">
            <BindIndicator />
            <UserMenu />
          </div>
        </header>
        <main className="content" id="content" tabIndex={-1}>
          <Outlet />
        </main>
      </div>
    </div>
  );
}
