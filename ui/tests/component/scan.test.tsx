import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { SETTINGS_NOT_READ } from "../../src/operations";
import { sampleLocations } from "../../src/sampleData";
import type { ScanReport } from "../../src/types";
import { advance, finding, renderApp, reportOf, settle, toastKind, toastText } from "../support/render";
import { deferred, installBridge, storedSettings } from "../support/scriptedBridge";

const scanButton = (name: RegExp | string) => screen.getByRole("button", { name });

describe("scanning with the bridge", () => {
  it("sends the ticked paths, follows progress events and shows the finish for 180 ms", async () => {
    vi.useFakeTimers();
    const answer = deferred<ScanReport>();
    const bridge = installBridge({ scan_artifacts: () => answer.promise });
    await renderApp();
    // Untick the personal group so the paths are the other seven, in catalog order.
    fireEvent.click(screen.getByRole("button", { name: /旧下载与长期未用大文件/ }));
    fireEvent.click(scanButton("开始扫描"));

    expect(bridge.callsOf("scan_artifacts")[0]!.args).toEqual({
      request: { paths: sampleLocations.filter((l) => l.kind !== "personal").map((l) => l.path) },
    });
    expect(screen.getByText("准备扫描")).toBeTruthy();
    expect(screen.getByText("2%")).toBeTruthy();
    expect(screen.getByText("0 / 7 个位置 · 已检查 0 项")).toBeTruthy();
    expect(screen.getByText("正在准备扫描位置")).toBeTruthy();
    expect((scanButton(/正在扫描/) as HTMLButtonElement).disabled).toBe(true);

    await settle();
    bridge.emit("scan-progress", {
      stage: "正在扫描",
      currentRoot: "\\\\?\\C:\\Users\\name\\Documents\\app\\node_modules",
      completedRoots: 3,
      totalRoots: 7,
      scannedEntries: 12345,
      percent: 37,
    });
    await settle();
    const bar = screen.getByRole("progressbar", { name: "扫描进度" });
    expect(bar.getAttribute("aria-valuenow")).toBe("37");
    expect((bar.firstElementChild as HTMLElement).style.transform).toBe("scaleX(0.37)");
    expect(screen.getByText("?\\C:\\…\\Documents\\app\\node_modules")).toBeTruthy();
    expect(screen.getByText("3 / 7 个位置 · 已检查 12,345 项")).toBeTruthy();

    answer.resolve(reportOf([finding("keep"), finding("maybe", { selectedByDefault: false })], { rootsScanned: 7, scannedEntries: 20000 }));
    await settle();
    // Finishing: the block stays with the report's figures, results still hidden.
    expect(screen.getByText("扫描完成")).toBeTruthy();
    expect(screen.getByText("100%")).toBeTruthy();
    expect(screen.getByText("7 / 7 个位置 · 已检查 20,000 项")).toBeTruthy();
    expect(document.querySelector(".results-section")!.getAttribute("aria-hidden")).toBe("true");
    expect(screen.queryByRole("button", { name: /移入隔离区/ })).toBeNull();

    await advance(180);
    expect(document.querySelector(".scanning-state")).toBeNull();
    expect(screen.getByRole("button", { name: /移入隔离区/ })).toBeTruthy();
    expect(screen.getByText("发现 2 项，占用空间 2.0 GiB")).toBeTruthy();
    expect(screen.getByText("已选择 1 项")).toBeTruthy();
    expect(toastText()).toBe("扫描完成，找到 2 个可清理项");
    expect(toastKind()).toBe("ok");
    expect(scanButton("重新扫描")).toBeTruthy();
  });

  it("reports warnings with the error kind and lists them in the results", async () => {
    vi.useFakeTimers();
    installBridge({ scan_artifacts: () => reportOf([finding("a")], { warnings: ["无法读取 C:\\x", "无法读取 C:\\y"] }) });
    await renderApp();
    fireEvent.click(scanButton("开始扫描"));
    await advance(200);
    expect(toastText()).toBe("扫描完成，找到 1 个可清理项；2 条扫描提示");
    expect(toastKind()).toBe("error");
    expect(screen.getByText("2 条扫描提示")).toBeTruthy();
    expect(screen.getByText("无法读取 C:\\y")).toBeTruthy();
  });

  it.each([
    ["fails", "扫描任务异常终止：task panicked", 200],
    ["stays silent", "未能在 120 秒内得到回应", 120_000],
  ])("keeps a failure panel with a retry, and the earlier report and ticks, when a later scan %s", async (_case, reason, wait) => {
    vi.useFakeTimers();
    let next: "report" | "fail" | "hang" = "report";
    const bridge = installBridge({
      scan_artifacts: () => {
        if (next === "fail") throw reason;
        if (next === "hang") return new Promise(() => {});
        return reportOf([finding("a"), finding("b")]);
      },
    });
    await renderApp();
    fireEvent.click(scanButton("开始扫描"));
    await advance(200);
    fireEvent.click(screen.getByRole("checkbox", { name: /^b/ }));
    next = wait > 200 ? "hang" : "fail";
    fireEvent.click(scanButton("重新扫描"));
    // Progress keeps a scan alive: the limit counts from the last event.
    await advance(wait / 2);
    bridge.emit("scan-progress", { stage: "正在扫描", currentRoot: "C:\\dev", completedRoots: 0, totalRoots: 1, scannedEntries: 9, percent: 40 });
    await advance(wait / 2);
    expect(screen.queryByRole("heading", { name: "扫描未完成" }) === null).toBe(wait > 200);
    await advance(wait);
    const panel = screen.getByRole("alert", { name: "扫描未完成" });
    expect(panel.textContent).toContain(reason);
    expect(panel.textContent).toContain("下面仍是上一次完整扫描的结果。");
    expect(document.activeElement).toBe(panel);
    expect(screen.getByText("发现 2 项，占用空间 2.0 GiB")).toBeTruthy();
    expect(screen.getByText("已选择 1 项")).toBeTruthy();

    next = "report";
    fireEvent.click(within(panel).getByRole("button", { name: "重试" }));
    await advance(200);
    expect(screen.queryByRole("alert", { name: "扫描未完成" })).toBeNull();
    expect(bridge.callsOf("scan_artifacts")).toHaveLength(3);
  });

  it("lists the findings of the roots that finished, marked incomplete, under the panel of a scan that stopped", async () => {
    vi.useFakeTimers();
    let stops = true;
    const bridge = installBridge({
      scan_artifacts: () =>
        stops
          ? reportOf([finding("a"), finding("b", { selectedByDefault: false })], {
              rootsScanned: 3,
              failure: "扫描任务异常终止：task panicked: std::bad_alloc",
              unfinishedRoots: ["\\\\?\\C:\\dev", "\\\\?\\D:\\work"],
            })
          : reportOf([finding("a")]),
    });
    await renderApp();
    fireEvent.click(scanButton("开始扫描"));
    await advance(200);
    const panel = screen.getByRole("alert", { name: "扫描未完成" });
    expect(document.activeElement).toBe(panel);
    expect(panel.textContent).toContain("扫描任务异常终止：task panicked: std::bad_alloc");
    expect(panel.textContent).toContain("下面只有已扫描完的位置的结果，并不完整。");
    expect(within(panel).getAllByRole("listitem").map((item) => item.textContent)).toEqual(["\\\\?\\C:\\dev", "\\\\?\\D:\\work"]);
    expect(panel.textContent).not.toContain("上一次完整扫描");
    // The findings that were found are there, ticked as usual, and say they are not all.
    expect(screen.getByText("发现 2 项，占用空间 2.0 GiB")).toBeTruthy();
    expect(screen.getByText("结果不完整：只含已扫描完的位置")).toBeTruthy();
    expect(screen.getByText("已选择 1 项")).toBeTruthy();
    expect(screen.getByRole("button", { name: /移入隔离区/ })).toBeTruthy();
    expect(toastText()).toBeNull();

    stops = false;
    fireEvent.click(within(panel).getByRole("button", { name: "重试" }));
    await advance(200);
    expect(screen.queryByRole("alert", { name: "扫描未完成" })).toBeNull();
    expect(screen.queryByText("结果不完整：只含已扫描完的位置")).toBeNull();
    expect(bridge.callsOf("scan_artifacts")).toHaveLength(2);
  });

  it("refuses to scan with nothing ticked and sends nothing", async () => {
    const bridge = installBridge();
    await renderApp();
    fireEvent.click(screen.getByRole("button", { name: "取消全选" }));
    fireEvent.click(scanButton("开始扫描"));
    expect(toastText()).toBe("请至少选择一个扫描位置");
    expect(bridge.callsOf("scan_artifacts")).toHaveLength(0);
  });
});

