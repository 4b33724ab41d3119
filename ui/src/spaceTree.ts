import { categoryLabel } from "./categories";
import { occupiedBytes } from "./derived";
import { formatCount } from "./format";
import { inSlices } from "./idle";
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

/**
 * The findings of one category in one project or folder. Its findings are a chain through
 * `nextOf` (indices into the findings), so grouping tens of thousands of findings makes no
 * array per group.
 */
interface Group {
  key: string;
  label: string;
  bytes: number;
  count: number;
  /** The first and the last finding of the chain. */
  head: number;
  tail: number;
}

/** One project or folder: where it lies, and its group in each of its (few) categories. */
interface Folder {
  place: Place;
  categories: string[];
  groups: Group[];
}

interface Place {
  key: string;
  label: string;
  categories: Map<string, Group[]>;
}

function findingNode(artifact: ScanArtifact, bytes: number): SpaceNode {
  return {
    key: artifact.id,
    label: artifact.name,
    level: "finding",
    category: artifact.category,
    risk: artifact.risk,
    bytes,
    count: 1,
    artifact,
  };
}

/** Moves the `k` largest groups to the front of `groups` (in no order), without sorting them all. */
function selectLargest(groups: Group[], k: number) {
  let low = 0;
  let high = groups.length - 1;
  while (low < high) {
    const pivot = groups[(low + high) >>> 1]!.bytes;
    let i = low;
    let j = high;
    while (i <= j) {
      while (groups[i]!.bytes > pivot) i += 1;
      while (groups[j]!.bytes < pivot) j -= 1;
      if (i <= j) {
        const swap = groups[i]!;
        groups[i] = groups[j]!;
        groups[j] = swap;
        i += 1;
        j -= 1;
      }
    }
    if (k - 1 <= j) high = j;
    else if (k - 1 >= i) low = i;
    else return;
  }
}

/** Findings grouped per call of `SpaceTreeBuilder.step`. */
const STEP_FINDINGS = 1000;

/**
 * Builds the tree of location › category › project or folder › finding, each finding weighing
 * its occupied bytes, a slice of findings at a time (`step`), so that the grouping can run in
 * idle moments before the picture is drawn; `result` finishes what is left.
 */
export class SpaceTreeBuilder {
  private readonly bytesOf: Float64Array;
  private readonly nextOf: Int32Array;
  private readonly locator: Locator;
  private readonly places = new Map<string, Place>();
  private readonly folders = new Map<string, Folder>();
  private next = 0;
  private tree: SpaceNode | null = null;

  /** `locations` are the catalog's folders (the scan's roots lie in them). */
  constructor(
    private readonly artifacts: readonly ScanArtifact[],
    readonly locations: ReadonlyArray<{ label: string; path: string }>,
  ) {
    this.bytesOf = new Float64Array(artifacts.length);
    this.nextOf = new Int32Array(artifacts.length).fill(-1);
    this.locator = new Locator(locations);
  }

  get done(): boolean {
    return this.next >= this.artifacts.length;
  }

  /** Whether the tree is built (`result` answers at once). */
  get built(): boolean {
    return this.tree !== null;
  }

  /** Groups the next slice of findings; false once all are grouped. */
  step(): boolean {
    const end = Math.min(this.artifacts.length, this.next + STEP_FINDINGS);
    for (let index = this.next; index < end; index += 1) {
      const artifact = this.artifacts[index]!;
      const bytes = occupiedBytes(artifact);
      if (!(bytes > 0)) continue;
      this.bytesOf[index] = bytes;
      const project = artifact.project;
      const path = project ? project.path : parentOf(artifact.path);
      let folder = this.folders.get(path);
      if (!folder) {
        const location = this.locator.locate(path);
        let place = this.places.get(location.key);
        if (!place) {
          place = { key: location.key, label: location.label, categories: new Map() };
          this.places.set(location.key, place);
        }
        folder = { place, categories: [], groups: [] };
        this.folders.set(path, folder);
      }
      const category = artifact.category;
      const at = folder.categories.indexOf(category);
      let group = at >= 0 ? folder.groups[at] : undefined;
      if (!group) {
        group = {
          key: project ? `p:${path}` : `f:${path}`,
          label: project ? project.name : lastName(path),
          bytes: 0,
          count: 0,
          head: index,
          tail: index,
        };
        folder.categories.push(category);
        folder.groups.push(group);
        let list = folder.place.categories.get(category);
        if (!list) {
          list = [];
          folder.place.categories.set(category, list);
        }
        list.push(group);
      } else {
        this.nextOf[group.tail] = index;
        group.tail = index;
      }
      group.bytes += bytes;
      group.count += 1;
    }
    this.next = end;
    return !this.done;
  }

