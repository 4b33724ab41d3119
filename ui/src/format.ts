// Formatting rules shared by every page.

// Sizes are counted in powers of 1024, as the file system and the system's own tools measure
// them, and labelled with the binary units that say so: a 512 GB disk reads 477 GiB, which is
// the same amount, not a smaller one.
const UNITS = ["B", "KiB", "MiB", "GiB", "TiB"] as const;

export function formatBytes(n: number): string {
  if (!Number.isFinite(n) || n <= 0) return "0 B";
  // Sizes below one byte (fractions) stay in bytes rather than indexing
  // before the first unit.
  const e = Math.max(0, Math.min(Math.floor(Math.log(n) / Math.log(1024)), UNITS.length - 1));
  const v = n / 1024 ** e;
  const text = v >= 100 || e === 0 ? v.toFixed(0) : v.toFixed(1);
  return `${text} ${UNITS[e]}`;
}

/**
 * A long path as its first two and last three pieces around an ellipsis. A
 * path from the root of a Linux file system ("/home/…") keeps its leading
 * "/" and is joined with "/"; every other path is joined with "\\".
 */
export function shortenPath(p: string): string {
  const pieces = p.split(/[\\/]/).filter((piece) => piece.length > 0);
  if (pieces.length <= 5) return p;
  const posix = p.startsWith("/");
  const sep = posix ? "/" : "\\";
  return `${posix ? "/" : ""}${pieces.slice(0, 2).join(sep)}${sep}\u2026${sep}${pieces.slice(-3).join(sep)}`;
}

const timeParts = { month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit", hourCycle: "h23" } as const;
const dateTimeFormat = new Intl.DateTimeFormat("zh-CN", timeParts);
const dateTimeWithYearFormat = new Intl.DateTimeFormat("zh-CN", { year: "numeric", ...timeParts });

/**
 * Local month/day and 24-hour time, e.g. 12/14 09:05; the year leads when it is not the current
 * one (2025/12/14 09:05). Unreadable times are shown as written.
 */
export function formatDateTime(t: string, now: Date = new Date()): string {
  const date = new Date(t);
  if (Number.isNaN(date.getTime())) return t;
  return (date.getFullYear() === now.getFullYear() ? dateTimeFormat : dateTimeWithYearFormat).format(date);
}

const countFormat = new Intl.NumberFormat("zh-CN");

/** Item counts with zh-CN digit grouping: 42318 → 42,318. */
export function formatCount(n: number): string {
  return countFormat.format(n);
}

/** Milliseconds as seconds with one decimal. */
export function formatSeconds(ms: number): string {
  return (ms / 1000).toFixed(1);
}
