import { describe, expect, it } from "vitest";
import { groupProjects, idleDaysSince, idleFor, projectTicks } from "../../src/projects";
import { buildSpaceTree, FINDINGS_PER_GROUP, findingsOf, GROUPS_PER_CATEGORY, SpaceTreeBuilder } from "../../src/spaceTree";
import type { ProjectInfo, ScanArtifact } from "../../src/types";

const NOW = Date.UTC(2026, 11, 16);
const daysAgo = (days: number) => new Date(NOW - days * 86_400_000).toISOString();

function project(path: string, days: number | null, rebuild: string | null = "npm ci"): ProjectInfo {
  return { path, name: path.split("\\").pop()!, kind: "node", lastActivityAt: days === null ? null : daysAgo(days), rebuild };
}

function finding(id: string, bytes: number, info: ProjectInfo | null, overrides: Partial<ScanArtifact> = {}): ScanArtifact {
  return {
    id,
    name: id,
    path: `${info?.path ?? "C:\\Users\\dev\\AppData\\Local\\npm-cache"}\\${id}`,
    category: "dependencies",
    source: "Node.js",
    description: "",
    risk: "low",
    riskReason: "",
    sizeBytes: bytes,
    itemCount: 1,
    selectedByDefault: true,
    project: info,
    ...overrides,
  };
}

describe("groupProjects", () => {
  const old = project("C:\\code\\old", 200);
  const fresh = project("C:\\code\\fresh", 2);
  const unknown = project("C:\\code\\unknown", null, null);
  const artifacts = [
    finding("fresh-deps", 900, fresh),
    finding("old-deps", 100, old),
    finding("old-target", 50, old, { category: "build", project: { ...old, rebuild: "cargo build" } }),
    finding("unknown-deps", 5000, unknown),
    finding("cache", 10_000, null, { category: "tool-cache" }),
  ];

  it("groups findings by project, sorted by idle time × size, leaving out findings of no project", () => {
    const groups = groupProjects(artifacts, NOW);
    expect(groups.map((g) => [g.name, g.idleDays, g.bytes, g.findings.length])).toEqual([
      ["old", 200, 150, 2],
      ["fresh", 2, 900, 1],
      ["unknown", null, 5000, 1],
    ]);
    expect(groups[0]!.rebuilds).toEqual(["npm ci", "cargo build"]);
    expect(groups[2]!.rebuilds).toEqual([]);
  });

  it("filters by idle time; an unknown time is never idle enough", () => {
    const groups = groupProjects(artifacts, NOW);
    expect(idleFor(groups, 0)).toHaveLength(3);
    expect(idleFor(groups, 30).map((g) => g.name)).toEqual(["old"]);
    expect(idleFor(groups, 180).map((g) => g.name)).toEqual(["old"]);
    expect(idleDaysSince("2999-01-01T00:00:00+00:00", NOW)).toBeNull();
    expect(idleDaysSince("not a time", NOW)).toBeNull();
  });

  it("tells whether none, some or all of a project's findings are ticked", () => {
    const [oldGroup] = groupProjects(artifacts, NOW);
    expect(projectTicks(oldGroup!, new Set<string>())).toBe("none");
    expect(projectTicks(oldGroup!, new Set(["old-deps"]))).toBe("some");
    expect(projectTicks(oldGroup!, new Set(["old-deps", "old-target"]))).toBe("all");
  });
});

