import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { SETTINGS_NOT_READ } from "../../src/operations";
import { sampleLocations } from "../../src/sampleData";
import { renderApp, settle, toastKind, toastText } from "../support/render";
import { installBridge, storedSettings, type Handler } from "../support/scriptedBridge";

async function openSettings(handlers: Record<string, Handler> = {}) {
  const bridge = installBridge(handlers);
  await renderApp();
  fireEvent.click(screen.getByRole("button", { name: /^设置$/ }));
  return bridge;
}

const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const button = (name: string) => screen.getByRole("button", { name: new RegExp(name) }) as HTMLButtonElement;

describe("settings form", () => {
  it.each([
    ["the back end cancels it", "已取消保存，设置和 API Key 均未更改", "ok", false],
    ["the key was stored before the cancel reached the store", "取消时保存已完成：模型服务设置已保存", "ok", true],
  ])("shows a pending save, which the page cancels in the back end; %s", async (_case, toast, kind, stored) => {
    let answer: { resolve(v: unknown): void; reject(r: unknown): void } | undefined;
    const bridge = await openSettings({
      save_settings: (request) =>
        new Promise((resolve, reject) => {
          answer = {
            resolve: () => resolve({ ...storedSettings, ...(request as object), hasApiKey: true }),
            reject,
          };
        }),
      cancel_settings_save: () => {
        if (stored) answer!.resolve(null);
        else answer!.reject("已取消保存，设置和 API Key 均未更改");
        return null;
      },
    });
    fireEvent.change(input("API 密钥"), { target: { value: "sk-test" } });
    fireEvent.click(button("保存设置"));
    await settle();
    expect(button("正在保存").disabled).toBe(true);
    expect(screen.getByRole("status").textContent).toContain("正在保存设置");
    // Pressing again sends nothing more.
    fireEvent.submit(document.querySelector(".settings-form")!);
    expect(bridge.callsOf("save_settings")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "取消" }));
    await settle();
    expect(bridge.callsOf("cancel_settings_save")).toHaveLength(1);
    expect(toastText()).toBe(toast);
    expect(toastKind()).toBe(kind);
    expect(button("保存设置").disabled).toBe(false);
    // A cancelled save keeps what was typed, unsaved; a save that went through shows the key stored.
    expect(input("API 密钥").value).toBe(stored ? "" : "sk-test");
    expect(screen.getByText(stored ? "密钥已保存" : "尚未保存密钥")).toBeTruthy();
  });

  it("shows the cancel as pending until the back end answers the save", async () => {
    await openSettings({ save_settings: () => new Promise(() => {}), cancel_settings_save: () => null });
    fireEvent.click(button("保存设置"));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "取消" }));
    await settle();
    expect((screen.getByRole("button", { name: "正在取消" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole("status").textContent).toBe("正在取消保存…");
  });

  it("shows the stored settings, saves a typed key and then shows it as stored", async () => {
    const bridge = await openSettings();
    expect(input("API 地址").value).toBe(storedSettings.llmBaseUrl);
    expect(screen.getByText("尚未保存密钥")).toBeTruthy();
    expect(input("API 密钥").placeholder).toBe("sk-…（本地服务可留空）");
    expect(screen.queryByLabelText("删除已保存的 API 密钥")).toBeNull();

    fireEvent.change(input("API 密钥"), { target: { value: "sk-test" } });
    fireEvent.click(button("保存设置"));
    await settle();
    expect(bridge.callsOf("save_settings")[0]!.args).toEqual({
      request: {
        llmBaseUrl: storedSettings.llmBaseUrl,
        llmModel: storedSettings.llmModel,
        customPaths: storedSettings.customPaths,
        retentionDays: storedSettings.retentionDays,
        apiKey: "sk-test",
        clearApiKey: false,
      },
    });
    expect(toastText()).toBe("模型服务设置已保存");
    fireEvent.click(screen.getByRole("button", { name: /清理/ }));
    fireEvent.click(screen.getByRole("button", { name: /^设置$/ }));
    expect(input("API 密钥").value).toBe("");
    expect(input("API 密钥").placeholder).toBe("已保存在 Windows 凭据管理器；留空则不修改");
    expect(screen.getByText("密钥已保存")).toBeTruthy();
  });

  it("sends an empty key as null and a delete request as asked; typing a key unticks the delete box", async () => {
    const bridge = await openSettings({ get_settings: () => ({ ...storedSettings, hasApiKey: true }) });
    const clear = screen.getByLabelText("删除已保存的 API 密钥") as HTMLInputElement;
    fireEvent.click(clear);
    fireEvent.change(input("API 密钥"), { target: { value: "sk-new" } });
    expect(clear.checked).toBe(false);
    fireEvent.change(input("API 密钥"), { target: { value: "" } });
    fireEvent.click(clear);
    fireEvent.click(button("保存设置"));
    await settle();
    expect(bridge.callsOf("save_settings")[0]!.args).toMatchObject({ request: { apiKey: null, clearApiKey: true } });
    expect(screen.getByText("尚未保存密钥")).toBeTruthy();
  });

  it("keeps the typed text and key after a refused save, and a test after a refused save sends no test", async () => {
    const bridge = await openSettings({
      save_settings: () => {
        throw "API 地址必须以 https:// 或 http:// 开头";
      },
      test_ai_connection: () => ({ message: "连接正常：Corvell", model: "m" }),
    });
    fireEvent.change(input("API 地址"), { target: { value: "models.example.test" } });
    fireEvent.change(input("API 密钥"), { target: { value: "sk-typed" } });
    fireEvent.click(button("保存设置"));
    await settle();
    expect(toastText()).toBe("API 地址必须以 https:// 或 http:// 开头");
    expect(toastKind()).toBe("error");
    expect(input("API 地址").value).toBe("models.example.test");
    expect(input("API 密钥").value).toBe("sk-typed");

    fireEvent.click(button("测试连接"));
    await settle();
    expect(bridge.callsOf("save_settings")).toHaveLength(2);
    expect(bridge.callsOf("test_ai_connection")).toHaveLength(0);
    expect(button("测试连接").disabled).toBe(false);
  });

  it("saves the edited model before testing the connection", async () => {
    const bridge = await openSettings({ test_ai_connection: () => ({ message: "连接正常：Corvell", model: "m" }) });
    fireEvent.change(input("模型名称"), { target: { value: "other-model" } });
    fireEvent.click(button("测试连接"));
    await settle();
    expect(bridge.calls.map((c) => c.command).slice(-2)).toEqual(["save_settings", "test_ai_connection"]);
    expect(bridge.callsOf("save_settings")[0]!.args).toMatchObject({ request: { llmModel: "other-model" } });
    expect(bridge.callsOf("test_ai_connection")[0]!.args).toEqual({});
    expect(toastText()).toBe("连接正常：Corvell");
  });

  it("refuses saving and testing while the stored settings could not be read", async () => {
    const bridge = await openSettings({
      get_settings: () => {
        throw "设置文件格式无效：EOF while parsing";
      },
    });
    fireEvent.click(button("保存设置"));
    await settle();
    expect(toastText()).toBe(SETTINGS_NOT_READ);
    fireEvent.click(button("测试连接"));
    await settle();
    expect(bridge.callsOf("save_settings")).toHaveLength(0);
    expect(bridge.callsOf("test_ai_connection")).toHaveLength(0);
  });
});

