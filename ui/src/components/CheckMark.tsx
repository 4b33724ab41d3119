import { Check, Minus } from "lucide-react";

/** The drawn check box of scope rows, location buttons and findings; "mixed" draws a dash. */
export function CheckMark({
  checked,
  size,
  className = "check-box",
}: {
  checked: boolean | "mixed";
  size: number;
  className?: string;
}) {
  return (
    <span className={className} aria-hidden="true">
      {checked === "mixed" ? <Minus size={size} strokeWidth={3} /> : checked && <Check size={size} strokeWidth={3} />}
    </span>
  );
}
