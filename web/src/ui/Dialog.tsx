import { useEffect, useRef, type ReactNode } from 'react';

const FIELDS = 'input:not([type="hidden"]):not(:disabled), select:not(:disabled), textarea:not(:disabled)';

// Where focus goes when a dialog opens: its first field, else its first
// button below the title (the safe answer of a question), never the "×".
function firstStop(dialog: HTMLDialogElement): HTMLElement | null {
  const field = dialog.querySelector<HTMLElement>(FIELDS);
  if (field) return field;
  const buttons = [...dialog.querySelectorAll<HTMLElement>('button:not(:disabled)')];
  return buttons.find((button) => !button.closest('.dialog-header')) ?? null;
}

// Where focus goes back to: the control that opened the dialog, or the main
// content when that control is gone (a deleted row's button).
function giveFocusBack(opener: Element | null) {
  if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
  else document.getElementById('content')?.focus();
}

// A modal dialog on the browser's own <dialog>: focus stays inside, Escape
// closes it, and focus returns to where it was.
export function Dialog({
  title,
  onClose,
  children,
  wide,
}: {
  title: string;
  onClose: () => void;
  children: ReactNode;
  wide?: boolean;
}) {
  const ref = useRef<HTMLDialogElement>(null);
  // Read while rendering, before anything inside the dialog can take focus.
  const opener = useRef(document.activeElement);
  useEffect(() => {
    const dialog = ref.current;
    if (dialog && !dialog.open) {
      dialog.showModal();
      firstStop(dialog)?.focus();
    }
    const openedFrom = opener.current;
    return () => {
      dialog?.close();
      giveFocusBack(openedFrom);
    };
  }, []);
  return (
    <dialog
      ref={ref}
      className={wide ? 'dialog dialog-wide' : 'dialog'}
      aria-label={title}
      onCancel={(event) => {
        event.preventDefault();
        onClose();
      }}
    >
      <div className="dialog-header">
        <h2>{title}</h2>
        <button type="button" className="icon-button" aria-label="Close" onClick={onClose}>
          ×
        </button>
      </div>
      {children}
    </dialog>
  );
}
