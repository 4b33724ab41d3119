import { useCallback, useLayoutEffect, useRef, useState } from "react";

/** Height of one results row; the style sheet gives `.artifact-row` the same. */
export const ROW_HEIGHT_PX = 78;
const LIST_HEIGHT_PX = 440;
const OVERSCAN_ROWS = 6;

/**
 * Which rows of a fixed-height list are near its visible part. Only the
 * rows between `first` and `last` (exclusive) need to be in the document.
 */
export function useRowWindow(count: number) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [range, setRange] = useState({ top: 0, height: LIST_HEIGHT_PX });

  const measure = useCallback(() => {
    const element = scrollRef.current;
    if (!element) return;
    const next = { top: element.scrollTop, height: element.clientHeight || LIST_HEIGHT_PX };
    setRange((current) => (current.top === next.top && current.height === next.height ? current : next));
  }, []);

  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (!element) return undefined;
    measure();
    element.addEventListener("scroll", measure, { passive: true });
    return () => element.removeEventListener("scroll", measure);
  }, [measure]);

  const first = Math.max(0, Math.floor(range.top / ROW_HEIGHT_PX) - OVERSCAN_ROWS);
  const last = Math.min(count, Math.ceil((range.top + range.height) / ROW_HEIGHT_PX) + OVERSCAN_ROWS);
  return { scrollRef, first, last };
}
