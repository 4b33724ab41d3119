import { categoryLabel } from "./categories";
import { occupiedBytes } from "./derived";
import { formatCount } from "./format";
import { inSlices } from "./idle";
import { projectsOf, type ProjectGroup } from "./projects";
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

const SLASH = 0x2f;
const BACKSLASH = 0x5c;

/**
 * The position of the last "/" or "\\" before `end`, else -1: one pass over the characters
 * (two searches from the end cost several times more, per finding).
 */
function lastSeparator(path: string, end: number = path.length): number {
  let at = end - 1;
  while (at >= 0) {
    const code = path.charCodeAt(at);
    if (code === SLASH || code === BACKSLASH) break;
    at -= 1;
  }
  return at;
}

function parentOf(path: string): string {
  const cut = lastSeparator(path);
  return cut > 0 ? path.slice(0, cut) : path;
}

function lastName(path: string): string {
  let end = path.length;
  while (end > 1 && (path[end - 1] === "/" || path[end - 1] === "\\")) end -= 1;
  const cut = lastSeparator(path, end);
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
  /** The lengths of the locations' own names: a folder whose name has none of them is no location. */
  private readonly nameLengths: Set<number>;
  private readonly byParent = new Map<string, Location>();
  private last: { parent: string; location: Location } | null = null;

  constructor(locations: ReadonlyArray<{ label: string; path: string }>) {
    this.known = locations.map((l) => ({ key: comparable(l.path), label: l.label }));
    this.names = new Set(this.known.map((l) => l.key.slice(l.key.lastIndexOf("/") + 1)));
    this.nameLengths = new Set([...this.names].map((name) => name.length));
    for (const l of locations) this.nameLengths.add(lastName(l.path).length);
  }

  locate(folder: string): Location {
    const cut = lastSeparator(folder);
    const nameLength = folder.length - cut - 1;
    const maybeLocation = cut <= 0 || nameLength === 0 || this.nameLengths.has(nameLength);
    if (maybeLocation && this.names.has(lastName(folder).toLowerCase())) return locationOf(folder, this.known);
    // Findings come folder by folder: most share the parent of the one before.
    const last = this.last;
    if (last && cut === last.parent.length && folder.startsWith(last.parent)) return last.location;
    const parent = cut > 0 ? folder.slice(0, cut) : folder;
    let location = this.byParent.get(parent);
    if (!location) {
      location = locationOf(folder, this.known);
      this.byParent.set(parent, location);
    }
    if (cut > 0) this.last = { parent, location };
    return location;
  }
}

