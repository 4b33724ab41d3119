import { fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { linuxNames } from "../../src/platform";
import { renderApp, settle } from "../support/render";
import { installBridge } from "../support/scriptedBridge";

const agents = {
  windows: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Edg/131.0",
  linux: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)",
};

function browserOn(platform: keyof typeof agents) {
  vi.spyOn(window.navigator, "userAgent", "get").mockReturnValue(agents[platform]);
}

function openSettings() {
  fireEvent.click(screen.getByRole("button", { name: /^设置$/ }));
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("the platform's own names", () => {
  it.each([
    ["windows", "C盘存储空间", "密钥仅保存在 Windows 凭据管理器中。"],
    ["linux", "系统盘（/）存储空间", "密钥仅保存在系统密钥环中。"],
  ] as const)("preview on %s shows %s and its key store", async (platform, drive, keyHint) => {
    browserOn(platform);
    await renderApp();
    expect(screen.getAllByRole("heading", { name: drive })).toHaveLength(2);  // sidebar and page
    openSettings();
    expect(screen.getByText(keyHint)).toBeTruthy();
    if (platform === "linux") expect(document.body.textContent).not.toMatch(/Windows|C盘/);
  });

  it("takes the names the back end sends over the browser's guess", async () => {
    browserOn("windows");
    installBridge({
      get_system_snapshot: () => ({
        driveName: "/",
        totalBytes: 1024 ** 4,
        availableBytes: 1024 ** 3,
        quarantineBytes: 0,
        platform: linuxNames,
      }),
      get_settings: () => ({
        llmBaseUrl: "https://models.example.test/v1",
        llmModel: "m",
        customPaths: [],
        retentionDays: 30,
        hasApiKey: true,
      }),
    });
    await renderApp();
    expect(screen.getAllByRole("heading", { name: "系统盘（/）存储空间" })).toHaveLength(2);
    openSettings();
    expect((screen.getByLabelText("API 密钥") as HTMLInputElement).placeholder).toBe(
      "已保存在系统密钥环；留空则不修改",
    );
  });
});

describe("first run", () => {
  it("says the catalog found nothing and offers adding a folder instead of 0 / 0", async () => {
    const bridge = installBridge({ get_scan_locations: () => [] });
    bridge.nextPick = null;
    await renderApp();
    expect(screen.queryByText(/0 \/ 0/)).toBeNull();
    expect(screen.getByText("尚未找到可扫描的位置")).toBeTruthy();
    expect((screen.getByRole("button", { name: "开始扫描" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "添加目录" }));
    expect(bridge.pickedTitles).toEqual(["选择开发项目所在目录"]);
  });
});

describe("adding a folder when the key store refuses after the save", () => {
  it("reads the stored folders back, so the next addition keeps the first", async () => {
    let stored = ["/home/dev/work"];
    const bridge = installBridge({
      get_scan_locations: () => [],
      get_settings: () => ({
        llmBaseUrl: "https://models.example.test/v1",
        llmModel: "m",
        customPaths: stored,
        retentionDays: 30,
        hasApiKey: false,
      }),
      save_settings: (request) => {
        stored = (request as { customPaths: string[] }).customPaths;  // the file is written...
        throw "无法访问系统密钥环：Cannot prompt";                     // ...then the key store fails
      },
    });
    await renderApp();
    bridge.nextPick = "/home/dev/tmp";
    fireEvent.click(screen.getByRole("button", { name: "添加目录" }));
    await settle();
    await settle();
    bridge.nextPick = "/home/dev/more";
    fireEvent.click(screen.getByRole("button", { name: "添加目录" }));
    await settle();
    await settle();
    const saves = bridge.callsOf("save_settings");
    expect(saves).toHaveLength(2);
    expect((saves[1]?.args.request as { customPaths: string[] }).customPaths).toEqual([
      "/home/dev/work",
      "/home/dev/tmp",
      "/home/dev/more",
    ]);
  });
});