describe("settings in preview mode", () => {
  it("saves without commands and honours a delete request", async () => {
    await renderApp();
    fireEvent.click(screen.getByRole("button", { name: /^设置$/ }));
    fireEvent.change(input("API 密钥"), { target: { value: "sk-demo" } });
    fireEvent.click(button("保存设置"));
    await settle();
    expect(screen.getByText("密钥已保存")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("删除已保存的 API 密钥"));
    fireEvent.click(button("保存设置"));
    await settle();
    expect(screen.getByText("尚未保存密钥")).toBeTruthy();
    fireEvent.click(button("测试连接"));
    await settle();
    expect(toastText()).toBe("连接测试成功");
  });
});

describe("a settings file that cannot be read", () => {
  it("keeps the scan possible, explains in Chinese and restores the defaults keeping the old file", async () => {
    let broken = true;
    const bridge = installBridge({
      get_settings: () => {
        throw "设置文件格式无效：syntax error while parsing object key - invalid literal; last read: '{ no'";
      },
      get_scan_catalog: () => ({
        locations: sampleLocations,
        warnings: broken ? ["未列出自定义扫描位置：设置文件格式无效：syntax error while parsing object key - invalid literal; last read: '{ no'"] : [],
      }),
      reset_settings: () => ({
        llmBaseUrl: "https://api.openai.com/v1",
        llmModel: "gpt-4.1-mini",
        customPaths: [],
        retentionDays: 30,
        hasApiKey: false,
        keptFile: "/home/dev/.config/com.corvell.desktop/settings.json.broken-20261216T094512Z",
      }),
    });
    await renderApp();
    expect(screen.getByRole("note").textContent).toContain("设置未能读取，你添加的自定义扫描位置暂未列出");
    // The catalog's own word, the reader's detail after the Chinese text.
    expect(screen.getByText("未列出自定义扫描位置：设置文件格式无效：syntax error while parsing object key - invalid literal; last read: '{ no'")).toBeTruthy();
    expect((screen.getByRole("button", { name: "开始扫描" }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "前往设置" }));
    const form = document.querySelector(".settings-form")!;
    expect(form.textContent).toContain("设置文件格式无效：syntax error while parsing object key");
    expect(form.textContent).toContain("设置文件已损坏，无法读取。");
    broken = false;
    fireEvent.click(button("恢复默认设置"));
    await settle();
    expect(bridge.callsOf("reset_settings")).toHaveLength(1);
    expect(toastText()).toBe("已恢复默认设置，原设置文件已改名保留");
    expect(form.textContent).toContain("原设置文件已保留为：/home/dev/.config/com.corvell.desktop/settings.json.broken-20261216T094512Z");
    expect(input("隔离区保留天数").value).toBe("30");
    expect(bridge.callsOf("get_scan_catalog")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: /清理/ }));
    expect(screen.queryByText(/^未列出自定义扫描位置：/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /^设置$/ }));
    // Saving works again.
    fireEvent.click(button("保存设置"));
    await settle();
    expect(bridge.callsOf("save_settings")).toHaveLength(1);
  });
});

