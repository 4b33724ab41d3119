import { describe, expect, it } from "vitest";
import { sampleArtifacts } from "../../src/sampleData";
import { TickSet } from "../../src/selection";

const byId = (id: string) => sampleArtifacts.find((a) => a.id === id)!;

describe("TickSet", () => {
  it("keeps count, bytes, high-risk and per-category totals through ticks and unticks", () => {
    const ticks = TickSet.of([byId("demo-a"), byId("demo-large")]);
    ticks.set(byId("demo-a"), true); // already ticked: no change
    ticks.set(byId("demo-b"), true);
    ticks.set(byId("demo-large"), false);
    ticks.set(byId("demo-large"), false);
    expect(ticks.count).toBe(2);
    expect(ticks.bytes).toBe(byId("demo-a").sizeBytes + byId("demo-b").sizeBytes);
    expect(ticks.highRisk).toBe(0);
    expect(ticks.inCategory("dependencies")).toBe(1);
    expect(ticks.inCategory("large-file")).toBe(0);
    expect(ticks.inCategory("all")).toBe(2);
    expect(ticks.has("demo-b")).toBe(true);
  });

  it("copies only ticks of findings still in the report", () => {
    const ticks = TickSet.of([byId("demo-a"), byId("demo-large")]);
    const copy = ticks.copy([byId("demo-large"), byId("demo-d")]);
    copy.set(byId("demo-d"), true);
    expect([copy.count, copy.highRisk, copy.has("demo-a")]).toEqual([2, 1, false]);
    expect(ticks.count).toBe(2);
  });
});
