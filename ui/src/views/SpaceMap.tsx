import { hierarchy, treemap, treemapSquarify, type HierarchyRectangularNode } from "d3-hierarchy";
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { categoryLabel, riskBadges } from "../categories";
import { formatBytes, formatCount } from "../format";
import { findingsOf, spaceTreeBuilderOf, type SpaceNode } from "../spaceTree";
import type { ScanArtifact } from "../types";

type Laid = HierarchyRectangularNode<SpaceNode>;

/** What a rectangle of the picture filters the findings list to. */
export interface SpaceFilter {
  /** The rectangle's place in the tree, e.g. "home › 项目依赖 › web". */
  label: string;
  ids: ReadonlySet<string>;
}

const MAP_HEIGHT = 300;
const HEADER_PX = 15;
/** The table for assistive technology lists this many of the largest groups. */
const TABLE_ROWS = 200;

/** Fill of each category; other categories are grey. */
export const categoryColours: Record<string, string> = {
  temporary: "#8fb8de",
  "browser-cache": "#9fd3c7",
  "large-file": "#e8a87c",
  downloads: "#f3c969",
  logs: "#c3aed6",
  dependencies: "#7fb77e",
  build: "#6fa8dc",
  output: "#f4a6a6",
  environment: "#b5c99a",
  "tool-cache": "#a3c4f3",
  reports: "#d5b9a0",
};
const colourOf = (category: string | undefined) => (category && categoryColours[category]) || "#bbbbbb";

/** The names of a node and its ancestors below the root. */
function trail(node: Laid): string {
  return node
    .ancestors()
    .reverse()
    .slice(1)
    .map((n) => n.data.label)
    .join(" › ");
}

/** The deepest node whose rectangle holds the point. */
function nodeAt(root: Laid, x: number, y: number): Laid {
  let node = root;
  for (;;) {
    const next = node.children?.find((c) => x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1);
    if (!next) return node;
    node = next;
  }
}

/** Stripes drawn over findings that need a look (medium) or care (high). */
function riskPattern(context: CanvasRenderingContext2D, dense: boolean): CanvasPattern | null {
  const tile = document.createElement("canvas");
  tile.width = 6;
  tile.height = 6;
  const pen = tile.getContext("2d");
  if (!pen) return null;
  pen.strokeStyle = dense ? "rgba(0,0,0,0.45)" : "rgba(0,0,0,0.22)";
  pen.lineWidth = 1;
  pen.beginPath();
  pen.moveTo(0, 6);
  pen.lineTo(6, 0);
  if (dense) {
    pen.moveTo(0, 0);
    pen.lineTo(6, 6);
  }
  pen.stroke();
  return context.createPattern(tile, "repeat");
}

function drawMap(canvas: HTMLCanvasElement, root: Laid, width: number) {
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(MAP_HEIGHT * ratio);
  const context = canvas.getContext("2d");
  if (!context) return;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, width, MAP_HEIGHT);
  const medium = riskPattern(context, false);
  const high = riskPattern(context, true);
  for (const leaf of root.leaves()) {
    const w = leaf.x1 - leaf.x0;
    const h = leaf.y1 - leaf.y0;
    if (w <= 0 || h <= 0) continue;
    context.fillStyle = colourOf(leaf.data.category);
    context.fillRect(leaf.x0, leaf.y0, w, h);
    const pattern = leaf.data.risk === "high" ? high : leaf.data.risk === "medium" ? medium : null;
    if (pattern) {
      context.fillStyle = pattern;
      context.fillRect(leaf.x0, leaf.y0, w, h);
    }
  }
  // The headers of locations and categories, with their names where they fit.
  context.font = "11px 'Segoe UI', 'Microsoft YaHei UI', 'Noto Sans CJK SC', sans-serif";
  context.textBaseline = "middle";
  for (const node of root.descendants()) {
    if (node.depth !== 1 && node.depth !== 2) continue;
    const w = node.x1 - node.x0;
    if (w < 4 || node.y1 - node.y0 < HEADER_PX) continue;
    context.fillStyle = node.depth === 1 ? "#3b3b3b" : "#5c5c5c";
    context.fillRect(node.x0, node.y0, w, Math.min(HEADER_PX - 1, node.y1 - node.y0));
    if (w < 40) continue;
    context.save();
    context.beginPath();
    context.rect(node.x0, node.y0, w, HEADER_PX);
    context.clip();
    context.fillStyle = "#ffffff";
    context.fillText(`${node.data.label} ${formatBytes(node.value ?? 0)}`, node.x0 + 4, node.y0 + HEADER_PX / 2);
    context.restore();
  }
  // Tests and the benchmark wait for this mark.
  canvas.dataset.drawn = String(performance.now());
}

