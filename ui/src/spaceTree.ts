import { categoryLabel } from "./categories";
import { occupiedBytes } from "./derived";
import { formatCount } from "./format";
import type { Risk, ScanArtifact } from "./types";

/** The levels of the picture of the space: location › category › project or folder › finding. */
export type SpaceLevel = "root" | "location" | "category" | "group" | "finding";

export interface SpaceNode {
  /** Unique among its siblings. */
  key: string;
  label: string;
  level: SpaceLevel;
  category?: string;
  risk?: Risk;
  /** Occupied bytes of a leaf; the layout sums the others from their children. */
  bytes: number;
  /** Findings below the node. */
  count: number;
  artifact?: ScanArtifact;
  /** The findings an aggregate leaf ("其余 …") stands for. */
  members?: ScanArtifact[];
  children?: SpaceNode[];
}

/**
 * Rectangles drawn at most per category and per project or folder: the smaller ones, which
 * would be a pixel or less, are drawn as one "其余 …" rectangle, so that tens of thousands of
 * findings lay out and draw within a frame or two and every finding still counts.
 */
export const GROUPS_PER_CATEGORY = 150;
export const FINDINGS_PER_GROUP = 40;

/** A path's text as the locations are compared: no extended-length prefix, "/" separators, lower case. */
function comparable(path: string): string {
  let text = path;
  if (/^\\\\\?\\UNC\\/i.test(text)) text = `\\\\${text.slice(8)}`;
  else if (text.startsWith("\\\\?\\")) text = text.slice(4);
  text = text.replaceAll("\\", "/").toLowerCase();
  return text.endsWith("/") && text.length > 1 ? text.slice(0, -1) : text;
}

function parentOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut > 0 ? path.slice(0, cut) : path;
}

function lastName(path: string): string {
  let end = path.length;
  while (end > 1 && (path[end - 1] === "/" || path[end - 1] === "\\")) end -= 1;
  const cut = Math.max(path.lastIndexOf("/", end - 1), path.lastIndexOf("\\", end - 1));
  return path.slice(cut + 1, end) || path;
}

interface Location {
  key: string;
  label: string;
}

/** The location a folder lies in: the longest of `locations` above it, else its top folders. */
function locationOf(folder: string, locations: ReadonlyArray<Location>): Location {
  const text = comparable(folder);
  let best: Location | null = null;
  for (const location of locations) {
    if ((text === location.key || text.startsWith(`${location.key}/`)) && (!best || location.key.length > best.key.length)) {
      best = location;
    }
  }
  if (best) return best;
  // Two components below the root ("c:/users", "/home/me").
  const parts = text.split("/");
  const key = parts.slice(0, parts[0] === "" ? 3 : 2).join("/") || "/";
  return { key, label: key };
}

interface Group {
  key: string;
  label: string;
  /** The folder that places the group in a location: the project's, else the findings' own. */
  folder: string;
  bytes: number;
  items: ScanArtifact[];
}

/**
 * Finds the location of folders, asking once per folder above them: a folder lies where its
 * parent lies unless it is a location itself, which only a folder named like one can be.
 */
class Locator {
  private readonly known: Location[];
  private readonly names: Set<string>;
  private readonly byParent = new Map<string, Location>();

  constructor(locations: ReadonlyArray<{ label: string; path: string }>) {
    this.known = locations.map((l) => ({ key: comparable(l.path), label: l.label }));
    this.names = new Set(this.known.map((l) => l.key.slice(l.key.lastIndexOf("/") + 1)));
  }

  locate(folder: string): Location {
    if (this.names.has(lastName(folder).toLowerCase())) return locationOf(folder, this.known);
    const parent = parentOf(folder);
    let location = this.byParent.get(parent);
    if (!location) {
      location = locationOf(folder, this.known);
      this.byParent.set(parent, location);
    }
    return location;
  }
}

function sumBytes(items: readonly ScanArtifact[]): number {
  let total = 0;
  for (const item of items) total += occupiedBytes(item);
  return total;
}

