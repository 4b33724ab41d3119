import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { sendStartupRequests } from "../../src/early";
import { sampleSnapshot } from "../../src/sampleData";
import type { QuarantineEntry } from "../../src/types";
import { advance, renderApp, settle, toastText } from "../support/render";
import { deferred, installBridge, storedSettings } from "../support/scriptedBridge";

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

  it("shows each failed start-up load in its own place, lasting, with a retry, and never as zeros", async () => {
    // Two commands fail; the disk figures load on their own.
    let quarantineFails = true;
    const bridge = installBridge({
      list_quarantine: () => {
        if (quarantineFails) throw "无法读取隔离区：拒绝访问。 (os error 5)";
        return [entry(1)];
      },
      get_settings: () => {
        throw "设置文件格式无效：expected value at line 1 column 1";
      },
    });
    await renderApp();
    expect(toastText()).toBeNull();
    expect(screen.getByText("8 / 8 个位置已选择")).toBeTruthy();
    expect(screen.getByText("151 GiB（59%）")).toBeTruthy();
    expect(document.querySelector(".sidebar-disk")!.textContent).toContain("151 GiB");
    // Commands without an argument record are sent an empty object.
    expect(bridge.calls.map((c) => [c.command, c.args])).toEqual(
      expect.arrayContaining([
        ["get_scan_catalog", {}],
        ["list_quarantine", {}],
        ["get_system_snapshot", {}],
        ["get_settings", {}],
      ]),
    );
    expect(bridge.calls).toHaveLength(4);

    fireEvent.click(screen.getByRole("button", { name: /隔离区/ }));
    const failure = screen.getByRole("alert");
    expect(failure.textContent).toContain("未能读取隔离区");
    expect(failure.textContent).toContain("无法读取隔离区：拒绝访问。 (os error 5)");
    expect(screen.queryByText("隔离区是空的")).toBeNull();
    expect(document.querySelector(".quarantine-summary")!.textContent).toContain("—");

    fireEvent.click(screen.getByRole("button", { name: "设置" }));
    expect(screen.getByRole("alert").textContent).toContain("设置文件格式无效：expected value at line 1 column 1");

    fireEvent.click(screen.getByRole("button", { name: /隔离区/ }));
    quarantineFails = false;
    fireEvent.click(screen.getByRole("button", { name: "重试" }));
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("item-1")).toBeTruthy();
  });

  it("uses the start-up requests sent before the application loaded, once each; a retry asks again", async () => {
    let quarantineFails = true;
    const bridge = installBridge({
      list_quarantine: () => {
        if (quarantineFails) throw "无法读取隔离区：拒绝访问。 (os error 5)";
        return [entry(1)];
      },
    });
    sendStartupRequests();
    expect(bridge.calls.map((c) => c.command)).toEqual(["get_scan_catalog", "list_quarantine", "get_system_snapshot", "get_settings"]);
    await renderApp();
    expect(screen.getByText("8 / 8 个位置已选择")).toBeTruthy();
    expect(bridge.calls).toHaveLength(4);

    fireEvent.click(screen.getByRole("button", { name: /隔离区/ }));
    expect(screen.getByRole("alert").textContent).toContain("无法读取隔离区：拒绝访问。 (os error 5)");
    quarantineFails = false;
    fireEvent.click(screen.getByRole("button", { name: "重试" }));
    await settle();
    expect(screen.getByText("item-1")).toBeTruthy();
    expect(bridge.callsOf("list_quarantine")).toHaveLength(2);
  });

  it("shows loading, not zeros, until the start-up answers arrive", async () => {
    const snapshot = deferred<unknown>();
    installBridge({ get_system_snapshot: () => snapshot.promise });
    await renderApp();
    const disk = document.querySelector(".sidebar-disk")!;
    expect(disk.textContent).toContain("正在读取磁盘空间…");
    expect(disk.textContent).not.toContain("0 B");
    snapshot.reject("无法读取磁盘信息：设备未就绪。 (os error 21)");
    await settle();
    expect(disk.textContent).toContain("无法读取磁盘信息：设备未就绪。 (os error 21)");
    expect(within(disk as HTMLElement).getByRole("button", { name: "重试" })).toBeTruthy();
  });

  it("gives every start-up read a time limit and a retry in its own place", async () => {
    vi.useFakeTimers();
    const never = () => new Promise(() => {});
    const bridge = installBridge({ get_scan_locations: never, list_quarantine: never, get_system_snapshot: never, get_settings: never });
    await renderApp();
    await advance(20_000);
    const disk = document.querySelector(".sidebar-disk") as HTMLElement;
    expect(disk.textContent).toContain("未能在 20 秒内得到回应");
    expect(document.querySelector(".scope-section")!.textContent).toContain("未能在 20 秒内得到回应");
    // The settings may wait on the key store's unlock prompt: they get longer.
    fireEvent.click(screen.getByRole("button", { name: /^设置$/ }));
    expect(document.querySelector(".settings-form")!.textContent).toContain("正在读取已保存的设置…");
    await advance(70_000);
    expect(document.querySelector(".settings-form")!.textContent).toContain("未能在 90 秒内得到回应");

    bridge.handlers.get_settings = () => storedSettings;
    fireEvent.click(within(document.querySelector(".settings-form") as HTMLElement).getByRole("button", { name: "重试" }));
    await settle();
    expect((screen.getByLabelText("模型名称") as HTMLInputElement).value).toBe(storedSettings.llmModel);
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
    fireEvent.click(screen.getByRole("button", { name: /^设置$/ }));
    expect(screen.getByRole("heading", { name: "设置" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /清理/ }));
    await settle();
    expect(screen.getByText("0 / 8 个位置已选择")).toBeTruthy();
  });
});
