// The platform's own names (what the system drive and the key store are called,
// how paths are separated). The back end sends them with every system snapshot;
// until one has arrived, and in preview mode, the browser's platform decides.
import type { PlatformNames, SystemSnapshot } from "./types";

export const windowsNames: PlatformNames = {
  systemDriveLabel: "C盘",
  keyStoreName: "Windows 凭据管理器",
  pathSeparator: "\\",
};

export const linuxNames: PlatformNames = {
  systemDriveLabel: "系统盘（/）",
  keyStoreName: "系统密钥环",
  pathSeparator: "/",
};

/** The names of the platform the page runs on, as far as the browser tells. */
export function browserPlatformNames(): PlatformNames {
  const agent = typeof navigator === "undefined" ? "" : navigator.userAgent;
  return /Windows/i.test(agent) ? windowsNames : linuxNames;
}

/** The names to show: the back end's, else the browser's guess. */
export function platformNames(snapshot: SystemSnapshot | null): PlatformNames {
  return snapshot?.platform ?? browserPlatformNames();
}