interface Place {
  key: string;
  label: string;
  /** The groups (numbers) of each category in the place. */
  categories: Map<string, number[]>;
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

/** Moves the `k` groups of most `bytes` to the front of `groups` (in no order), without sorting them all. */
function selectLargest(groups: number[], bytes: Float64Array, k: number) {
  let low = 0;
  let high = groups.length - 1;
  while (low < high) {
    const pivot = bytes[groups[(low + high) >>> 1]!]!;
    let i = low;
    let j = high;
    while (i <= j) {
      while (bytes[groups[i]!]! > pivot) i += 1;
      while (bytes[groups[j]!]! < pivot) j -= 1;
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

/**
 * A "其余 …" node whose findings are collected when first asked for (to filter the list by it),
 * not when the picture is drawn: they are most of the findings of a large scan.
 */
function withMembers(node: Omit<SpaceNode, "members">, collect: () => ScanArtifact[]): SpaceNode {
  let members: ScanArtifact[] | undefined;
  return Object.defineProperty(node, "members", { enumerable: true, get: () => (members ??= collect()) }) as SpaceNode;
}

/** Findings grouped per call of `SpaceTreeBuilder.step`. */
const STEP_FINDINGS = 1000;

/**
 * Builds the tree of location › category › project or folder › finding, each finding weighing
 * its occupied bytes, a slice of findings at a time (`step`), so that the grouping runs in short
 * tasks before the picture is drawn; `result` finishes what is left. The findings of a project
 * come from the report's projects, grouped once for the projects view as well; the others are
 * grouped by the folder they lie in.
 *
 * A group holds the findings of one category in one project or folder. Groups are numbers into
 * columns of figures, and each group's findings a chain through `nextOf` (slots: the findings in
 * the order they are grouped), so grouping tens of thousands of findings makes no object or array
 * per finding or group; a group's key and label are made only when it is drawn.
 */
export class SpaceTreeBuilder {
  private readonly projects: readonly ProjectGroup[];
  private readonly slots: ScanArtifact[];
  private slotsFilled = 0;
  private readonly bytesOf: Float64Array;
  private readonly nextOf: Int32Array;
  private groupsMade = 0;
  private readonly groupBytes: Float64Array;
  private readonly groupCount: Int32Array;
  private readonly groupHead: Int32Array;
  private readonly groupTail: Int32Array;
  /** The same project's or folder's group of another category, else -1. */
  private readonly groupSibling: Int32Array;
  /** The group's project (its place in `projects`), else -1 for a folder. */
  private readonly groupProject: Int32Array;
  private readonly groupPlace: Int32Array;
  private readonly groupCategory: string[];
  /** The folder of a group of no project. */
  private readonly groupFolder: string[];
  private readonly locator: Locator;
  private readonly placeList: Place[] = [];
  private readonly places = new Map<string, number>();
  /** The latest group of each folder that holds findings of no project, by the folder's path. */
  private readonly folders = new Map<string, number>();
  private nextProject = 0;
  private nextFinding = 0;
  private tree: SpaceNode | null = null;

  /** `locations` are the catalog's folders (the scan's roots lie in them). */
  constructor(
    private readonly artifacts: readonly ScanArtifact[],
    readonly locations: ReadonlyArray<{ label: string; path: string }>,
  ) {
    const n = artifacts.length;
    this.projects = projectsOf(artifacts);
    // Sized once: growing them finding by finding would copy them over and over.
    this.slots = new Array<ScanArtifact>(n);
    this.groupCategory = new Array<string>(n);
    this.groupFolder = new Array<string>(n);
    this.bytesOf = new Float64Array(n);
    this.nextOf = new Int32Array(n).fill(-1);
    this.groupBytes = new Float64Array(n);
    this.groupCount = new Int32Array(n);
    this.groupHead = new Int32Array(n);
    this.groupTail = new Int32Array(n);
    this.groupSibling = new Int32Array(n);
    this.groupProject = new Int32Array(n);
    this.groupPlace = new Int32Array(n);
    this.locator = new Locator(locations);
  }

  get done(): boolean {
    return this.nextProject >= this.projects.length && this.nextFinding >= this.artifacts.length;
  }

  /** Whether the tree is built (`result` answers at once). */
  get built(): boolean {
    return this.tree !== null;
  }

  private placeOf(folder: string): number {
    const location = this.locator.locate(folder);
    let place = this.places.get(location.key);
    if (place === undefined) {
      place = this.placeList.length;
      this.placeList.push({ key: location.key, label: location.label, categories: new Map() });
      this.places.set(location.key, place);
    }
    return place;
  }

  /** A new group with one finding. */
  private newGroup(place: number, project: number, folder: string, artifact: ScanArtifact, bytes: number, sibling: number): number {
    const group = this.groupsMade;
    this.groupsMade += 1;
    const slot = this.slotsFilled;
    this.slotsFilled += 1;
    this.slots[slot] = artifact;
    this.bytesOf[slot] = bytes;
    this.groupBytes[group] = bytes;
    this.groupCount[group] = 1;
    this.groupHead[group] = slot;
    this.groupTail[group] = slot;
    this.groupSibling[group] = sibling;
    this.groupProject[group] = project;
    this.groupPlace[group] = place;
    this.groupCategory[group] = artifact.category;
    this.groupFolder[group] = folder;
    const categories = this.placeList[place]!.categories;
    const list = categories.get(artifact.category);
    if (list) list.push(group);
    else categories.set(artifact.category, [group]);
    return group;
  }

  private add(group: number, artifact: ScanArtifact, bytes: number) {
    const slot = this.slotsFilled;
    this.slotsFilled += 1;
    this.slots[slot] = artifact;
    this.bytesOf[slot] = bytes;
    this.nextOf[this.groupTail[group]!] = slot;
    this.groupTail[group] = slot;
    this.groupBytes[group] = this.groupBytes[group]! + bytes;
    this.groupCount[group] = this.groupCount[group]! + 1;
  }

  /** The group of `category` among a project's or folder's groups from `first` on, else -1. */
  private groupOf(first: number, category: string): number {
    let group = first;
    while (group >= 0 && this.groupCategory[group] !== category) group = this.groupSibling[group]!;
    return group;
  }

  /** Groups the next slice of findings: the projects' first, then those of no project; false once all are grouped. */
  step(): boolean {
    let budget = STEP_FINDINGS;
    while (budget > 0 && this.nextProject < this.projects.length) {
      const project = this.nextProject;
      const { path, findings } = this.projects[project]!;
      this.nextProject += 1;
      let first = -1;
      for (const artifact of findings) {
        const bytes = occupiedBytes(artifact);
        if (!(bytes > 0)) continue;
        const group = this.groupOf(first, artifact.category);
        if (group >= 0) this.add(group, artifact, bytes);
        else first = this.newGroup(first >= 0 ? this.groupPlace[first]! : this.placeOf(path), project, path, artifact, bytes, first);
      }
      budget -= findings.length + 1;
    }
    const end = Math.min(this.artifacts.length, this.nextFinding + Math.max(0, budget));
    for (let index = this.nextFinding; index < end; index += 1) {
      const artifact = this.artifacts[index]!;
      if (artifact.project) continue;
      const bytes = occupiedBytes(artifact);
      if (!(bytes > 0)) continue;
      const folder = parentOf(artifact.path);
      const first = this.folders.get(folder) ?? -1;
      const group = this.groupOf(first, artifact.category);
      if (group >= 0) this.add(group, artifact, bytes);
      else this.folders.set(folder, this.newGroup(first >= 0 ? this.groupPlace[first]! : this.placeOf(folder), -1, folder, artifact, bytes, first));
    }
    this.nextFinding = end;
    return !this.done;
  }

  /** The tree; only the groups and findings that are drawn become nodes. */
  result(): SpaceNode {
    if (this.tree) return this.tree;
    while (this.step());
    const membersOf = (group: number, out: ScanArtifact[]) => {
      for (let slot = this.groupHead[group]!; slot >= 0; slot = this.nextOf[slot]!) out.push(this.slots[slot]!);
      return out;
    };
    const groupNode = (group: number, category: string): SpaceNode => {
      const slots: number[] = [];
      for (let slot = this.groupHead[group]!; slot >= 0; slot = this.nextOf[slot]!) slots.push(slot);
      slots.sort((a, b) => this.bytesOf[b]! - this.bytesOf[a]!);
      const shown = Math.min(slots.length, FINDINGS_PER_GROUP);
      const children: SpaceNode[] = [];
      for (let i = 0; i < shown; i += 1) children.push(findingNode(this.slots[slots[i]!]!, this.bytesOf[slots[i]!]!));
      if (slots.length > shown) {
        const members: ScanArtifact[] = [];
        let bytes = 0;
        for (let i = shown; i < slots.length; i += 1) {
          members.push(this.slots[slots[i]!]!);
          bytes += this.bytesOf[slots[i]!]!;
        }
        children.push({ key: "rest", label: `其余 ${formatCount(members.length)} 项`, level: "finding", category, bytes, count: members.length, members });
      }
      const project = this.groupProject[group]!;
      const folder = this.groupFolder[group]!;
      return {
        key: project >= 0 ? `p:${folder}` : `f:${folder}`,
        label: project >= 0 ? this.projects[project]!.name : lastName(folder),
        level: "group",
        category,
        bytes: 0,
        count: this.groupCount[group]!,
        children,
      };
    };
    const bytes = this.groupBytes;
    const largestFirst = (a: number, b: number) => bytes[b]! - bytes[a]!;

    const root: SpaceNode = { key: "", label: "全部", level: "root", bytes: 0, count: 0, children: [] };
    for (const place of this.placeList) {
      const placeNode: SpaceNode = { key: place.key, label: place.label, level: "location", bytes: 0, count: 0, children: [] };
      for (const [category, groups] of place.categories) {
        let count = 0;
        const children: SpaceNode[] = [];
        if (groups.length > GROUPS_PER_CATEGORY) {
          selectLargest(groups, bytes, GROUPS_PER_CATEGORY);
          const others = groups.slice(GROUPS_PER_CATEGORY);
          let restBytes = 0;
          let restCount = 0;
          for (const group of others) {
            restBytes += bytes[group]!;
            restCount += this.groupCount[group]!;
          }
          groups.length = GROUPS_PER_CATEGORY;
          groups.sort(largestFirst);
          for (const group of groups) children.push(groupNode(group, category));
          const rest = {
            key: "rest",
            label: `其余 ${formatCount(others.length)} 个项目或文件夹`,
            level: "group",
            category,
            bytes: restBytes,
            count: restCount,
          } as const;
          children.push(withMembers(rest, () => others.reduce((out: ScanArtifact[], group) => membersOf(group, out), [])));
        } else {
          groups.sort(largestFirst);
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
  // The tree is made from the groups in a task of its own, and laid out and drawn in the next:
  // each is short, so whatever the page has to do in between (showing the list) is not held up.
  let cancelTree = () => {};
  const cancelGrouping = inSlices(() => {
    if (builder.step()) return true;
    cancelTree = inSlices(() => {
      ready(builder.result());
      return false;
    });
    return false;
  });
  return () => {
    cancelGrouping();
    cancelTree();
  };
}