function findingNode(artifact: ScanArtifact): SpaceNode {
  return {
    key: artifact.id,
    label: artifact.name,
    level: "finding",
    category: artifact.category,
    risk: artifact.risk,
    bytes: occupiedBytes(artifact),
    count: 1,
    artifact,
  };
}

function restNode(key: string, label: string, level: SpaceLevel, category: string, members: ScanArtifact[]): SpaceNode {
  return { key, label, level, category, bytes: sumBytes(members), count: members.length, members };
}

function groupNode(group: Group, category: string): SpaceNode {
  const items = [...group.items].sort((a, b) => occupiedBytes(b) - occupiedBytes(a));
  const children = items.slice(0, FINDINGS_PER_GROUP).map(findingNode);
  if (items.length > FINDINGS_PER_GROUP) {
    const rest = items.slice(FINDINGS_PER_GROUP);
    children.push(restNode("rest", `其余 ${formatCount(rest.length)} 项`, "finding", category, rest));
  }
  return { key: group.key, label: group.label, level: "group", category, bytes: 0, count: items.length, children };
}

/**
 * The findings as a tree of location › category › project or folder › finding, each finding
 * weighing its occupied bytes. `locations` are the catalog's folders (the scan's roots lie in them).
 */
export function buildSpaceTree(
  artifacts: readonly ScanArtifact[],
  locations: ReadonlyArray<{ label: string; path: string }>,
): SpaceNode {
  // Findings by category, then by project or folder.
  const byCategory = new Map<string, Map<string, Group>>();
  for (const artifact of artifacts) {
    const bytes = occupiedBytes(artifact);
    if (bytes <= 0) continue;
    let groups = byCategory.get(artifact.category);
    if (!groups) {
      groups = new Map();
      byCategory.set(artifact.category, groups);
    }
    const project = artifact.project;
    const folder = project ? project.path : parentOf(artifact.path);
    let group = groups.get(folder);
    if (!group) {
      group = { key: project ? `p:${folder}` : `f:${folder}`, label: project ? project.name : lastName(folder), folder, bytes: 0, items: [] };
      groups.set(folder, group);
    }
    group.bytes += bytes;
    group.items.push(artifact);
  }
  // Each group placed in its location.
  const locator = new Locator(locations);
  const places = new Map<string, { label: string; categories: Map<string, Group[]> }>();
  for (const [category, groups] of byCategory) {
    for (const group of groups.values()) {
      const location = locator.locate(group.folder);
      let place = places.get(location.key);
      if (!place) {
        place = { label: location.label, categories: new Map() };
        places.set(location.key, place);
      }
      let list = place.categories.get(category);
      if (!list) {
        list = [];
        place.categories.set(category, list);
      }
      list.push(group);
    }
  }

  const root: SpaceNode = { key: "", label: "全部", level: "root", bytes: 0, count: 0, children: [] };
  for (const [placeKey, place] of places) {
    const placeNode: SpaceNode = { key: placeKey, label: place.label, level: "location", bytes: 0, count: 0, children: [] };
    for (const [category, groups] of place.categories) {
      const sorted = groups.sort((a, b) => b.bytes - a.bytes);
      const children = sorted.slice(0, GROUPS_PER_CATEGORY).map((group) => groupNode(group, category));
      if (sorted.length > GROUPS_PER_CATEGORY) {
        const rest = sorted.slice(GROUPS_PER_CATEGORY);
        const members = rest.flatMap((group) => group.items);
        children.push(restNode("rest", `其余 ${formatCount(rest.length)} 个项目或文件夹`, "group", category, members));
      }
      const count = children.reduce((sum, c) => sum + c.count, 0);
      placeNode.children!.push({ key: category, label: categoryLabel(category), level: "category", category, bytes: 0, count, children });
      placeNode.count += count;
    }
    root.children!.push(placeNode);
    root.count += placeNode.count;
  }
  return root;
}

/** Every finding below a node. */
export function findingsOf(node: SpaceNode, out: ScanArtifact[] = []): ScanArtifact[] {
  if (node.artifact) out.push(node.artifact);
  for (const member of node.members ?? []) out.push(member);
  for (const c of node.children ?? []) findingsOf(c, out);
  return out;
}