describe("buildSpaceTree", () => {
  it("nests location › category › project or folder › finding, matching locations by their folder", () => {
    const web = project("\\\\?\\C:\\Users\\dev\\code\\web", 10);
    const tree = buildSpaceTree(
      [
        finding("a", 10, web, { path: "\\\\?\\C:\\Users\\dev\\code\\web\\node_modules" }),
        finding("b", 20, null, { path: "\\\\?\\C:\\Users\\dev\\AppData\\Local\\Temp\\x.tmp", category: "temporary" }),
        finding("c", 0, null, { path: "\\\\?\\C:\\Users\\dev\\AppData\\Local\\Temp\\empty.tmp", category: "temporary" }),
        finding("d", 5, null, { path: "D:\\other\\big.iso", category: "large-file" }),
      ],
      [
        { label: "用户目录", path: "C:\\Users\\dev" },
        { label: "临时文件", path: "C:\\Users\\dev\\AppData\\Local\\Temp" },
      ],
    );
    const shape = (node: typeof tree): unknown =>
      node.children ? [node.label, node.children.map(shape)] : node.label;
    expect(shape(tree)).toEqual([
      "全部",
      [
        ["用户目录", [["项目依赖", [["web", ["a"]]]]]],
        ["临时文件", [["临时文件", [["Temp", ["b"]]]]]],
        ["d:/other", [["长期未用大文件", [["other", ["d"]]]]]],
      ],
    ]);
    expect(findingsOf(tree).map((a) => a.id)).toEqual(["a", "b", "d"]);
    expect(tree.count).toBe(3);
  });

  it("places a folder named like a location in it, even right after a sibling folder that lies elsewhere", () => {
    const tree = buildSpaceTree(
      [
        finding("a", 10, null, { path: "C:\\Users\\dev\\other\\a.tmp", category: "temporary" }),
        finding("b", 20, null, { path: "C:\\Users\\dev\\TEMP\\b.tmp", category: "temporary" }),
        finding("c", 30, null, { path: "C:\\Users\\dev\\more\\c.tmp", category: "temporary" }),
      ],
      [
        { label: "用户目录", path: "C:\\Users\\dev" },
        { label: "临时文件", path: "C:\\Users\\dev\\Temp" },
      ],
    );
    const placed = tree.children!.map((place) => [place.label, findingsOf(place).map((a) => a.id)]);
    expect(placed).toEqual([
      ["用户目录", ["c", "a"]],
      ["临时文件", ["b"]],
    ]);
  });

  it("draws the smallest projects or folders of a category as one rectangle that keeps their findings", () => {
    const many = Array.from({ length: GROUPS_PER_CATEGORY + 50 }, (_, i) =>
      finding(`f${i}`, 1000 - i, null, { path: `C:\\dev\\p${i}\\node_modules` }),
    );
    const tree = buildSpaceTree(many, [{ label: "开发", path: "C:\\dev" }]);
    const category = tree.children![0]!.children![0]!;
    expect(category.children).toHaveLength(GROUPS_PER_CATEGORY + 1);
    const rest = category.children!.at(-1)!;
    expect(rest.label).toBe("其余 50 个项目或文件夹");
    expect([rest.count, rest.bytes]).toEqual([50, many.slice(GROUPS_PER_CATEGORY).reduce((s, a) => s + a.sizeBytes, 0)]);
    expect(findingsOf(category)).toHaveLength(many.length);
  });

  it("keeps a project's largest findings and one rectangle for the rest when its findings are grouped slice by slice", () => {
    const web = project("C:\\dev\\web", 1);
    // Findings of the project spread over several slices, smallest first, with others between.
    const findings = Array.from({ length: 2500 }, (_, i) =>
      i % 2 === 0 ? finding(`w${i}`, 10 + i, web) : finding(`o${i}`, 1, null, { path: `C:\\dev\\loose\\o${i}.log`, category: "logs" }),
    );
    const builder = new SpaceTreeBuilder(findings, [{ label: "开发", path: "C:\\dev" }]);
    let slices = 1;
    while (builder.step()) slices += 1;
    expect(slices).toBeGreaterThan(1);
    const tree = builder.result();
    expect(tree.count).toBe(2500);
    const deps = tree.children![0]!.children!.find((c) => c.category === "dependencies")!;
    const group = deps.children![0]!;
    expect(group.label).toBe("web");
    const largest = findings.filter((a) => a.project).sort((a, b) => b.sizeBytes - a.sizeBytes);
    expect(group.children!.slice(0, FINDINGS_PER_GROUP).map((c) => c.key)).toEqual(largest.slice(0, FINDINGS_PER_GROUP).map((a) => a.id));
    const rest = group.children!.at(-1)!;
    expect([rest.label, rest.count, rest.bytes]).toEqual([
      "其余 1,210 项",
      1250 - FINDINGS_PER_GROUP,
      largest.slice(FINDINGS_PER_GROUP).reduce((sum, a) => sum + a.sizeBytes, 0),
    ]);
    expect(buildSpaceTree(findings, [{ label: "开发", path: "C:\\dev" }])).toEqual(tree);
  });
});
