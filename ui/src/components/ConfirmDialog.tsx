import { useEffect, useId, useRef, type ReactNode } from "react";
import type { LucideIcon } from "lucide-react";

interface ConfirmDialogProps {
  icon: LucideIcon;
  title: string;
  titleId?: string;
  alert?: boolean;
  children: ReactNode;
  actions: ReactNode;
  onBackdrop(): void;
}

/** The in-page confirmation dialog: a backdrop over the whole window and a centred box. */
export function ConfirmDialog({ icon: Icon, title, titleId, alert, children, actions, onBackdrop }: ConfirmDialogProps) {
  const generatedId = useId();
  const labelId = titleId ?? generatedId;
  const boxRef = useRef<HTMLElement>(null);
  // Focus moves into the dialog when it opens and back where it was when it closes.
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    boxRef.current?.focus();
    return () => before?.focus?.();
  }, []);
  return (
    <div
      className="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onBackdrop();
      }}
      onKeyDown={(event) => {
        // Escape does what a press on the backdrop does.
        if (event.key === "Escape") onBackdrop();
      }}
    >
      <section
        ref={boxRef}
        tabIndex={-1}
        className="confirm-modal"
        role={alert ? "alertdialog" : "dialog"}
        aria-modal="true"
        aria-labelledby={labelId}
      >
        <div className="danger-icon">
          <Icon size={24} aria-hidden="true" />
        </div>
        <h2 id={labelId}>{title}</h2>
        <p>{children}</p>
        <div className="modal-actions">{actions}</div>
      </section>
    </div>
  );
}
