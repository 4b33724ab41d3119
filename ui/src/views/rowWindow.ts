import { useCallback, useLayoutEffect, useRef, useState } from "react";

/** Height of one results row; the style sheet gives `.artifact-row` the same. */
export const ROW_HEIGHT_PX = 78;
/** The view height assumed before the page has been laid out (and where there is no layout). */
const FALLBACK_VIEW_PX = 800;
const OVERSCAN_ROWS = 6;

/** The element that scrolls the page holding `element`: the workspace, else the document. */
function scrollerOf(element: HTMLElement): HTMLElement | null {
  return element.closest<HTMLElement>(".workspace");
}

/**
 * Which rows of a fixed-height list are near the visible part of the page. The list does not
 * scroll on its own: it is as tall as all its rows and the page scrolls it (one scroller per
 * page), so the window follows the page's scroll position and the window's height. Only the rows
 * between `first` and `last` (exclusive) need to be in the document.
 */
export function useRowWindow(count: number, rowHeight = ROW_HEIGHT_PX) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [range, setRange] = useState({ top: 0, bottom: FALLBACK_VIEW_PX });

  const measure = useCallback(() => {
    const list = scrollRef.current;
    if (!list) return;
    const scroller = scrollerOf(list);
    const listTop = list.getBoundingClientRect().top;
    const viewTop = scroller ? scroller.getBoundingClientRect().top : 0;
    const viewHeight = (scroller ? scroller.clientHeight : window.innerHeight) || FALLBACK_VIEW_PX;
    // The visible band of the page in the list's own coordinates.
    const top = Math.max(0, Math.round(viewTop - listTop));
    const bottom = Math.max(0, Math.round(viewTop + viewHeight - listTop));
    setRange((current) => (current.top === top && current.bottom === bottom ? current : { top, bottom }));
  }, []);

  useLayoutEffect(() => {
    const list = scrollRef.current;
    if (!list) return undefined;
    const scroller: HTMLElement | Window = scrollerOf(list) ?? window;
    measure();
    scroller.addEventListener("scroll", measure, { passive: true });
    window.addEventListener("resize", measure);
    return () => {
      scroller.removeEventListener("scroll", measure);
      window.removeEventListener("resize", measure);
    };
  }, [measure]);

  // A list that changed length may have moved on the page or left the view.
  useLayoutEffect(measure, [count, measure]);

  const first = Math.max(0, Math.floor(range.top / rowHeight) - OVERSCAN_ROWS);
  const last = Math.min(count, Math.ceil(range.bottom / rowHeight) + OVERSCAN_ROWS);
  return { scrollRef, first: Math.min(first, last), last };
}
