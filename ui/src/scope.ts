import { Box, BrushCleaning, CodeXml, Download, FolderOpen, HardDrive, type LucideIcon } from "lucide-react";
import type { ScanLocation } from "./types";

export type ScopeGroupId = "daily" | "personal" | "editor" | "projects" | "packages" | "custom";

export interface ScopeGroup {
  id: ScopeGroupId;
  label: string;
  description: string;
  icon: LucideIcon;
  memberIds: string[];
}

const EDITOR_WORDS = ["code", "cursor", "windsurf", "trae"];

function isEditorCache(location: ScanLocation): boolean {
  const label = location.label.toLowerCase();
  return EDITOR_WORDS.some((word) => label.includes(word));
}

const groupDefinitions: ReadonlyArray<Omit<ScopeGroup, "memberIds"> & { accepts(l: ScanLocation): boolean }> = [
  { id: "daily", label: "日常系统与应用垃圾", description: "临时文件、浏览器缓存、崩溃转储等", icon: BrushCleaning,
    accepts: (l) => l.kind === "daily" },
  { id: "personal", label: "旧下载与长期未用大文件", description: "仅提供空间线索，个人文件默认不勾选", icon: HardDrive,
    accepts: (l) => l.kind === "personal" },
  { id: "editor", label: "开发工具缓存", description: "Cursor、VS Code、Windsurf 等编辑器缓存", icon: CodeXml,
    accepts: (l) => l.kind === "tool-cache" && isEditorCache(l) },
  { id: "projects", label: "项目构建产物", description: "node_modules、dist、target、.venv 等可重建目录", icon: Box,
    accepts: (l) => l.kind === "projects" },
  { id: "packages", label: "包管理器缓存", description: "npm、pnpm、pip、Cargo、Gradle 等下载缓存", icon: Download,
    accepts: (l) => l.kind === "tool-cache" && !isEditorCache(l) },
  { id: "custom", label: "自定义扫描位置", description: "你手动添加的项目目录或开发工作区", icon: FolderOpen,
    accepts: (l) => l.kind === "custom" },
];

/** The six scope groups, in display order, each with its members in catalog order. */
export function scopeGroups(locations: readonly ScanLocation[]): ScopeGroup[] {
  return groupDefinitions.map(({ accepts, ...group }) => ({
    ...group,
    memberIds: locations.filter(accepts).map((l) => l.id),
  }));
}

/** A group is selected when it has members and all of them are ticked. */
export function isGroupSelected(group: ScopeGroup, ticked: ReadonlySet<string>): boolean {
  return group.memberIds.length > 0 && group.memberIds.every((id) => ticked.has(id));
}

/** How a group shows its members' ticks: all ticked, some ticked, or none (also when it has none). */
export type GroupTick = "on" | "mixed" | "off";

export function groupTick(group: ScopeGroup, ticked: ReadonlySet<string>): GroupTick {
  let on = 0;
  for (const id of group.memberIds) if (ticked.has(id)) on += 1;
  if (on === 0) return "off";
  return on === group.memberIds.length ? "on" : "mixed";
}
