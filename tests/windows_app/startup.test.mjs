// Start-up failure, for real under Wine (which has no WebView2 runtime): corvell.exe reports
// "运行应用失败：<reason>" and exits with status 1, leaving no process behind. The message box is
// replaced by standard error through CORVELL_STARTUP_ERROR_TO_STDERR=1.
import assert from "node:assert/strict";
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";
import { build, run } from "./wine.mjs";

const alone = mkdtempSync(join(tmpdir(), "corvell-alone-"));
copyFileSync(join(build, "corvell.exe"), join(alone, "corvell.exe"));
after(() => rmSync(alone, { recursive: true, force: true }));

describe("corvell.exe start-up failure", () => {
  const cases = [
    {
      name: "no WebView2 runtime installed",
      exe: join(build, "corvell.exe"),
      reason:
        /^未检测到 Microsoft Edge WebView2 运行时，岚舟 Corvell 需要它来显示窗口。请从 https:\/\/developer\.microsoft\.com\/microsoft-edge\/webview2\/ 下载并安装常青版（Evergreen）WebView2 运行时，然后重新打开岚舟 Corvell。（错误代码 0x80070002）$/,
    },
    {
      name: "WebView2Loader.dll missing beside the .exe",
      exe: join(alone, "corvell.exe"),
      reason: /^cannot load .*\\WebView2Loader\.dll: .+ \(0x8007007E\)$/,
    },
  ];
  for (const { name, exe, reason } of cases) {
    it(`${name}: reports the reason and exits 1`, () => {
      const { status, stderr } = run(exe, [], { CORVELL_STARTUP_ERROR_TO_STDERR: "1" });
      assert.equal(status, 1);
      const lines = stderr.split(/\r?\n/).filter((line) => line.startsWith("运行应用失败："));
      assert.equal(lines.length, 1, `one failure line in: ${stderr}`);
      assert.match(lines[0].slice("运行应用失败：".length), reason);
    });
  }
});
