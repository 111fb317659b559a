import { useToast } from './Toasts';

// Copies a text; the clipboard needs a secure page, so a plain-HTTP page
// falls back to a selected hidden text area.
export function CopyButton({ text, label = 'Copy', what = 'Value' }: { text: string; label?: string; what?: string }) {
  const toast = useToast();
  const copy = async () => {
    try {
      if (navigator.clipboard && window.isSecureContext) await navigator.clipboard.writeText(text);
      else copyWithSelection(text);
      toast.success(`${what} copied.`);
    } catch {
      toast.error('Could not copy: the browser refused access to the clipboard.');
    }
  };
  return (
    <button type="button" className="button button-small" onClick={() => void copy()} aria-label={`${label} ${what.toLowerCase()}`}>
      {label}
    </button>
  );
}

function copyWithSelection(text: string) {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  const copied = document.execCommand('copy');
  area.remove();
  if (!copied) throw new Error('copy refused');
}
