// Formatting rules shared by every page.

// Sizes are counted in powers of 1024, as the file system and the system's own tools measure
// them, and labelled with the binary units that say so: a 512 GB disk reads 477 GiB, which is
// the same amount, not a smaller one.
const UNITS = ["B", "KiB", "MiB", "GiB", "TiB"] as const;

export function formatBytes(n: number): string {
  if (!Number.isFinite(n) || n <= 0) return "0 B";
  // Sizes below one byte (fractions) stay in bytes rather than indexing
  // before the first unit.
  let e = Math.max(0, Math.min(Math.floor(Math.log(n) / Math.log(1024)), UNITS.length - 1));
  let text = unitFigure(n / 1024 ** e, e);
  // A figure that rounds to four digits is carried to the next unit: 1023.6 KiB reads 1.0 MiB,
  // never "1024 KiB" or "1000 KiB".
  if (Number(text) >= 1000 && e < UNITS.length - 1) {
    e += 1;
    text = unitFigure(n / 1024 ** e, e);
  }
  return `${text} ${UNITS[e]}`;
}

/** Whole bytes, whole figures from 100 up, else one decimal (99.96 reads 100, not 100.0). */
function unitFigure(v: number, e: number): string {
  return e === 0 || v >= 99.95 ? v.toFixed(0) : v.toFixed(1);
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
 * one (2025/12/14 09:05). A time that cannot be read is "未知时间".
 */
export function formatDateTime(t: string, now: Date = new Date()): string {
  const date = new Date(t);
  if (Number.isNaN(date.getTime())) return "未知时间";
  return (date.getFullYear() === now.getFullYear() ? dateTimeFormat : dateTimeWithYearFormat).format(date);
}

const countFormat = new Intl.NumberFormat("zh-CN");

/** Item counts with zh-CN digit grouping: 42318 → 42,318. */
export function formatCount(n: number): string {
  return countFormat.format(n);
}

/**
 * How long ago a finding was last changed, from its age in whole days: "今天更新" for today,
 * "刚刚更新" for a time in the future (a clock set ahead, a file from another machine), and
 * "日期未知" without an age.
 */
export function formatAge(ageDays: number | null | undefined): string {
  if (ageDays == null || !Number.isFinite(ageDays)) return "日期未知";
  if (ageDays < 0) return "刚刚更新";
  if (ageDays === 0) return "今天更新";
  return `${formatCount(ageDays)} 天前更新`;
}

/** Milliseconds as seconds with one decimal. */
export function formatSeconds(ms: number): string {
  return (ms / 1000).toFixed(1);
}
