import { useRef, type KeyboardEvent, type ReactNode } from 'react';

export interface TabItem {
  id: string;
  label: string;
}

// Which tab a key moves to from `index`, or null for keys a tab list leaves alone.
function target(key: string, index: number, count: number): number | null {
  switch (key) {
    case 'ArrowRight':
      return (index + 1) % count;
    case 'ArrowLeft':
      return (index - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

// A tab list as WAI-ARIA describes it: one tab stop (the selected tab), arrow
// keys, Home and End move and select, and the panel is labelled by its tab.
export function Tabs({
  label,
  idPrefix,
  tabs,
  current,
  onSelect,
  children,
}: {
  label: string;
  idPrefix: string;
  tabs: readonly TabItem[];
  current: string;
  onSelect: (id: string) => void;
  children: ReactNode;
}) {
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const onKey = (event: KeyboardEvent, index: number) => {
    const next = target(event.key, index, tabs.length);
    if (next === null) return;
    event.preventDefault();
    onSelect(tabs[next]!.id);
    refs.current[next]?.focus();
  };
  const panel = `${idPrefix}-panel`;
  return (
    <>
      <div className="tabs" role="tablist" aria-label={label}>
        {tabs.map((tab, index) => (
          <button
            key={tab.id}
            ref={(el) => {
              refs.current[index] = el;
            }}
            type="button"
            role="tab"
            id={`${idPrefix}-${tab.id}`}
            aria-selected={tab.id === current}
            aria-controls={panel}
            tabIndex={tab.id === current ? 0 : -1}
            className="tab"
            onClick={() => onSelect(tab.id)}
            onKeyDown={(event) => onKey(event, index)}
          >
            {tab.label}
          </button>
        ))}
      </div>
      <div role="tabpanel" id={panel} aria-labelledby={`${idPrefix}-${current}`} tabIndex={0} className="tab-panel">
        {children}
      </div>
    </>
  );
}
