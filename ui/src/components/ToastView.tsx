import { CircleCheck, TriangleAlert } from "lucide-react";
import type { Page, Toast } from "../state";

const goToLabels: Record<Page, string> = { clean: "查看清理", quarantine: "查看隔离区", settings: "查看设置" };

export function ToastView({ toast, onGoTo }: { toast: Toast; onGoTo(page: Page): void }) {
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
    </div>
  );
}
