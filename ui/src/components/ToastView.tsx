import { CircleCheck, TriangleAlert, X } from "lucide-react";
import type { Page, Toast } from "../state";

const goToLabels: Record<Page, string> = { clean: "查看清理", quarantine: "查看隔离区", settings: "查看设置" };

/**
 * The toast. One that offers a page stays until its action is used or it is dismissed; the
 * others leave by themselves and can be dismissed sooner.
 */
export function ToastView({ toast, onGoTo, onDismiss }: { toast: Toast; onGoTo(page: Page): void; onDismiss(): void }) {
  const Icon = toast.kind === "ok" ? CircleCheck : TriangleAlert;
  return (
    <div key={toast.serial} className={`toast ${toast.kind}`} role={toast.kind === "error" ? "alert" : "status"}>
      <Icon size={16} aria-hidden="true" />
      <span>{toast.text}</span>
      {toast.goTo && (
        <button type="button" className="toast-action" onClick={() => onGoTo(toast.goTo!)}>
          {goToLabels[toast.goTo]}
        </button>
      )}
      <button type="button" className="toast-close" aria-label="关闭提示" title="关闭提示" onClick={onDismiss}>
        <X size={14} aria-hidden="true" />
      </button>
    </div>
  );
}