function drawMarks(canvas: HTMLCanvasElement, width: number, hover: Laid | null, focus: Laid | null) {
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(MAP_HEIGHT * ratio);
  const context = canvas.getContext("2d");
  if (!context) return;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  const outline = (node: Laid, colour: string, line: number) => {
    context.strokeStyle = colour;
    context.lineWidth = line;
    context.strokeRect(node.x0 + line / 2, node.y0 + line / 2, Math.max(0, node.x1 - node.x0 - line), Math.max(0, node.y1 - node.y0 - line));
  };
  if (hover) outline(hover, "#202020", 2);
  if (focus) {
    outline(focus, "#ffffff", 4);
    outline(focus, "#0f6cbd", 2);
  }
}

/** How many findings lie below a node. */
const countOf = (node: Laid) => node.data.count;

function describe(node: Laid): string {
  const risk = node.data.risk ? ` · ${riskBadges[node.data.risk]?.text ?? node.data.risk}` : "";
  return `${trail(node)}：${formatBytes(node.value ?? 0)}，${formatCount(countOf(node))} 项${risk}`;
}

interface SpaceMapProps {
  artifacts: readonly ScanArtifact[];
  /** The catalog's folders, which name the locations. */
  locations: ReadonlyArray<{ label: string; path: string }>;
  /** The rectangle the list is filtered to, by its label. */
  filter: SpaceFilter | null;
  onFilter(filter: SpaceFilter | null): void;
}

/**
 * A squarified treemap of the findings' occupied bytes: location › category › project or folder
 * › finding, coloured by category, striped by risk. Drawn on canvas (tens of thousands of
 * rectangles); pointer and keyboard show a rectangle's figures and filter the list to it, and a
 * table gives the same figures to assistive technology.
 */