describe("scan scope", () => {
  it("groups the catalog and shows each group ticked, partly ticked or unticked from its members", async () => {
    await renderApp();
    const editor = screen.getByRole("button", { name: /开发工具缓存/ });
    const packages = screen.getByRole("button", { name: /包管理器缓存/ });
    expect(editor.textContent).toContain("2 个位置");
    expect(packages.textContent).toContain("2 个位置");
    // An empty group is no toggle: it says what it would hold, and the custom group offers a button.
    const custom = screen.getByRole("group", { name: "自定义扫描位置" });
    expect(custom.getAttribute("aria-pressed")).toBeNull();
    expect(within(custom).getByRole("button", { name: "添加目录" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: /查看具体位置/ }));
    const steps: Array<[action: () => void, pressed: string, members: string, counter: string]> = [
      [() => undefined, "true", "2 个位置", "8 / 8 个位置已选择"],
      [() => fireEvent.click(screen.getByRole("button", { name: /Cursor Cache/ })), "mixed", "已选 1 / 2 个位置", "7 / 8 个位置已选择"],
      [() => fireEvent.click(editor), "true", "2 个位置", "8 / 8 个位置已选择"],
      [() => fireEvent.click(editor), "false", "2 个位置", "6 / 8 个位置已选择"],
    ];
    for (const [action, pressed, members, counter] of steps) {
      action();
      expect(editor.getAttribute("aria-pressed")).toBe(pressed);
      expect(editor.querySelector(".scope-members")!.textContent).toBe(members);
      expect(screen.getByText(counter)).toBeTruthy();
    }
  });

  it("opens the folder picker from an empty group and saves the new path with the current settings", async () => {
    const bridge = installBridge();
    await renderApp();
    fireEvent.click(screen.getByRole("button", { name: /^设置$/ }));
    fireEvent.change(screen.getByLabelText("模型名称"), { target: { value: "edited-model" } });
    fireEvent.click(screen.getByRole("button", { name: /清理/ }));
    bridge.nextPick = "E:\\Projects";
    fireEvent.click(within(screen.getByRole("group", { name: "自定义扫描位置" })).getByRole("button", { name: "添加目录" }));
    await settle();
    expect(bridge.pickedTitles).toEqual(["选择开发项目所在目录"]);
    expect(bridge.callsOf("save_settings")[0]!.args).toEqual({
      request: {
        llmBaseUrl: storedSettings.llmBaseUrl,
        llmModel: "edited-model",
        customPaths: ["D:\\work", "E:\\Projects"],
        retentionDays: 14,
        apiKey: null,
        clearApiKey: false,
      },
    });
    expect(bridge.callsOf("get_scan_catalog")).toHaveLength(2);
    expect(toastText()).toBe("已添加自定义扫描目录");
  });

  it.each([
    ["a path already added, in other letter case", "d:\\WORK", "这个目录已经添加过了"],
    ["a cancelled picker", null, null],
  ])("adds nothing for %s", async (_case, pick, toast) => {
    const bridge = installBridge();
    await renderApp();
    bridge.nextPick = pick;
    fireEvent.click(screen.getByRole("button", { name: "自定义扫描位置" }));
    await settle();
    expect(bridge.callsOf("save_settings")).toHaveLength(0);
    expect(toastText()).toBe(toast);
  });

  it("refuses to add a directory while the stored settings could not be read", async () => {
    const bridge = installBridge({
      get_settings: () => {
        throw "设置文件格式无效：trailing characters";
      },
    });
    await renderApp();
    bridge.nextPick = "E:\\Projects";
    fireEvent.click(screen.getByRole("button", { name: "自定义扫描位置" }));
    await settle();
    expect(bridge.callsOf("save_settings")).toHaveLength(0);
    expect(toastText()).toBe(SETTINGS_NOT_READ);
    expect(toastKind()).toBe("error");
  });
});

describe("scanning in preview mode", () => {
  it("simulates progress and ends with the sample report", async () => {
    vi.useFakeTimers();
    await renderApp();
    fireEvent.click(scanButton("开始扫描"));
    await advance(90);
    const block = document.querySelector(".scanning-state") as HTMLElement;
    expect(within(block).getByText("10%")).toBeTruthy();
    expect(within(block).getByText("正在扫描")).toBeTruthy();
    await advance(560);
    expect(screen.getByText("扫描完成")).toBeTruthy();
    await advance(180);
    expect(screen.getByText("发现 6 项，占用空间 20.3 GiB")).toBeTruthy();
    expect(screen.getByText("8 个位置 · 1.3 秒")).toBeTruthy();
    expect(toastText()).toBe("扫描完成，找到 6 个可清理项");
  });
});
