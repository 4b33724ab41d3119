import { useEffect, useId, useRef, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import type { LucideIcon } from "lucide-react";

interface ConfirmDialogProps {
  icon: LucideIcon;
  title: string;
  titleId?: string;
  alert?: boolean;
  children: ReactNode;
  actions: ReactNode;
  /** A press on the backdrop or Escape: what dismissing does (it may decline while work runs). */
  onBackdrop(): void;
  /**
   * Where focus goes when the dialog closes and the control that opened it is gone or disabled
   * (a row that left the list, a button disabled while the work runs).
   */
  returnFocus?: () => HTMLElement | null | undefined;
}

const FOCUSABLE = "button:not(:disabled), input:not(:disabled), select:not(:disabled), [href], [tabindex]:not([tabindex='-1'])";

/**
 * The in-page confirmation dialog: a backdrop over the whole window and a centred box. It is
 * drawn outside the application's frame, which is inert while it is open (the application sets
 * that); Tab and Shift+Tab stay inside the box, Escape on the box dismisses it like the backdrop
 * does, the paragraph is the dialog's description, and focus goes back when it closes.
 */
export function ConfirmDialog({ icon: Icon, title, titleId, alert, children, actions, onBackdrop, returnFocus }: ConfirmDialogProps) {
  const generatedId = useId();
  const labelId = titleId ?? `${generatedId}-title`;
  const descriptionId = `${generatedId}-description`;
  const boxRef = useRef<HTMLElement>(null);
  const returnRef = useRef(returnFocus);
  returnRef.current = returnFocus;

  useEffect(() => {
    const active = document.activeElement;
    const before = active instanceof HTMLElement && active !== document.body ? active : null;
    // The first enabled action, which is the cautious one (cancel, go back), else the box.
    const first = boxRef.current?.querySelector<HTMLElement>(`.modal-actions ${FOCUSABLE}`);
    (first ?? boxRef.current)?.focus();
    return () => {
      // After the frame has left its inert state in the same update.
      setTimeout(() => {
        if (before?.isConnected && !(before as HTMLButtonElement).disabled) before.focus();
        if (before && document.activeElement === before) return;
        returnRef.current?.()?.focus();
      }, 0);
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onBackdrop();
      return;
    }
    if (event.key !== "Tab") return;
    const box = boxRef.current;
    if (!box) return;
    const stops = [...box.querySelectorAll<HTMLElement>(FOCUSABLE)];
    if (stops.length === 0) {
      event.preventDefault();
      box.focus();
      return;
    }
    const at = stops.indexOf(document.activeElement as HTMLElement);
    if (event.shiftKey && at <= 0) {
      event.preventDefault();
      stops[stops.length - 1]!.focus();
    } else if (!event.shiftKey && (at === -1 || at === stops.length - 1)) {
      event.preventDefault();
      stops[0]!.focus();
    }
  };

  return createPortal(
    <div
      className="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onBackdrop();
      }}
    >
      <section
        ref={boxRef}
        tabIndex={-1}
        className="confirm-modal"
        role={alert ? "alertdialog" : "dialog"}
        aria-modal="true"
        aria-labelledby={labelId}
        aria-describedby={descriptionId}
        onKeyDown={onKeyDown}
      >
        <div className="danger-icon">
          <Icon size={24} aria-hidden="true" />
        </div>
        <h2 id={labelId}>{title}</h2>
        <p id={descriptionId}>{children}</p>
        <div className="modal-actions">{actions}</div>
      </section>
    </div>,
    document.body,
  );
}
