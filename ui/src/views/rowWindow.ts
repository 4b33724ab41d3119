import { useCallback, useLayoutEffect, useRef, useState } from "react";

/** Height of one results row; the style sheet gives `.artifact-row` the same. */
export const ROW_HEIGHT_PX = 78;
const LIST_HEIGHT_PX = 440;
const OVERSCAN_ROWS = 6;

/**
 * Which rows of a fixed-height list are near its visible part. Only the
 * rows between `first` and `last` (exclusive) need to be in the document.
 */
export function useRowWindow(count: number, rowHeight = ROW_HEIGHT_PX, listHeight = LIST_HEIGHT_PX) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [range, setRange] = useState({ top: 0, height: listHeight });

  const measure = useCallback(() => {
    const element = scrollRef.current;
    if (!element) return;
    const next = { top: element.scrollTop, height: element.clientHeight || listHeight };
    setRange((current) => (current.top === next.top && current.height === next.height ? current : next));
  }, [listHeight]);

  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (!element) return undefined;
    measure();
    element.addEventListener("scroll", measure, { passive: true });
    return () => element.removeEventListener("scroll", measure);
  }, [measure]);

  // A list that became shorter than its scroll position is measured again (the browser has
  // already moved the position back).
  useLayoutEffect(measure, [count, measure]);

  const first = Math.max(0, Math.floor(range.top / rowHeight) - OVERSCAN_ROWS);
  const last = Math.min(count, Math.ceil((range.top + range.height) / rowHeight) + OVERSCAN_ROWS);
  return { scrollRef, first: Math.min(first, last), last };
}