  /** The tree; only the groups and findings that are drawn become nodes. */
  result(): SpaceNode {
    if (this.tree) return this.tree;
    while (this.step());
    const membersOf = (group: Group, out: ScanArtifact[]) => {
      for (let index = group.head; index >= 0; index = this.nextOf[index]!) out.push(this.artifacts[index]!);
      return out;
    };
    const groupNode = (group: Group, category: string): SpaceNode => {
      const indices: number[] = [];
      for (let index = group.head; index >= 0; index = this.nextOf[index]!) indices.push(index);
      indices.sort((a, b) => this.bytesOf[b]! - this.bytesOf[a]!);
      const shown = Math.min(indices.length, FINDINGS_PER_GROUP);
      const children: SpaceNode[] = [];
      for (let i = 0; i < shown; i += 1) children.push(findingNode(this.artifacts[indices[i]!]!, this.bytesOf[indices[i]!]!));
      if (indices.length > shown) {
        const members: ScanArtifact[] = [];
        let bytes = 0;
        for (let i = shown; i < indices.length; i += 1) {
          members.push(this.artifacts[indices[i]!]!);
          bytes += this.bytesOf[indices[i]!]!;
        }
        children.push({ key: "rest", label: `其余 ${formatCount(members.length)} 项`, level: "finding", category, bytes, count: members.length, members });
      }
      return { key: group.key, label: group.label, level: "group", category, bytes: 0, count: group.count, children };
    };

    const root: SpaceNode = { key: "", label: "全部", level: "root", bytes: 0, count: 0, children: [] };
    for (const place of this.places.values()) {
      const placeNode: SpaceNode = { key: place.key, label: place.label, level: "location", bytes: 0, count: 0, children: [] };
      for (const [category, groups] of place.categories) {
        let count = 0;
        const children: SpaceNode[] = [];
        if (groups.length > GROUPS_PER_CATEGORY) {
          selectLargest(groups, GROUPS_PER_CATEGORY);
          const members: ScanArtifact[] = [];
          let bytes = 0;
          for (let i = GROUPS_PER_CATEGORY; i < groups.length; i += 1) {
            membersOf(groups[i]!, members);
            bytes += groups[i]!.bytes;
          }
          const rest = groups.length - GROUPS_PER_CATEGORY;
          groups.length = GROUPS_PER_CATEGORY;
          groups.sort((a, b) => b.bytes - a.bytes);
          for (const group of groups) children.push(groupNode(group, category));
          children.push({ key: "rest", label: `其余 ${formatCount(rest)} 个项目或文件夹`, level: "group", category, bytes, count: members.length, members });
        } else {
          groups.sort((a, b) => b.bytes - a.bytes);
          for (const group of groups) children.push(groupNode(group, category));
        }
        for (const child of children) count += child.count;
        placeNode.children!.push({ key: category, label: categoryLabel(category), level: "category", category, bytes: 0, count, children });
        placeNode.count += count;
      }
      root.children!.push(placeNode);
      root.count += placeNode.count;
    }
    this.tree = root;
    return root;
  }
}

/** The findings as a tree of location › category › project or folder › finding. */
export function buildSpaceTree(
  artifacts: readonly ScanArtifact[],
  locations: ReadonlyArray<{ label: string; path: string }>,
): SpaceNode {
  return new SpaceTreeBuilder(artifacts, locations).result();
}

/** Every finding below a node. */
export function findingsOf(node: SpaceNode, out: ScanArtifact[] = []): ScanArtifact[] {
  if (node.artifact) out.push(node.artifact);
  for (const member of node.members ?? []) out.push(member);
  for (const c of node.children ?? []) findingsOf(c, out);
  return out;
}

const builders = new WeakMap<readonly ScanArtifact[], SpaceTreeBuilder>();

/** The builder of a report's tree, shared by the idle preparation and the picture. */
export function spaceTreeBuilderOf(
  artifacts: readonly ScanArtifact[],
  locations: ReadonlyArray<{ label: string; path: string }>,
): SpaceTreeBuilder {
  let builder = builders.get(artifacts);
  if (!builder || builder.locations !== locations) {
    builder = new SpaceTreeBuilder(artifacts, locations);
    builders.set(artifacts, builder);
  }
  return builder;
}

/**
 * Builds a report's tree for the picture in short slices, from the moment the results arrive
 * (after the list's own rendering) rather than in idle moments only, then hands it to `ready`;
 * at once when it is already built. Returns the cancel.
 */
export function prepareSpaceTree(
  artifacts: readonly ScanArtifact[],
  locations: ReadonlyArray<{ label: string; path: string }>,
  ready: (tree: SpaceNode) => void,
): () => void {
  const builder = spaceTreeBuilderOf(artifacts, locations);
  if (builder.built) {
    ready(builder.result());
    return () => {};
  }
  return inSlices(() => {
    if (builder.step()) return true;
    ready(builder.result());
    return false;
  });
}
