import { Bot, Check, FolderMinus, FolderOpen, RefreshCw, RotateCcw, ShieldCheck, SlidersHorizontal, X } from "lucide-react";
import { LoadNotice } from "../components/LoadNotice";
import type { InputHTMLAttributes } from "react";
import { platformNames } from "../platform";
import { retentionProblem } from "../operations";
import { DEFAULT_BASE_URL, DEFAULT_MODEL } from "../state";
import { PageHeader } from "./PageHeader";
import type { ViewProps } from "./types";

/** The page "settings": the optional model service and its API key. */
export function SettingsPage({ state, ops }: ViewProps) {
  const { settings, aiBusy } = state;
  const keyReady = settings.hasApiKey;
  const keyStore = platformNames(state.snapshot).keyStoreName;
  return (
    <div className="page settings-page">
      <PageHeader
        title="设置"
        description="配置清理偏好和可选的模型服务。"
        aside={
          <span className={keyReady ? "connection-badge ready" : "connection-badge"}>
            <i aria-hidden="true" />
            {keyReady ? "密钥已保存" : "尚未保存密钥"}
          </span>
        }
      />
      {/* The page checks its fields itself, in its own words, rather than with the browser's bubbles. */}
      <form
        className="settings-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          if (!aiBusy && !state.settingsSaving) void ops.saveSettings();
        }}
      >
        <LoadNotice load={state.loads.settings} what="已保存的设置" onRetry={() => ops.retry("settings")} />
        {state.loads.settings.status === "failed" && isUnreadableFile(state.loads.settings.error) && (
          <div className="settings-recovery" role="note">
            <p>
              设置文件已损坏，无法读取。扫描不受影响，但你添加的自定义扫描位置暂未列出。恢复默认设置会把原文件改名后保留在同一文件夹中，不会删除。
            </p>
            <button type="button" className="secondary" disabled={state.settingsSaving} onClick={() => void ops.resetSettings()}>
              <RotateCcw size={18} aria-hidden="true" />
              恢复默认设置
            </button>
          </div>
        )}
        {state.settingsKeptFile && (
          <p className="settings-kept" role="status">
            原设置文件已保留为：<span className="settings-kept-path">{state.settingsKeptFile}</span>
          </p>
        )}
        <div className="settings-section-heading">
          <SlidersHorizontal size={22} aria-hidden="true" />
          <div>
            <h2>清理偏好</h2>
            <p>隔离区保留天数和你添加的扫描位置。</p>
          </div>
        </div>
        <Field
          id="retention-days"
          label="隔离区保留天数"
          hint="1 到 365 天，随“保存设置”一起保存。隔离区中的项目不会被自动删除。"
          type="number"
          inputMode="numeric"
          min={1}
          max={365}
          step={1}
          value={Number.isNaN(settings.retentionDays) || settings.retentionDays === 0 ? "" : String(settings.retentionDays)}
          error={retentionProblem(settings.retentionDays)}
          onChange={(event) => ops.editSettings({ retentionDays: event.target.value === "" ? 0 : Number(event.target.value) })}
        />
        <div className="field">
          <h3 className="field-label" id="custom-paths-label">
            自定义扫描位置
          </h3>
          {settings.customPaths.length === 0 ? (
            <p className="field-hint">还没有添加自定义扫描位置；可在“清理”页面添加。</p>
          ) : (
            <ul className="custom-paths" aria-labelledby="custom-paths-label">
              {settings.customPaths.map((path) => (
                <li key={path}>
                  <FolderOpen size={17} aria-hidden="true" />
                  <span title={path}>{path}</span>
                  <button
                    type="button"
                    className="selection-actions"
                    aria-label={`移除 ${path}`}
                    onClick={() => void ops.removeCustomPath(path)}
                  >
                    <FolderMinus size={15} aria-hidden="true" />
                    移除
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
        <div className="settings-section-heading second">
          <Bot size={22} aria-hidden="true" />
          <div>
            <h2>模型服务</h2>
            <p>可用于复核扫描结果，不影响本地扫描和清理。</p>
          </div>
        </div>
        <Field
          id="llm-base-url"
          label="API 地址"
          hint="支持 OpenAI 兼容接口，程序会自动追加 /chat/completions。"
          type="text"
          value={settings.llmBaseUrl}
          placeholder={DEFAULT_BASE_URL}
          onChange={(event) => ops.editSettings({ llmBaseUrl: event.target.value })}
        />
        <Field
          id="llm-model"
          label="模型名称"
          type="text"
          value={settings.llmModel}
          placeholder={DEFAULT_MODEL}
          onChange={(event) => ops.editSettings({ llmModel: event.target.value })}
        />
        <Field
          id="llm-api-key"
          label="API 密钥"
          hint={`密钥仅保存在${spaced(keyStore)}中。`}
          type="password"
          autoComplete="off"
          value={state.apiKeyDraft}
          placeholder={keyReady ? `已保存在${spaced(keyStore)}；留空则不修改` : "sk-…（本地服务可留空）"}
          onChange={(event) => ops.setApiKeyDraft(event.target.value)}
        />
        {keyReady && (
          <label className="clear-key">
            <input
              type="checkbox"
              checked={state.clearKeyRequested}
              onChange={(event) => ops.setClearKeyRequested(event.target.checked)}
            />
            删除已保存的 API 密钥
          </label>
        )}
        <div className="settings-actions">
          <button type="submit" className="primary" disabled={aiBusy || state.settingsSaving}>
            {state.settingsSaving ? <RefreshCw size={18} className="spin" aria-hidden="true" /> : <Check size={18} aria-hidden="true" />}
            {state.settingsSaving ? "正在保存" : "保存设置"}
          </button>
          {state.settingsSaving && (
            <button type="button" className="secondary" disabled={state.settingsCancelling} onClick={ops.cancelSave}>
              <X size={18} aria-hidden="true" />
              {state.settingsCancelling ? "正在取消" : "取消"}
            </button>
          )}
          <button type="button" className="secondary" disabled={aiBusy} onClick={() => void ops.testConnection()}>
            <RefreshCw size={18} className={aiBusy ? "spin" : undefined} aria-hidden="true" />
            测试连接
          </button>
        </div>
        <p className="sr-only" role="status">
          {state.settingsCancelling
            ? "正在取消保存…"
            : state.settingsSaving
              ? "正在保存设置，系统可能正在请求解锁密钥环…"
              : ""}
        </p>
        <div className="privacy-note">
          <ShieldCheck size={21} aria-hidden="true" />
          <div>
            <strong>只发送必要的文件元数据</strong>
            <p>模型不会接收完整路径、文件内容、源码或凭据，也不能执行文件操作。</p>
          </div>
        </div>
      </form>
    </div>
  );
}

/** A failure that a reset mends: the file is there but cannot be read or understood. */
function isUnreadableFile(error: string): boolean {
  return error.startsWith("设置文件格式无效") || error.startsWith("无法读取设置");
}

/** A name set after Chinese text: a Latin-script name gets a space before it. */
function spaced(name: string): string {
  return /^[A-Za-z]/.test(name) ? ` ${name}` : name;
}

function Field({
  id,
  label,
  hint,
  error,
  ...input
}: { id: string; label: string; hint?: string; error?: string | null } & InputHTMLAttributes<HTMLInputElement>) {
  const described = [error ? `${id}-error` : "", hint ? `${id}-hint` : ""].filter(Boolean).join(" ");
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <input id={id} aria-describedby={described || undefined} aria-invalid={error ? true : undefined} {...input} />
      {error && (
        <p className="field-error" id={`${id}-error`} role="alert">
          {error}
        </p>
      )}
      {hint && (
        <p className="field-hint" id={`${id}-hint`}>
          {hint}
        </p>
      )}
    </div>
  );
}
