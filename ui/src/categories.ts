import {
  Box,
  BrushCleaning,
  CodeXml,
  Database,
  Download,
  FileText,
  HardDrive,
  Package,
  type LucideIcon,
} from "lucide-react";

export interface CategoryDisplay {
  label: string;
  icon: LucideIcon;
}

/** Labels and icons of finding categories (results list icons, quarantine badges). */
export const categoryDisplay: Record<string, CategoryDisplay> = {
  temporary: { label: "临时文件", icon: BrushCleaning },
  "browser-cache": { label: "浏览器缓存", icon: HardDrive },
  "large-file": { label: "长期未用大文件", icon: HardDrive },
  downloads: { label: "旧下载文件", icon: Download },
  logs: { label: "日志与转储", icon: FileText },
  dependencies: { label: "项目依赖", icon: Box },
  build: { label: "编译缓存", icon: CodeXml },
  output: { label: "构建输出", icon: Package },
  environment: { label: "虚拟环境", icon: Database },
  "tool-cache": { label: "工具缓存", icon: HardDrive },
  reports: { label: "测试报告", icon: FileText },
};

export function categoryIcon(category: string): LucideIcon {
  return (Object.hasOwn(categoryDisplay, category) ? categoryDisplay[category] : categoryDisplay.build)!.icon;
}

export function categoryLabel(category: string): string {
  return Object.hasOwn(categoryDisplay, category) ? categoryDisplay[category]!.label : "清理项目";
}

/** The results list's filter row, always all twelve in this order. */
export const filterTabs: ReadonlyArray<{ id: string; label: string }> = [
  { id: "all", label: "全部" },
  { id: "temporary", label: "临时文件" },
  { id: "browser-cache", label: "浏览器缓存" },
  { id: "large-file", label: "大文件" },
  { id: "downloads", label: "旧下载" },
  { id: "logs", label: "日志转储" },
  { id: "dependencies", label: "项目依赖" },
  { id: "build", label: "编译缓存" },
  { id: "output", label: "构建输出" },
  { id: "environment", label: "虚拟环境" },
  { id: "tool-cache", label: "工具缓存" },
  { id: "reports", label: "测试报告" },
];

export const riskBadges = {
  low: { text: "推荐清理" },
  medium: { text: "需要确认" },
  high: { text: "个人文件·谨慎" },
} as const;
