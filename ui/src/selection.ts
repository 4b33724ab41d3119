import { occupiedBytes } from "./derived";
import type { ScanArtifact } from "./types";

/**
 * The ticked findings. Ticking or unticking one finding is O(1): the set and
 * its running totals change in place. The totals answer the selection bar
 * (count, bytes, per-category count) and the personal-files dialog (how many
 * ticked findings are high risk) without walking the report.
 */
export class TickSet {
  private readonly ids = new Set<string>();
  private readonly perCategory = new Map<string, number>();
  count = 0;
  bytes = 0;
  highRisk = 0;

  static of(artifacts: Iterable<ScanArtifact>): TickSet {
    const ticks = new TickSet();
    for (const artifact of artifacts) ticks.set(artifact, true);
    return ticks;
  }

  has(id: string): boolean {
    return this.ids.has(id);
  }

  /** Number of ticked findings of one category ("all" for every category). */
  inCategory(category: string): number {
    return category === "all" ? this.count : (this.perCategory.get(category) ?? 0);
  }

  /** Ticks or unticks one finding; does nothing when it already is so. */
  set(artifact: ScanArtifact, ticked: boolean): void {
    if (this.ids.has(artifact.id) === ticked) return;
    const step = ticked ? 1 : -1;
    if (ticked) this.ids.add(artifact.id);
    else this.ids.delete(artifact.id);
    this.count += step;
    this.bytes += step * occupiedBytes(artifact);
    if (artifact.risk === "high") this.highRisk += step;
    this.perCategory.set(artifact.category, (this.perCategory.get(artifact.category) ?? 0) + step);
  }

  copy(artifacts: readonly ScanArtifact[]): TickSet {
    return TickSet.of(artifacts.filter((a) => this.ids.has(a.id)));
  }
}