export function SpaceMap({ artifacts, locations, filter, onFilter }: SpaceMapProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  const mapRef = useRef<HTMLCanvasElement>(null);
  const marksRef = useRef<HTMLCanvasElement>(null);
  const [width, setWidth] = useState(0);
  const [hover, setHover] = useState<{ node: Laid; x: number; y: number } | null>(null);
  const [focus, setFocus] = useState<Laid | null>(null);

  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box) return undefined;
    const measure = () => setWidth(Math.floor(box.clientWidth));
    measure();
    if (typeof ResizeObserver === "undefined") return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => observer.disconnect();
  }, []);

  const tree = useMemo(() => spaceTreeBuilderOf(artifacts, locations).result(), [artifacts, locations]);
  const root = useMemo(() => {
    if (width <= 0) return null;
    const laid = hierarchy(tree, (node) => node.children)
      .sum((node) => (node.children ? 0 : node.bytes))
      .sort((a, b) => (b.value ?? 0) - (a.value ?? 0));
    return treemap<SpaceNode>()
      .tile(treemapSquarify)
      .size([width, MAP_HEIGHT])
      .paddingInner(1)
      .paddingTop((node) => (node.depth === 1 || node.depth === 2 ? HEADER_PX : 0))(laid);
  }, [tree, width]);

  // A new layout holds new nodes: what pointed into the old one goes.
  useEffect(() => {
    setHover(null);
    setFocus(null);
  }, [root]);

  useEffect(() => {
    if (mapRef.current && root) drawMap(mapRef.current, root, width);
  }, [root, width]);
  useEffect(() => {
    if (marksRef.current && root) drawMarks(marksRef.current, width, hover?.node ?? null, focus);
  }, [root, width, hover, focus]);

  // The largest groups (projects or folders) for the table.
  const tableRows = useMemo(() => {
    if (!root) return { rows: [] as Laid[], rest: 0 };
    const groups = root.descendants().filter((node) => node.depth === 3);
    groups.sort((a, b) => (b.value ?? 0) - (a.value ?? 0));
    return { rows: groups.slice(0, TABLE_ROWS), rest: Math.max(0, groups.length - TABLE_ROWS) };
  }, [root]);

  const choose = (node: Laid | null) => {
    if (!node || node.depth === 0) return;
    const ids = new Set(findingsOf(node.data).map((a) => a.id));
    onFilter({ label: trail(node), ids });
  };

  const pointAt = (event: PointerEvent<HTMLDivElement>) => {
    const box = boxRef.current;
    if (!root || !box) return null;
    const frame = box.getBoundingClientRect();
    const x = event.clientX - frame.left;
    const y = event.clientY - frame.top;
    return { node: nodeAt(root, x, y), x, y };
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const at = pointAt(event);
    setHover(at && at.node.depth > 0 ? at : null);
  };
  const onClick = (event: PointerEvent<HTMLDivElement>) => {
    const at = pointAt(event);
    if (!at) return;
    // A click on a finding filters to its project or folder; on a header, to what it heads.
    const node = at.node.depth > 3 ? at.node.ancestors().find((n) => n.depth === 3)! : at.node;
    setFocus(node);
    choose(node);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (!root || !root.children?.length) return;
    const current = focus ?? root.children[0]!;
    const siblings = current.parent?.children ?? [current];
    const at = siblings.indexOf(current);
    let next: Laid | null = null;
    switch (event.key) {
      case "ArrowRight":
        next = siblings[Math.min(siblings.length - 1, at + 1)]!;
        break;
      case "ArrowLeft":
        next = siblings[Math.max(0, at - 1)]!;
        break;
      case "ArrowDown":
        next = focus ? (current.children?.[0] ?? current) : current;
        break;
      case "ArrowUp":
        next = current.depth > 1 ? current.parent : current;
        break;
      case "Home":
        next = siblings[0]!;
        break;
      case "End":
        next = siblings[siblings.length - 1]!;
        break;
      case "Enter":
      case " ":
        event.preventDefault();
        setFocus(current);
        choose(current);
        return;
      case "Escape":
        if (filter) {
          event.preventDefault();
          onFilter(null);
        }
        return;
      default:
        return;
    }
    event.preventDefault();
    setFocus(next);
  };

  const shown = hover?.node ?? focus;
  // The categories drawn, from the tree rather than from every finding.
  const legend = useMemo(() => {
    const categories = new Set<string>();
    for (const place of tree.children ?? []) for (const category of place.children ?? []) categories.add(category.category!);
    return [...categories].sort();
  }, [tree]);

  return (
    <div className="space-map">
      <div
        ref={boxRef}
        className="space-map-canvas"
        role="application"
        aria-roledescription="空间分布图"
        aria-label="空间分布图：方向键在区块间移动，回车或空格按所选区块筛选列表，Esc 清除筛选"
        aria-describedby="space-map-current"
        tabIndex={0}
        style={{ height: MAP_HEIGHT }}
        onPointerMove={onPointerMove}
        onPointerLeave={() => setHover(null)}
        onClick={onClick}
        onKeyDown={onKeyDown}
        onFocus={() => setFocus((held) => held ?? root?.children?.[0] ?? null)}
        onBlur={() => setFocus(null)}
      >
        <canvas ref={mapRef} aria-hidden="true" style={{ width, height: MAP_HEIGHT }} />
        <canvas ref={marksRef} className="space-map-marks" aria-hidden="true" style={{ width, height: MAP_HEIGHT }} />
        {shown && (
          <div
            className="space-map-tip"
            aria-hidden="true"
            style={{
              left: Math.min(Math.max(0, (hover ? hover.x : shown.x0) + 12), Math.max(0, width - 260)),
              top: Math.min((hover ? hover.y : shown.y0) + 12, MAP_HEIGHT - 70),
            }}
          >
            <strong>{shown.data.label}</strong>
            <span>{trail(shown)}</span>
            <span>
              {formatBytes(shown.value ?? 0)} · {formatCount(countOf(shown))} 项
              {shown.data.risk && ` · ${riskBadges[shown.data.risk]?.text ?? shown.data.risk}`}
            </span>
          </div>
        )}
      </div>
      <p id="space-map-current" className="sr-only" aria-live="polite">
        {focus ? describe(focus) : ""}
      </p>
      <div className="space-map-legend" aria-hidden="true">
        {legend.map((category) => (
          <span key={category}>
            <i style={{ background: colourOf(category) }} />
            {categoryLabel(category)}
          </span>
        ))}
        <span>
          <i className="legend-medium" />
          需要确认
        </span>
        <span>
          <i className="legend-high" />
          个人文件·谨慎
        </span>
      </div>
      <table className="sr-only">
        <caption>空间分布（按占用空间从大到小的项目或文件夹）</caption>
        <thead>
          <tr>
            <th scope="col">位置</th>
            <th scope="col">分类</th>
            <th scope="col">项目或文件夹</th>
            <th scope="col">占用空间</th>
            <th scope="col">项数</th>
          </tr>
        </thead>
        <tbody>
          {tableRows.rows.map((node) => (
            <tr key={`${node.parent?.parent?.data.key}/${node.parent?.data.key}/${node.data.key}`}>
              <td>{node.parent?.parent?.data.label}</td>
              <td>{node.parent?.data.label}</td>
              <td>{node.data.label}</td>
              <td>{formatBytes(node.value ?? 0)}</td>
              <td>{formatCount(countOf(node))}</td>
            </tr>
          ))}
          {tableRows.rest > 0 && (
            <tr>
              <td colSpan={5}>其余 {formatCount(tableRows.rest)} 个较小的项目或文件夹未列出</td>
            </tr>
          )}
        </tbody>
      </table>
    </div>
  );
}
