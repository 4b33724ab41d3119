import type { ReactNode } from "react";

/** One row's place in a windowed list: set at its offset and numbered for assistive technology. */
export function RowSlot({
  index,
  count,
  rowHeight,
  className,
  children,
}: {
  index: number;
  count: number;
  rowHeight: number;
  className: string;
  children: ReactNode;
}) {
  return (
    <div
      role="listitem"
      aria-setsize={count}
      aria-posinset={index + 1}
      className={className}
      style={{ transform: `translateY(${index * rowHeight}px)` }}
    >
      {children}
    </div>
  );
}
