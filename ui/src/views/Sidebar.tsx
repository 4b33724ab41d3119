import { BrushCleaning, Settings, Shield, type LucideIcon } from "lucide-react";
import { DiskMeter } from "../components/DiskMeter";
import { LoadNotice } from "../components/LoadNotice";
import { diskFigures } from "../derived";
import { formatBytes, formatCount } from "../format";
import { platformNames } from "../platform";
import type { Page } from "../state";
import type { ViewProps } from "./types";

const navItems: ReadonlyArray<{ page: Page; label: string; icon: LucideIcon }> = [
  { page: "clean", label: "清理", icon: BrushCleaning },
  { page: "quarantine", label: "隔离区", icon: Shield },
  { page: "settings", label: "设置", icon: Settings },
];

export function Sidebar({ state, ops, inert }: ViewProps & { inert?: boolean }) {
  const disk = diskFigures(state.snapshot);
  const diskReady = state.loads.disk.status === "ready";
  const entryCount = state.quarantineEntries.length;
  return (
    <aside className="sidebar" inert={inert}>
      <div className="brand">
        <div className="brand-mark">
          <img src="/brand-mark.svg" width={25} height={25} alt="" />
        </div>
        <div className="brand-text">
          <strong>岚舟</strong>
          <span>电脑清理</span>
        </div>
      </div>
      <nav aria-label="主导航">
        {navItems.map(({ page, label, icon: Icon }) => (
          <button
            key={page}
            type="button"
            className={state.page === page ? "active" : undefined}
            aria-current={state.page === page ? "page" : undefined}
            onClick={() => ops.setPage(page)}
          >
            <Icon size={25} aria-hidden="true" />
            <span className="nav-label">{label}</span>
            {page === "quarantine" && entryCount > 0 && <span className="nav-badge">{formatCount(entryCount)}</span>}
          </button>
        ))}
      </nav>
      <div className="sidebar-disk">
        <h2>{platformNames(state.snapshot).systemDriveLabel}存储空间</h2>
        <DiskMeter className="sidebar-meter" percent={diskReady ? disk.usedPercent : 0} />
        {diskReady ? (
          <dl>
            <div>
              <dt>已使用</dt>
              <dd>{formatBytes(disk.usedBytes)}</dd>
            </div>
            <div>
              <dt>可用</dt>
              <dd>{formatBytes(disk.availableBytes)}</dd>
            </div>
            <div>
              <dt>总容量</dt>
              <dd>{formatBytes(disk.totalBytes)}</dd>
            </div>
          </dl>
        ) : (
          <LoadNotice load={state.loads.disk} what="磁盘空间" onRetry={() => ops.retry("disk")} className="compact" />
        )}
      </div>
    </aside>
  );
}
