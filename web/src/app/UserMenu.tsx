import { useEffect, useRef, useState } from 'react';
import { Link } from 'react-router-dom';
import { avatarInitials, getToken, tokenSubject } from '../auth/token';
import { useSignOut } from '../auth/useSignOut';

export function UserMenu() {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const signOut = useSignOut();
  const subject = tokenSubject(getToken());

  useEffect(() => {
    if (!open) return;
    const closeOutside = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    const closeOnEscape = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', closeOutside);
    document.addEventListener('keydown', closeOnEscape);
    return () => {
      document.removeEventListener('mousedown', closeOutside);
      document.removeEventListener('keydown', closeOnEscape);
    };
  }, [open]);

  return (
    <div className="user-menu" ref={root}>
      <button
        type="button"
        className="user-button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {/* The name says who is signed in; the initials only repeat it. */}
        <span className="avatar" data-testid="avatar" aria-hidden="true">
          {avatarInitials(subject)}
        </span>
        <span className="user-name">{subject ?? 'Signed in'}</span>
      </button>
      {open && (
        <div className="menu" role="menu">
          <div className="menu-header">
            Signed in as <strong>{subject ?? 'unknown user'}</strong>
          </div>
          <Link role="menuitem" to="/system/settings" className="menu-item" onClick={() => setOpen(false)}>
            Settings
          </Link>
          <Link role="menuitem" to="/api-reference" className="menu-item" onClick={() => setOpen(false)}>
            API reference
          </Link>
          <button role="menuitem" type="button" className="menu-item" onClick={() => signOut()}>
            Sign out
          </button>
        </div>
      )}
    </div>
  );
}
