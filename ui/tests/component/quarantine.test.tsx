import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { sampleSnapshot } from "../../src/sampleData";
import type { OperationReport, QuarantineEntry } from "../../src/types";
import { renderApp, settle, toastKind, toastText } from "../support/render";
import { act } from "@testing-library/react";

const nextTask = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 5)));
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
    expect(screen.getByText("2.0 GiB")).toBeTruthy();
    expect(screen.getAllByTitle("C:\\Users\\name\\Documents\\app\\a")[0]!.textContent).toBe("C:\\Users\\…\\Documents\\app\\a");
  });

  it("speaks of occupied space everywhere: rows, summary, dialogs and toasts", async () => {
    // A sparse image: 6 GiB apparent, 4 KiB on disk; a folder of tiny files: 10 KiB apparent, 48 KiB on disk.
    const sparse = entry("iso", { sizeBytes: 6 * GB, allocatedBytes: 4096 });
    const tiny = entry("tiny", { sizeBytes: 10 * 1024, allocatedBytes: 48 * 1024 });
    const { bridge } = await openQuarantine([sparse, tiny], {
      get_system_snapshot: () => ({ ...sampleSnapshot, quarantineBytes: 6 * GB + 10 * 1024, quarantineAllocatedBytes: 52 * 1024 }),
      purge_items: (): OperationReport => ({
        succeeded: 2,
        failed: 0,
        reclaimedBytes: 6 * GB + 10 * 1024,
        items: [],
        reclaimedAllocatedBytes: 52 * 1024,
      }),
    });
    const summary = document.querySelector(".quarantine-summary")!;
    expect(summary.textContent).toContain("占用空间52.0 KiB");
    expect(screen.getByText("4.0 KiB").getAttribute("title")).toBe("占用 4.0 KiB，文件大小 6.0 GiB");
    fireEvent.click(button("清空隔离区"));
    expect(screen.getByRole("alertdialog").textContent).toContain("预计释放 52.0 KiB");
    fireEvent.click(button("永久删除全部"));
    await settle();
    expect(bridge.callsOf("purge_items")).toHaveLength(1);
    expect(toastText()).toBe("已永久删除 2 项，释放 52.0 KiB");
  });

  it("names each entry's volume once items lie on more than one, and counts those on disks not connected", async () => {
    const onC = entry("c", { volume: "C:\\" });
    const onD = entry("d", { volume: "D:\\", originalPath: "D:\\code\\app\\node_modules" });
    const snapshot = {
      ...sampleSnapshot,
      quarantineBytes: 2 * GB,
      quarantineVolumes: [
        { volume: "C:\\", bytes: GB, items: 1 },
        { volume: "D:\\", bytes: GB, items: 1 },
      ],
      quarantineOfflineItems: 3,
    };
    installBridge({ list_quarantine: () => [onC, onD], get_system_snapshot: () => snapshot });
    await renderApp();
    // The disk overview lists the quarantine's bytes per volume.
    const perVolume = screen.getByRole("list", { name: "隔离区各磁盘占用" });
    expect(within(perVolume).getAllByRole("listitem").map((li) => li.textContent)).toEqual(["隔离区 · C:\\ 1.0 GiB", "隔离区 · D:\\ 1.0 GiB"]);
    fireEvent.click(screen.getByRole("button", { name: /隔离区/ }));
    expect(screen.getByText(/· 42,318 项 · 位于 D:\\$/)).toBeTruthy();
    expect(screen.getByText(/· 42,318 项 · 位于 C:\\$/)).toBeTruthy();
    expect(screen.getByText("3 项位于未连接的磁盘")).toBeTruthy();
  });

  it("names no volume while every item lies on one", async () => {
    await openQuarantine([entry("a", { volume: "C:\\" }), entry("b", { volume: "C:\\" })]);
    expect(screen.getAllByText(/· 42,318 项$/)).toHaveLength(2);
    expect(screen.queryByText(/未连接的磁盘/)).toBeNull();
  });

  it("offers the way back to scanning when empty", async () => {
    await openQuarantine([]);
    expect(screen.getByText("隔离区是空的")).toBeTruthy();
    expect(button("清空隔离区").disabled).toBe(true);
    fireEvent.click(button("去扫描"));
    expect(screen.getByRole("heading", { name: "电脑清理" })).toBeTruthy();
  });

  it("keeps a refused restore on its row with the reason and offers 恢复为副本 or leaving it", async () => {
    const taken = "原位置已存在同名项目，请先处理冲突";
    const { bridge, held } = await openQuarantine([entry("a"), entry("b")], {
      restore_items: (request): OperationReport => {
        const { ids, asCopy } = request as { ids: string[]; asCopy?: boolean };
        if (asCopy) {
          held.entries = held.entries.filter((e) => !ids.includes(e.id));
          return { succeeded: 1, failed: 0, reclaimedBytes: 0, items: [{ target: "C:\\x", success: true, message: "已恢复为副本：C:\\x (恢复的副本)" }] };
        }
        return { succeeded: 0, failed: ids.length, reclaimedBytes: 0, items: ids.map(() => ({ target: "C:\\x", success: false, message: taken })) };
      },
    });
    fireEvent.click(button("恢复 a-name"));
    await settle();
    expect(bridge.callsOf("restore_items")[0]!.args).toEqual({ request: { ids: ["a"] } });
    expect(toastText()).toBe(taken);
    expect(toastKind()).toBe("error");
    expect(bridge.callsOf("list_quarantine")).toHaveLength(2);
    // The failure stays on its row, ticked, until dealt with.
    const row = screen.getByRole("article", { name: "a-name" });
    expect(row.textContent).toContain(taken);
    expect((within(row).getByRole("checkbox") as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "只看失败项（1）" }));
    expect(screen.queryByText("b-name")).toBeNull();
    fireEvent.click(within(row).getByRole("button", { name: "恢复为副本" }));
    await settle();
    expect(bridge.callsOf("restore_items")[1]!.args).toEqual({ request: { ids: ["a"], asCopy: true } });
    expect(toastText()).toBe("已恢复为副本：C:\\x (恢复的副本)");
    expect(screen.queryByText("a-name")).toBeNull();
    expect(screen.queryByRole("checkbox", { name: /只看失败项/ })).toBeNull();

    // Left alone: the entry stays, without its mark.
    fireEvent.click(button("恢复 b-name"));
    await settle();
    fireEvent.click(within(screen.getByRole("article", { name: "b-name" })).getByRole("button", { name: "保留在隔离区" }));
    expect(screen.getByRole("article", { name: "b-name" }).textContent).not.toContain(taken);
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
    fireEvent.click(button("永久删除 a-name"));
    const dialog = screen.getByRole("dialog", { name: "永久删除\u201ca-name\u201d？" });
    expect(dialog.textContent).toContain("将释放 1.0 GiB。删除后无法从岚舟恢复；个人文件请先确认内容和备份。");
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
    expect(dialog.textContent).toContain("将永久删除全部 3 项，预计释放 3.0 GiB。此操作无法撤销，个人文件也将无法恢复。");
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

describe("many entries at once", () => {
  const report = (succeeded: number, failed: number, reclaimedBytes = 0): OperationReport => ({
    succeeded,
    failed,
    reclaimedBytes,
    items: [],
  });
  const check = (name: string) => screen.getByRole("checkbox", { name: `选择 ${name}` }) as HTMLInputElement;

  it("restores the ticked entries with one confirmation and one summary, then returns focus to the list", async () => {
    const { bridge, held } = await openQuarantine([entry("a"), entry("b"), entry("c")], {
      restore_items: (request) => {
        const ids = (request as { ids: string[] }).ids;
        held.entries = held.entries.filter((e) => !ids.includes(e.id));
        return report(ids.length, 0);
      },
    });
    expect(button("恢复所选").disabled).toBe(true);
    fireEvent.click(check("a-name"));
    fireEvent.click(check("c-name"));
    expect(screen.getByText("已选择 2 项 · 2.0 GiB")).toBeTruthy();
    fireEvent.click(button("恢复所选"));
    const dialog = screen.getByRole("dialog", { name: "恢复所选的 2 项？" });
    expect(document.getElementById(dialog.getAttribute("aria-describedby")!)!.textContent).toBe(
      "将把所选的 2 项（2.0 GiB）放回原来的位置。原位置已有同名项目的不会被覆盖，仍保留在隔离区。",
    );
    fireEvent.click(within(dialog).getByRole("button", { name: "恢复所选" }));
    await settle();
    expect(bridge.callsOf("restore_items").map((c) => c.args)).toEqual([{ request: { ids: ["a", "c"] } }]);
    expect(toastText()).toBe("已恢复 2 项到原位置");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("b-name")).toBeTruthy();
    expect(screen.getByText("已选择 0 项")).toBeTruthy();
    await nextTask();
    expect(document.activeElement).toBe(document.querySelector(".quarantine-scroll"));
  });

  it("restores everything, reporting entries that stay with the count of failures", async () => {
    const { bridge } = await openQuarantine([entry("a"), entry("b")], { restore_items: () => report(1, 1) });
    fireEvent.click(button("全部恢复"));
    fireEvent.click(within(screen.getByRole("dialog", { name: "恢复全部 2 项？" })).getByRole("button", { name: "全部恢复" }));
    await settle();
    expect(bridge.callsOf("restore_items")[0]!.args).toEqual({ request: { ids: ["a", "b"] } });
    expect(toastText()).toBe("已恢复 1 项，1 项失败；失败项目仍保留在隔离区");
    expect(toastKind()).toBe("error");
  });

  it("purges the ticked entries shown under a filter, and a refused command keeps the dialog open", async () => {
    let refuse = true;
    const { bridge } = await openQuarantine([entry("a"), entry("b", { category: "build" }), entry("c", { category: "build" })], {
      purge_items: () => {
        if (refuse) throw "无法创建隔离区目录：拒绝访问。 (os error 5)";
        return report(2, 0, 2 * GB);
      },
    });
    fireEvent.click(check("a-name"));
    fireEvent.change(screen.getByRole("combobox", { name: "分类" }), { target: { value: "build" } });
    // The tick on the entry no longer shown is dropped: a batch acts on what is visible.
    expect(screen.queryByText("a-name")).toBeNull();
    expect(screen.getByText("已选择 0 项")).toBeTruthy();
    fireEvent.click(screen.getByRole("checkbox", { name: "全选当前 2 项" }));
    fireEvent.click(button("永久删除所选"));
    const dialog = screen.getByRole("alertdialog", { name: "永久删除所选的 2 项？" });
    fireEvent.click(within(dialog).getByRole("button", { name: "永久删除所选" }));
    await settle();
    expect(toastText()).toBe("永久删除失败：无法创建隔离区目录：拒绝访问。 (os error 5)");
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    refuse = false;
    fireEvent.click(within(dialog).getByRole("button", { name: "永久删除所选" }));
    await settle();
    expect(bridge.callsOf("purge_items").at(-1)!.args).toEqual({ request: { ids: ["b", "c"] } });
    expect(toastText()).toBe("已永久删除 2 项，释放 2.0 GiB");
  });

  it("sorts and filters by age", async () => {
    const now = Date.now();
    const daysAgo = (d: number) => new Date(now - d * 86_400_000).toISOString();
    await openQuarantine([
      entry("new", { quarantinedAt: daysAgo(1), sizeBytes: 3 }),
      entry("mid", { quarantinedAt: daysAgo(10), sizeBytes: 1 }),
      entry("old", { quarantinedAt: daysAgo(40), sizeBytes: 2 }),
    ]);
    const names = () => [...document.querySelectorAll(".quarantine-row strong")].map((e) => e.textContent);
    expect(names()).toEqual(["new-name", "mid-name", "old-name"]);
    fireEvent.change(screen.getByRole("combobox", { name: "排序" }), { target: { value: "size-asc" } });
    expect(names()).toEqual(["mid-name", "old-name", "new-name"]);
    fireEvent.change(screen.getByRole("combobox", { name: "隔离时间" }), { target: { value: "30" } });
    expect(names()).toEqual(["old-name"]);
    fireEvent.change(screen.getByRole("combobox", { name: "隔离时间" }), { target: { value: "90" } });
    expect(screen.getByText("没有符合筛选条件的隔离项目")).toBeTruthy();
  });
});

describe("dialogs", () => {
  it("keep Tab inside, leave the page behind inert, close on Escape and give focus back", async () => {
    await openQuarantine([entry("a"), entry("b")]);
    const opener = button("清空隔离区");
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole("alertdialog");
    const [cancel, confirm] = within(dialog).getAllByRole("button");
    expect(document.activeElement).toBe(cancel);
    expect(document.querySelector("main")!.hasAttribute("inert")).toBe(true);
    expect(document.querySelector("aside")!.hasAttribute("inert")).toBe(true);
    fireEvent.keyDown(confirm!, { key: "Tab" });
    confirm!.focus();
    fireEvent.keyDown(confirm!, { key: "Tab" });
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(cancel!, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(confirm);
    fireEvent.keyDown(confirm!, { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(document.querySelector("main")!.hasAttribute("inert")).toBe(false);
    await nextTask();
    expect(document.activeElement).toBe(opener);
  });
});
