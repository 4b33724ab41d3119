// The quarantine page's confirmation of a restore or a permanent deletion: one entry from its
// row, the ticked entries, or all of them.
import { RefreshCw, Trash2, Undo2 } from "lucide-react";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { sumSizes } from "../derived";
import { formatBytes, formatCount } from "../format";
import type { QuarantineBatch } from "../state";
import type { QuarantineEntry } from "../types";
import type { ViewProps } from "./types";

/** Where focus goes after a dialog whose opener has gone: the list, or the way back to scanning. */
const focusList = () =>
  document.querySelector<HTMLElement>(".quarantine-scroll") ??
  document.querySelector<HTMLElement>(".quarantine-toolbar select") ??
  document.querySelector<HTMLElement>(".empty-quarantine button");

/** What a confirmation dialog asks: deleting one entry from its row, or a batch action. */
export type EntryAsk = QuarantineBatch | "purge-one";

interface AskTexts {
  title(n: number, name: string): string;
  body(n: number, size: string): string;
  confirm: string;
  /** The confirm button's text while the work runs. */
  working: string;
}

const askTexts: Record<EntryAsk, AskTexts> = {
  "purge-one": {
    title: (_, name) => `永久删除\u201c${name}\u201d？`,
    body: (_, size) => `将释放 ${size}。删除后无法从岚舟恢复；个人文件请先确认内容和备份。`,
    confirm: "确认永久删除",
    working: "确认永久删除",
  },
  "purge-all": {
    title: () => "永久清空隔离区？",
    body: (n, size) => `将永久删除全部 ${formatCount(n)} 项，预计释放 ${size}。此操作无法撤销，个人文件也将无法恢复。`,
    confirm: "永久删除全部",
    working: "正在删除",
  },
  "purge-selected": {
    title: (n) => `永久删除所选的 ${formatCount(n)} 项？`,
    body: (n, size) => `将永久删除所选的 ${formatCount(n)} 项，预计释放 ${size}。此操作无法撤销，个人文件也将无法恢复。`,
    confirm: "永久删除所选",
    working: "正在删除",
  },
  "restore-selected": {
    title: (n) => `恢复所选的 ${formatCount(n)} 项？`,
    body: (n, size) => `将把所选的 ${formatCount(n)} 项（${size}）放回原来的位置。原位置已有同名项目的不会被覆盖，仍保留在隔离区。`,
    confirm: "恢复所选",
    working: "正在恢复",
  },
  "restore-all": {
    title: (n) => `恢复全部 ${formatCount(n)} 项？`,
    body: (n, size) => `将把隔离区中的全部 ${formatCount(n)} 项（${size}）放回原来的位置。原位置已有同名项目的不会被覆盖，仍保留在隔离区。`,
    confirm: "全部恢复",
    working: "正在恢复",
  },
};

/**
 * The confirmation of a restore or a permanent deletion. A batch dialog cannot be dismissed
 * while its work runs; the one entry's deletion can, the work going on.
 */
export function EntryDialog({ ask, entries, busy, ops }: { ask: EntryAsk; entries: readonly QuarantineEntry[]; busy: boolean; ops: ViewProps["ops"] }) {
  const texts = askTexts[ask];
  const single = ask === "purge-one";
  const purging = ask.startsWith("purge");
  const Icon = purging ? Trash2 : Undo2;
  const cancel = single ? ops.cancelPurgeEntry : ops.cancelBatch;
  const holdWhileBusy = !single;
  return (
    <ConfirmDialog
      icon={Icon}
      title={texts.title(entries.length, entries[0]?.name ?? "")}
      titleId={ask === "purge-all" ? "purge-all-title" : undefined}
      alert={purging && !single}
      returnFocus={focusList}
      onBackdrop={() => {
        if (!(busy && holdWhileBusy)) cancel();
      }}
      actions={
        <>
          <button type="button" className="secondary" disabled={busy && holdWhileBusy} onClick={cancel}>
            取消
          </button>
          <button
            type="button"
            className={purging ? "danger-button" : "primary"}
            disabled={busy || entries.length === 0}
            onClick={() => void (single ? ops.purgeEntry() : ops.runBatch())}
          >
            {busy ? <RefreshCw size={18} className="spin" aria-hidden="true" /> : <Icon size={18} aria-hidden="true" />}
            {busy ? texts.working : texts.confirm}
          </button>
        </>
      }
    >
      {texts.body(entries.length, formatBytes(sumSizes(entries)))}
    </ConfirmDialog>
  );
}
