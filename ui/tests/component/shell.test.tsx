import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { sampleSnapshot } from "../../src/sampleData";
import type { QuarantineEntry } from "../../src/types";
import { advance, renderApp, settle, toastKind, toastText } from "../support/render";
import { installBridge } from "../support/scriptedBridge";

function entry(n: number): QuarantineEntry {
  return {
    id: `q-${n}`,
    name: `item-${n}`,
    originalPath: `C:\\dev\\item-${n}`,
    category: "build",
    sizeBytes: 1024,
    itemCount: 1,
    quarantinedAt: "2026-12-14T09:05:00+00:00",
  };
}

describe("start-up", () => {
  it("loads everything in preview mode without an error toast", async () => {
    await renderApp();
    expect(screen.getByText("8 / 8 个位置已选择")).toBeTruthy();
    expect(toastText()).toBeNull();
    const nav = screen.getByRole("navigation", { name: "主导航" });
    expect(within(nav).queryByText(/^\d+$/)).toBeNull();
  });

  it("shows one toast for the first failure and keeps what the other commands delivered", async () => {
    // Two commands fail; the quarantine refresh comes before the settings read.
    const bridge = installBridge({
      list_quarantine: () => {
        throw "无法读取隔离区：拒绝访问。 (os error 5)";
      },
      get_settings: () => {
        throw "设置文件格式无效：expected value at line 1 column 1";
      },
    });
    await renderApp();
    expect(toastText()).toBe("无法读取隔离区：拒绝访问。 (os error 5)");
    expect(toastKind()).toBe("error");
    expect(screen.getByText("8 / 8 个位置已选择")).toBeTruthy();
    // The disk figures were not set because their refresh failed as a whole.
    expect(document.querySelector(".sidebar-disk")!.textContent).toContain("0 B");
    // Commands without an argument record are sent an empty object.
    expect(bridge.calls.map((c) => [c.command, c.args])).toEqual(
      expect.arrayContaining([
        ["get_scan_locations", {}],
        ["list_quarantine", {}],
        ["get_system_snapshot", {}],
        ["get_settings", {}],
      ]),
    );
    expect(bridge.calls).toHaveLength(4);
  });

  it("keeps the locations, quarantine and disk figures when only the settings read fails", async () => {
    installBridge({
      list_quarantine: () => [entry(1)],
      get_settings: () => {
        throw "设置文件格式无效：missing field `retentionDays`";
      },
    });
    await renderApp();
    expect(toastText()).toBe("设置文件格式无效：missing field `retentionDays`");
    expect(screen.getByText("8 / 8 个位置已选择")).toBeTruthy();
    expect(within(screen.getByRole("navigation", { name: "主导航" })).getByText("1")).toBeTruthy();
    expect(screen.getByText("151 GB（59%）")).toBeTruthy();
  });

  it("reports a failed progress subscription with its prefix", async () => {
    const bridge = installBridge();
    bridge.listenFailure = "event plugin missing";
    await renderApp();
    expect(toastText()).toBe("无法读取扫描进度：event plugin missing");
  });

  it("shows the quarantine count badge and the disk figures from the back end", async () => {
    installBridge({
      list_quarantine: () => Array.from({ length: 12 }, (_, i) => entry(i)),
      get_system_snapshot: () => ({ ...sampleSnapshot, totalBytes: 1000, availableBytes: 245 }),
    });
    await renderApp();
    const nav = screen.getByRole("navigation", { name: "主导航" });
    expect(within(nav).getByText("12")).toBeTruthy();
    // 75.5 % used rounds half up to 76.
    expect(screen.getByText("755 B（76%）")).toBeTruthy();
    expect(screen.getByText("245 B（24%）")).toBeTruthy();
  });
});

describe("toasts", () => {
  it("keeps a later toast for its full time even when an earlier one was shown shortly before", async () => {
    vi.useFakeTimers();
    await renderApp();
    fireEvent.click(screen.getByRole("button", { name: "取消全选" }));
    fireEvent.click(screen.getByRole("button", { name: "开始扫描" }));
    expect(toastText()).toBe("请至少选择一个扫描位置");
    await advance(3000);
    fireEvent.click(screen.getByRole("button", { name: "自定义扫描位置" }));
    expect(toastText()).toBe("已添加示例自定义目录");
    await advance(1300);
    expect(toastText()).toBe("已添加示例自定义目录");
    await advance(2950);
    expect(toastText()).toBeNull();
  });
});

describe("navigation", () => {
  it("keeps the clean page's state across page switches", async () => {
    await renderApp();
    fireEvent.click(screen.getByRole("button", { name: "取消全选" }));
    fireEvent.click(screen.getByRole("button", { name: /设置/ }));
    expect(screen.getByRole("heading", { name: "设置" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /清理/ }));
    await settle();
    expect(screen.getByText("0 / 8 个位置已选择")).toBeTruthy();
  });
});
