import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';

type ToastKind = 'success' | 'error' | 'warning';

interface Toast {
  id: number;
  kind: ToastKind;
  text: string;
}

interface Toaster {
  success: (text: string) => void;
  error: (text: string) => void;
  warning: (text: string) => void;
}

const ToastContext = createContext<Toaster | null>(null);

const SHOWN_FOR_MS = { success: 5000, warning: 12000, error: 12000 };

// Short notes about finished changes, read out by screen readers; errors and
// warnings stay longer and can be closed by hand.
export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const nextId = useRef(1);

  const stack = useRef<HTMLDivElement>(null);
  useReservedSpace(stack);

  const dismiss = useCallback((id: number) => setToasts((list) => list.filter((t) => t.id !== id)), []);
  const push = useCallback(
    (kind: ToastKind, text: string) => {
      const id = nextId.current++;
      setToasts((list) => [...list.slice(-4), { id, kind, text }]);
      window.setTimeout(() => dismiss(id), SHOWN_FOR_MS[kind]);
    },
    [dismiss],
  );
  const toaster = useMemo<Toaster>(
    () => ({
      success: (text) => push('success', text),
      error: (text) => push('error', text),
      warning: (text) => push('warning', text),
    }),
    [push],
  );

  return (
    <ToastContext.Provider value={toaster}>
      {children}
      <div className="toasts" aria-live="polite" ref={stack}>
        {toasts.map((toast) => (
          <div key={toast.id} className={`toast toast-${toast.kind}`} role={toast.kind === 'success' ? 'status' : 'alert'}>
            <span>{toast.text}</span>
            <button type="button" className="toast-close" aria-label="Dismiss" onClick={() => dismiss(toast.id)}>
              ×
            </button>
          </div>
        ))}
      </div>
    </ToastContext.Provider>
  );
}

// Keeps --toast-space at the height the toasts take (with their margin), so
// the page can leave that much room below its content.
function useReservedSpace(stack: RefObject<HTMLDivElement | null>) {
  useEffect(() => {
    const element = stack.current;
    if (!element) return;
    const root = document.documentElement;
    const observer = new ResizeObserver(() => {
      const height = element.getBoundingClientRect().height;
      root.style.setProperty('--toast-space', height > 0 ? `${Math.ceil(height) + 16}px` : '0px');
    });
    observer.observe(element);
    return () => {
      observer.disconnect();
      root.style.removeProperty('--toast-space');
    };
  }, [stack]);
}

export function useToast(): Toaster {
  const toaster = useContext(ToastContext);
  if (!toaster) throw new Error('useToast outside ToastProvider');
  return toaster;
}