describe("cleaning preferences", () => {
  it("saves the retention days with its own toast and checks the field in its own words", async () => {
    const bridge = await openSettings();
    expect(input("隔离区保留天数").value).toBe("14");
    fireEvent.change(input("隔离区保留天数"), { target: { value: "90" } });
    fireEvent.click(button("保存设置"));
    await settle();
    expect(bridge.callsOf("save_settings")[0]!.args).toMatchObject({ request: { retentionDays: 90, customPaths: ["D:\\work"] } });
    expect(toastText()).toBe("隔离区保留天数已保存");

    // Out of range, empty or a fraction: the field says why and nothing is sent.
    for (const typed of ["999", "", "0", "2.5"]) {
      fireEvent.change(input("隔离区保留天数"), { target: { value: typed } });
      expect(input("隔离区保留天数").getAttribute("aria-invalid")).toBe("true");
      expect(document.getElementById("retention-days-error")!.textContent).toBe("隔离区保留天数请填写 1 到 365 之间的整数");
      fireEvent.click(button("保存设置"));
      await settle();
      expect(bridge.callsOf("save_settings")).toHaveLength(1);
      expect(toastKind()).toBe("error");
    }

    // Both parts changed: one toast names the whole save; a refusal of the back end is shown as it is.
    fireEvent.change(input("隔离区保留天数"), { target: { value: "30" } });
    expect(input("隔离区保留天数").getAttribute("aria-invalid")).toBeNull();
    fireEvent.change(input("模型名称"), { target: { value: "other-model" } });
    fireEvent.click(button("保存设置"));
    await settle();
    expect(toastText()).toBe("设置已保存");
    bridge.handlers.save_settings = () => {
      throw "无法更新设置：磁盘已满 (os error 28)";
    };
    fireEvent.change(input("隔离区保留天数"), { target: { value: "31" } });
    fireEvent.click(button("保存设置"));
    await settle();
    expect(toastText()).toBe("无法更新设置：磁盘已满 (os error 28)");
  });

  it("removes a custom folder at once and reloads the catalog", async () => {
    const bridge = await openSettings();
    fireEvent.click(screen.getByRole("button", { name: "移除 D:\\work" }));
    await settle();
    expect(bridge.callsOf("save_settings")[0]!.args).toEqual({
      request: {
        llmBaseUrl: storedSettings.llmBaseUrl,
        llmModel: storedSettings.llmModel,
        customPaths: [],
        retentionDays: storedSettings.retentionDays,
        apiKey: null,
        clearApiKey: false,
      },
    });
    expect(bridge.callsOf("get_scan_catalog")).toHaveLength(2);
    expect(toastText()).toBe("已移除自定义扫描目录");
    expect(screen.getByText("还没有添加自定义扫描位置；可在“清理”页面添加。")).toBeTruthy();
  });
});
