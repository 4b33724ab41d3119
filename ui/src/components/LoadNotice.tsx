import { RefreshCw, TriangleAlert } from "lucide-react";
import type { Load } from "../state";

/**
 * Where a start-up load stands, in the place its data belongs: a loading line until it answers,
 * or its failure with a retry, lasting until a retry succeeds. Nothing once it is ready.
 */
export function LoadNotice({ load, what, onRetry, className }: { load: Load; what: string; onRetry(): void; className?: string }) {
  if (load.status === "ready") return null;
  if (load.status === "loading") {
    return (
      <p className={`load-state loading ${className ?? ""}`} role="status">
        <RefreshCw size={14} className="spin" aria-hidden="true" />
        正在读取{what}…
      </p>
    );
  }
  return (
    <div className={`load-state failed ${className ?? ""}`} role="alert">
      <TriangleAlert size={16} aria-hidden="true" />
      <span>
        <strong>未能读取{what}</strong> {load.error}
      </span>
      <button type="button" className="selection-actions" onClick={onRetry}>
        重试
      </button>
    </div>
  );
}
