import { Check } from "lucide-react";

/** The drawn check box of scope rows, location buttons and findings. */
export function CheckMark({ checked, size, className = "check-box" }: { checked: boolean; size: number; className?: string }) {
  return (
    <span className={className} aria-hidden="true">
      {checked && <Check size={size} strokeWidth={3} />}
    </span>
  );
}
