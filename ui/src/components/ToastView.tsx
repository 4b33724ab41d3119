import { CircleCheck, TriangleAlert } from "lucide-react";
import type { Toast } from "../state";

export function ToastView({ toast }: { toast: Toast }) {
  const Icon = toast.kind === "ok" ? CircleCheck : TriangleAlert;
  return (
    <div key={toast.serial} className={`toast ${toast.kind}`} role={toast.kind === "error" ? "alert" : "status"}>
      <Icon size={16} aria-hidden="true" />
      <span>{toast.text}</span>
    </div>
  );
}
