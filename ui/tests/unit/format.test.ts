import { describe, expect, it } from "vitest";
import { formatAge, formatBytes, formatCount, formatDateTime, formatSeconds, shortenPath } from "../../src/format";

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [-5, "0 B"],
    [Number.NaN, "0 B"],
    [Number.POSITIVE_INFINITY, "0 B"],
    [0.5, "1 B"],
    [999, "999 B"],
    [1023, "1.0 KiB"],
    [1024, "1.0 KiB"],
    [1536, "1.5 KiB"],
    [1000 * 1024, "1.0 MiB"],
    [1024 ** 2 - 1, "1.0 MiB"],
    [999.4 * 1024, "999 KiB"],
    [150 * 1024 ** 2, "150 MiB"],
    [6.4 * 1024 ** 3, "6.4 GiB"],
    [99.96 * 1024 ** 3, "100 GiB"],
    [99.94 * 1024 ** 3, "99.9 GiB"],
    [2000 * 1024 ** 4, "2000 TiB"],
    [512e9, "477 GiB"],
  ])("%d bytes read %s", (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });
});

describe("shortenPath", () => {
  it.each([
    ["C:\\Users\\name\\AppData\\Local\\Temp\\old-session.tmp", "C:\\Users\\…\\Local\\Temp\\old-session.tmp"],
    ["C:\\a\\b\\c\\d", "C:\\a\\b\\c\\d"],
    ["C:/Users/name/projects/app/node_modules", "C:\\Users\\…\\projects\\app\\node_modules"],
    ["\\\\server\\share\\team\\projects\\app\\dist", "server\\share\\…\\projects\\app\\dist"],
    ["\\\\?\\C:\\Users\\name\\Documents\\app\\node_modules", "?\\C:\\…\\Documents\\app\\node_modules"],
    ["\\\\?\\C:\\dev\\app\\target", "\\\\?\\C:\\dev\\app\\target"],
    ["/home/dev/code/rusty/crates/core/target", "/home/dev/\u2026/crates/core/target"],
    ["/home/dev/.cache/pip", "/home/dev/.cache/pip"],
    ["", ""],
  ])("%s → %s", (path, shown) => {
    expect(shortenPath(path)).toBe(shown);
  });
});

describe("formatDateTime", () => {
  it("shows local month, day and 24-hour time without seconds, and no year within the current one", () => {
    const t = new Date(2026, 11, 14, 21, 5, 9, 123).toISOString();
    expect(formatDateTime(t, new Date(2026, 0, 3))).toBe("12/14 21:05");
  });

  it("leads with the year when it is not the current one", () => {
    const t = new Date(2025, 11, 14, 9, 5).toISOString();
    expect(formatDateTime(t, new Date(2026, 0, 3))).toBe("2025/12/14 09:05");
  });

  it("shows midnight as 00, not 24", () => {
    const midnight = new Date(2026, 0, 2, 0, 7);
    expect(formatDateTime(midnight.toISOString(), midnight)).toBe("01/02 00:07");
  });

  it("shows an unreadable time as 未知时间 instead of the raw text", () => {
    expect(formatDateTime("not a time")).toBe("未知时间");
    expect(formatDateTime("")).toBe("未知时间");
  });
});

describe("formatAge", () => {
  it.each([
    [null, "日期未知"],
    [undefined, "日期未知"],
    [-3, "刚刚更新"],
    [0, "今天更新"],
    [1, "1 天前更新"],
    [12000, "12,000 天前更新"],
  ])("%s days read %s", (days, text) => {
    expect(formatAge(days)).toBe(text);
  });
});

describe("number forms", () => {
  it("groups counts and writes durations in seconds", () => {
    expect(formatCount(42318)).toBe("42,318");
    expect(formatSeconds(1280)).toBe("1.3");
    expect(formatSeconds(0)).toBe("0.0");
  });
});
