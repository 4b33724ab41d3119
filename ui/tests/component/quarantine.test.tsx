import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { sampleSnapshot } from "../../src/sampleData";
import type { OperationReport, QuarantineEntry } from "../../src/types";
import { renderApp, settle, toastKind, toastText } from "../support/render";
import { deferred, installBridge, type Handler } from "../support/scriptedBridge";

const GB = 1024 ** 3;

function entry(id: string, overrides: Partial<QuarantineEntry> = {}): QuarantineEntry {
  return {
    id,
    name: `${id}-name`,
    originalPath: `C:\\Users\\name\\Documents\\app\\${id}`,
    category: "dependencies",
    sizeBytes: GB,
    itemCount: 42318,
    quarantinedAt: "2026-12-14T01:05:00+00:00",
    ...overrides,
  };
}

/** A back end whose quarantine holds `entries` until a handler changes them. */
async function openQuarantine(entries: QuarantineEntry[], handlers: Record<string, Handler> = {}) {
  const held = { entries };
  const bridge = installBridge({
    list_quarantine: () => held.entries,
    get_system_snapshot: () => ({ ...sampleSnapshot, quarantineBytes: held.entries.reduce((s, e) => s + e.sizeBytes, 0) }),
    ...handlers,
  });
  await renderApp();
  fireEvent.click(screen.getByRole("button", { name: /隔离区/ }));
  return { bridge, held };
}

const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("quarantine list", () => {
  it("shows entries with their badges and the empty state leads back to scanning", async () => {
    await openQuarantine([entry("a"), entry("b", { category: "mystery" })]);
    expect(screen.getByText("项目依赖")).toBeTruthy();
    expect(screen.getByText("清理项目")).toBeTruthy();
    expect(screen.getAllByText(/· 42,318 项$/)).toHaveLength(2);
    expect(screen.getByText("2.0 GB")).toBeTruthy();
    expect(screen.getAllByTitle("C:\\Users\\name\\Documents\\app\\a")[0]!.textContent).toBe("C:\\Users\\…\\Documents\\app\\a");
  });

  it("offers the way back to scanning when empty", async () => {
    await openQuarantine([]);
    expect(screen.getByText("隔离区是空的")).toBeTruthy();
    expect(button("清空隔离区").disabled).toBe(true);
    fireEvent.click(button("去扫描"));
    expect(screen.getByRole("heading", { name: "电脑清理" })).toBeTruthy();
  });

  it("shows a refused restore's own message as an error and refreshes the list", async () => {
    const { bridge } = await openQuarantine([entry("a")], {
      restore_items: (): OperationReport => ({
        succeeded: 0,
        failed: 1,
        reclaimedBytes: 0,
        items: [{ target: "C:\\x", success: false, message: "原位置已存在同名项目，请先处理冲突" }],
      }),
    });
    fireEvent.click(button("恢复"));
    await settle();
    expect(bridge.callsOf("restore_items")[0]!.args).toEqual({ request: { ids: ["a"] } });
    expect(toastText()).toBe("原位置已存在同名项目，请先处理冲突");
    expect(toastKind()).toBe("error");
    expect(bridge.callsOf("list_quarantine")).toHaveLength(2);
    expect(button("恢复").disabled).toBe(false);
  });

  it("keeps the list and figures when the refresh button fails, and says so", async () => {
    const { bridge } = await openQuarantine([entry("a")]);
    bridge.handlers.list_quarantine = () => {
      throw "无法读取隔离区：拒绝访问。 (os error 5)";
    };
    fireEvent.click(button("刷新"));
    await settle();
    expect(screen.getByText("a-name")).toBeTruthy();
    expect(toastText()).toBe("无法读取隔离区：拒绝访问。 (os error 5)");
  });
});

describe("permanent deletion", () => {
  it("finishes a single deletion after its dialog was dismissed", async () => {
    const answer = deferred<OperationReport>();
    const { bridge, held } = await openQuarantine([entry("a"), entry("b")], { purge_items: () => answer.promise });
    fireEvent.click(screen.getAllByRole("button", { name: "永久删除" })[0]!);
    const dialog = screen.getByRole("dialog", { name: "永久删除\u201ca-name\u201d？" });
    expect(dialog.textContent).toContain("将释放 1.0 GB。删除后无法从岚舟恢复；个人文件请先确认内容和备份。");
    fireEvent.click(button("确认永久删除"));
    expect(bridge.callsOf("purge_items")[0]!.args).toEqual({ request: { ids: ["a"] } });
    fireEvent.mouseDown(document.querySelector(".modal-backdrop")!);
    expect(screen.queryByRole("dialog")).toBeNull();

    held.entries = [entry("b")];
    answer.resolve({ succeeded: 1, failed: 0, reclaimedBytes: GB, items: [{ target: "x", success: true, message: "已永久删除" }] });
    await settle();
    expect(toastText()).toBe("已永久删除");
    expect(screen.queryByText("a-name")).toBeNull();
  });

  it("announces the total, reports a partly failed purge-all and keeps the failed entries listed", async () => {
    const { bridge, held } = await openQuarantine([entry("a"), entry("b"), entry("c")], {
      purge_items: (): OperationReport => {
        held.entries = [entry("c")];
        return {
          succeeded: 2,
          failed: 1,
          reclaimedBytes: 2 * GB,
          items: [{ target: "a", success: true, message: "已永久删除" }],
        };
      },
    });
    fireEvent.click(button("清空隔离区"));
    const dialog = screen.getByRole("alertdialog", { name: "永久清空隔离区？" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.textContent).toContain("将永久删除全部 3 项，预计释放 3.0 GB。此操作无法撤销，个人文件也将无法恢复。");
    fireEvent.click(button("永久删除全部"));
    await settle();
    expect(bridge.callsOf("purge_items")[0]!.args).toEqual({ request: { ids: ["a", "b", "c"] } });
    expect(toastText()).toBe("已删除 2 项，1 项失败；失败项目仍保留在隔离区");
    expect(toastKind()).toBe("error");
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.getByText("c-name")).toBeTruthy();
  });

  it("keeps the purge-all dialog open with a prefixed message when the command fails", async () => {
    const answer = deferred<OperationReport>();
    await openQuarantine([entry("a")], { purge_items: () => answer.promise });
    fireEvent.click(button("清空隔离区"));
    fireEvent.click(button("永久删除全部"));
    expect(button(/正在删除/).disabled).toBe(true);
    // While it runs, neither the backdrop, Escape nor "取消" closes the dialog.
    fireEvent.mouseDown(document.querySelector(".modal-backdrop")!);
    fireEvent.keyDown(screen.getByRole("alertdialog"), { key: "Escape" });
    expect(button("取消").disabled).toBe(true);
    answer.reject("无法创建隔离区：磁盘已满。 (os error 112)");
    await settle();
    expect(toastText()).toBe("清空隔离区失败：无法创建隔离区：磁盘已满。 (os error 112)");
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    expect(button("永久删除全部").disabled).toBe(false);
  });
});
