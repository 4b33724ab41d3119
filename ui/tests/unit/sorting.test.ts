import { describe, expect, it } from "vitest";
import { compareByName, inNameOrder, NameOrder, visibleArtifacts, type SortOrder } from "../../src/sorting";
import type { ScanArtifact } from "../../src/types";

function a(name: string, extra: Partial<ScanArtifact> = {}): ScanArtifact {
  return {
    id: `${name}-${extra.path ?? ""}`,
    name,
    path: extra.path ?? `C:\\p\\${name}`,
    category: "build",
    source: "",
    description: "",
    risk: "low",
    riskReason: "",
    sizeBytes: 100,
    itemCount: 1,
    ageDays: 10,
    selectedByDefault: true,
    ...extra,
  };
}

const order = (items: ScanArtifact[], sort: SortOrder, filter = "all") =>
  visibleArtifacts(items, filter, sort).map((x) => (x.name === "same" ? x.path : x.name));

describe("sort orders", () => {
  const items = [
    a("high", { risk: "high", selectedByDefault: false, sizeBytes: 900 }),
    a("medium-big", { risk: "medium", sizeBytes: 800, ageDays: null }),
    a("low-small", { sizeBytes: 50, ageDays: 300 }),
    a("low-big", { sizeBytes: 700, ageDays: 1 }),
    a("medium-small", { risk: "medium", sizeBytes: 60 }),
  ];

  it.each<[SortOrder, string[]]>([
    ["recommended", ["low-big", "low-small", "medium-big", "medium-small", "high"]],
    ["size-desc", ["high", "medium-big", "low-big", "medium-small", "low-small"]],
    ["size-asc", ["low-small", "medium-small", "low-big", "medium-big", "high"]],
    ["oldest", ["low-small", "high", "medium-small", "low-big", "medium-big"]],
    ["newest", ["low-big", "high", "medium-small", "low-small", "medium-big"]],
  ])("%s", (sort, expected) => {
    expect(order(items, sort)).toEqual(expected);
  });

  it("compares names by zh-CN collation with digit runs by value, then paths", () => {
    const named = [
      a("build10"),
      a("build2"),
      a("same", { path: "C:\\p10\\x" }),
      a("same", { path: "C:\\p9\\x" }),
      a("Alpha"),
      a("alpha"),
    ];
    const sorted = order(named, "name");
    expect(sorted.indexOf("build2")).toBeLessThan(sorted.indexOf("build10"));
    expect(sorted.indexOf("C:\\p9\\x")).toBeLessThan(sorted.indexOf("C:\\p10\\x"));
    expect(sorted.slice(0, 2).map((s) => s.toLowerCase())).toEqual(["alpha", "alpha"]);
  });

  it("orders by the occupied size where the report gives it, else by the apparent size", () => {
    const sized = [
      a("sparse", { sizeBytes: 2_300_000_000, allocatedBytes: 8192 }),
      a("small-files", { sizeBytes: 2880, allocatedBytes: 905_216 }),
      a("old-record", { sizeBytes: 10_000 }),
    ];
    expect(order(sized, "size-desc")).toEqual(["small-files", "old-record", "sparse"]);
    expect(order(sized, "size-asc")).toEqual(["sparse", "old-record", "small-files"]);
    expect(order(sized, "recommended")).toEqual(["small-files", "old-record", "sparse"]);
  });

  it("breaks size ties by name and leaves the input order alone", () => {
    const items2 = [a("b2"), a("b10"), a("a")];
    expect(order(items2, "size-desc")).toEqual(["a", "b2", "b10"]);
    expect(items2.map((x) => x.name)).toEqual(["b2", "b10", "a"]);
  });

  it("filters by category before sorting", () => {
    expect(order([a("x", { category: "logs" }), a("y")], "name", "logs")).toEqual(["x"]);
    expect(order([a("x", { category: "logs" })], "name", "reports")).toEqual([]);
  });
});

describe("name order of a whole report", () => {
  it("matches a direct sort with many equal names and keeps serving the same report", () => {
    const names = ["b10", "b2", "构建", "Alpha", "alpha", "node_modules", "a1", "a01", ".venv", "z"];
    const items = Array.from({ length: 137 }, (_, i) => a(names[(i * 7) % names.length]!, { path: `C:\\p${(i * 31) % 137}\\x` }));
    const expected = items.slice().sort(compareByName);
    expect(inNameOrder(items)).toEqual(expected);
    expect(inNameOrder(items)).toBe(inNameOrder(items));
    // Built piece by piece, and finished at once when asked midway.
    const piecewise = new NameOrder(items);
    piecewise.step();
    piecewise.step();
    expect(piecewise.done).toBe(false);
    expect(piecewise.result()).toEqual(expected);
    expect(visibleArtifacts(items, "logs", "name")).toEqual([]);
  });
});
