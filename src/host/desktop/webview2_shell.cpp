// The WebView2 implementation of the shell: a Win32 window whose whole client area is one
// Microsoft Edge WebView2 view.

#include <dwmapi.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/app_identity.h"
#include "host/desktop/asset_server.h"
#include "host/desktop/bridge_dispatch.h"
#include "host/desktop/bridge_script.h"
#include "host/desktop/com_handler.h"
#include "host/desktop/content_security_policy.h"
#include "host/desktop/embedded_assets.h"
#include "host/desktop/shell.h"
#include "host/desktop/webview2.h"
#include "host/desktop/webview2_channel.h"
#include "host/desktop/win32_folder_picker.h"
#include "host/desktop/win32_text.h"
#include "host/desktop/win32_ui_thread.h"
#include "host/desktop/window_config.h"

namespace corvell::desktop {
namespace {

using Microsoft::WRL::ComPtr;

constexpr wchar_t kWindowClass[] = L"com.corvell.desktop.main";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowExStyle = WS_EX_APPWINDOW;
constexpr int kIconResource = 1;
// DWMWA_USE_IMMERSIVE_DARK_MODE (Windows 10 20H1 and later); not in mingw-w64's dwmapi.h.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

using CreateEnvironmentFunction =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using BrowserVersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// The loader ships beside the .exe and is loaded from there only (never from the search path).
struct WebView2Loader {
  CreateEnvironmentFunction create_environment = nullptr;
  BrowserVersionFunction browser_version = nullptr;
};

std::filesystem::path executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

template <class Function>
Function find_function(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::expected<WebView2Loader, std::string> load_webview2() {
  const auto dll = executable_folder() / L"WebView2Loader.dll";
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    return std::unexpected("cannot load " + to_utf8(dll.native()) + ": " +
                           describe_hresult(HRESULT_FROM_WIN32(GetLastError())));
  }
  WebView2Loader loader{
      find_function<CreateEnvironmentFunction>(module, "CreateCoreWebView2EnvironmentWithOptions"),
      find_function<BrowserVersionFunction>(module,
                                            "GetAvailableCoreWebView2BrowserVersionString")};
  if (loader.create_environment == nullptr || loader.browser_version == nullptr) {
    return std::unexpected("WebView2Loader.dll lacks the functions this app needs");
  }
  // No installed runtime answers an error (or no version): say so plainly.
  LPWSTR version = nullptr;
  const HRESULT found = loader.browser_version(nullptr, &version);
  if (version != nullptr) CoTaskMemFree(version);
  if (FAILED(found) || version == nullptr) {
    return std::unexpected(
        "the Microsoft Edge WebView2 runtime is not installed: " +
        describe_hresult(FAILED(found) ? found : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
  }
  return loader;
}

// The WebView2 user-data folder: under the user's local application folder, never beside the
// .exe (which may be read-only).
std::expected<std::wstring, std::string> user_data_folder() {
  wchar_t* local = nullptr;
  const HRESULT result =
      SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local);
  if (FAILED(result)) {
    if (local != nullptr) CoTaskMemFree(local);
    return std::unexpected("cannot find the local application folder: " + describe_hresult(result));
  }
  std::filesystem::path folder(local);
  CoTaskMemFree(local);
  folder /= to_wide(kAppIdentifier);
  folder /= L"WebView2";
  return folder.native();
}

bool system_uses_dark_theme() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  const LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return status == ERROR_SUCCESS && light == 0;
}

// The outer size of a window whose client area is `width` x `height` logical pixels at `dpi`.
SIZE outer_size(int width, int height, UINT dpi) {
  RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
            MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  AdjustWindowRectExForDpi(&rect, kWindowStyle, FALSE, kWindowExStyle, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// The path of a request under the app's origin ("/index.html"), or nullopt for another origin.
std::optional<std::string> own_path(std::string_view uri) {
  const std::string_view origin = kAppOrigin;
  if (!uri.starts_with(origin)) return std::nullopt;
  uri.remove_prefix(origin.size());
  if (!uri.empty() && uri.front() != '/' && uri.front() != '?' && uri.front() != '#') {
    return std::nullopt;  // e.g. https://corvell.localhost.example.com
  }
  const auto end = uri.find_first_of("?#");
  std::string path(uri.substr(0, end));
  if (path.empty()) path = "/";
  return path;
}

class WebView2Shell final : public Shell {
 public:
  WebView2Shell()
      : ui_(std::make_shared<UiThread>()), channel_(std::make_shared<WebView2Channel>(ui_)) {}
  WebView2Shell(const WebView2Shell&) = delete;
  WebView2Shell& operator=(const WebView2Shell&) = delete;
  ~WebView2Shell() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }

  std::expected<void, std::string> create();

  [[nodiscard]] std::shared_ptr<EventSink> event_sink() const override { return channel_; }
  [[nodiscard]] std::expected<void, std::string> run(CommandHandler handler) override;

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  std::expected<void, std::string> create_window();
  std::expected<void, std::string> create_view(const WebView2Loader& loader);
  HRESULT on_controller(ICoreWebView2Controller* controller);
  void configure_view();
  HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  void apply_theme();
  void fit_view();
  void fail(std::string reason);

  std::shared_ptr<UiThread> ui_;
  std::shared_ptr<WebView2Channel> channel_;
  HWND window_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  CommandHandler handler_;
  std::optional<std::string> failure_;
  bool creation_finished_ = false;
};

std::expected<void, std::string> WebView2Shell::create() {
  auto loader = load_webview2();
  if (!loader) return std::unexpected(loader.error());
  if (auto made = create_window(); !made) return made;
  if (auto made = create_view(*loader); !made) {
    DestroyWindow(std::exchange(window_, nullptr));
    return made;
  }
  return {};
}

std::expected<void, std::string> WebView2Shell::create_window() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof(type);
  type.style = CS_HREDRAW | CS_VREDRAW;
  type.lpfnWndProc = &WebView2Shell::window_procedure;
  type.hInstance = instance;
  type.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                             0, 0, LR_DEFAULTSIZE | LR_SHARED));
  type.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  type.lpszClassName = kWindowClass;
  if (RegisterClassExW(&type) == 0) {
    return std::unexpected("cannot register the window class: " +
                           describe_hresult(HRESULT_FROM_WIN32(GetLastError())));
  }
  const std::wstring title = to_wide(kProductName);
  window_ = CreateWindowExW(kWindowExStyle, kWindowClass, title.c_str(), kWindowStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                            nullptr, instance, this);
  if (window_ == nullptr) {
    return std::unexpected("cannot create the window: " +
                           describe_hresult(HRESULT_FROM_WIN32(GetLastError())));
  }
  ui_->attach(window_);
  apply_theme();

  // 1240 x 800 logical pixels of client area at the monitor's scale, centred in its work area.
  const UINT dpi = GetDpiForWindow(window_);
  const SIZE size = outer_size(kWindowWidth, kWindowHeight, dpi);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  const int width = std::min<int>(size.cx, area.right - area.left);
  const int height = std::min<int>(size.cy, area.bottom - area.top);
  SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  return {};
}

std::expected<void, std::string> WebView2Shell::create_view(const WebView2Loader& loader) {
  auto folder = user_data_folder();
  if (!folder) return std::unexpected(folder.error());

  // Creation completes through the window's message loop; pump it until the view is ready or
  // has failed, with the window still hidden.
  auto environment_done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        if (FAILED(result) || environment == nullptr) {
          failure_ = "cannot start the WebView2 runtime: " + describe_hresult(result);
          creation_finished_ = true;
          return S_OK;
        }
        environment_ = environment;
        const HRESULT created = environment_->CreateCoreWebView2Controller(
            window_,
            make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                [this](HRESULT done, ICoreWebView2Controller* controller) -> HRESULT {
                  if (FAILED(done) || controller == nullptr) {
                    failure_ = "cannot create the WebView2 view: " + describe_hresult(done);
                    creation_finished_ = true;
                    return S_OK;
                  }
                  const HRESULT configured = on_controller(controller);
                  if (FAILED(configured)) {
                    failure_ = "cannot set up the WebView2 view: " + describe_hresult(configured);
                  }
                  creation_finished_ = true;
                  return S_OK;
                })
                .Get());
        if (FAILED(created)) {
          failure_ = "cannot create the WebView2 view: " + describe_hresult(created);
          creation_finished_ = true;
        }
        return S_OK;
      });
  const HRESULT started =
      loader.create_environment(nullptr, folder->c_str(), nullptr, environment_done.Get());
  if (FAILED(started)) {
    return std::unexpected("cannot start the WebView2 runtime: " + describe_hresult(started));
  }
  MSG message;
  while (!creation_finished_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (!creation_finished_)
    return std::unexpected(std::string("the window closed before the view was ready"));
  if (failure_) return std::unexpected(*std::exchange(failure_, std::nullopt));
  return {};
}

HRESULT WebView2Shell::on_controller(ICoreWebView2Controller* controller) {
  controller_ = controller;
  HRESULT result = controller_->get_CoreWebView2(&view_);
  if (FAILED(result)) return result;
  channel_->set_view(view_.Get());
  configure_view();
  fit_view();
  return S_OK;
}

void WebView2Shell::configure_view() {
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view_->get_Settings(&settings))) {
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_IsScriptEnabled(TRUE);
  }

  const std::wstring script = to_wide(bridge_script(kWebView2Transport));
  view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), nullptr);

  const std::wstring filter = to_wide(std::string(kAppOrigin) + "/*");
  view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  EventRegistrationToken token{};
  view_->add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return on_resource_requested(args);
          })
          .Get(),
      &token);
  view_->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            return on_web_message(args);
          })
          .Get(),
      &token);
  // The window shows the app's own page only: other navigations and new windows are refused.
  view_->add_NavigationStarting(
      make_handler<ICoreWebView2NavigationStartingEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            wchar_t* uri = nullptr;
            if (SUCCEEDED(args->get_Uri(&uri)) && uri != nullptr) {
              if (!own_path(to_utf8(uri))) args->put_Cancel(TRUE);
              CoTaskMemFree(uri);
            }
            return S_OK;
          })
          .Get(),
      &token);
  view_->add_NewWindowRequested(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            args->put_Handled(TRUE);
            return S_OK;
          })
          .Get(),
      &token);
  view_->add_ProcessFailed(
      make_handler<ICoreWebView2ProcessFailedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            args->get_ProcessFailedKind(&kind);
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
              fail("the WebView2 browser process ended");
            } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
              fail("the web view's process ended");
            }
            return S_OK;
          })
          .Get(),
      &token);
}

HRESULT WebView2Shell::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(&request))) return S_OK;
  wchar_t* raw_uri = nullptr;
  if (FAILED(request->get_Uri(&raw_uri)) || raw_uri == nullptr) return S_OK;
  const std::string uri = to_utf8(raw_uri);
  CoTaskMemFree(raw_uri);
  const auto path = own_path(uri);
  if (!path) return S_OK;  // not ours: left to the view, whose navigation rules refuse it

  const AssetResponse answer = serve_asset(embedded_assets(), *path);
  ComPtr<IStream> body;
  body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                static_cast<UINT>(answer.body.size())));
  const std::wstring headers =
      to_wide("Content-Type: " + std::string(answer.content_type) +
              "\r\nContent-Security-Policy: " + std::string(kContentSecurityPolicy) +
              "\r\nCache-Control: no-store");
  const wchar_t* reason = answer.status == 200   ? L"OK"
                          : answer.status == 404 ? L"Not Found"
                                                 : L"Internal Server Error";
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.Get(), answer.status, reason,
                                                        headers.c_str(), &response))) {
    args->put_Response(response.Get());
  }
  return S_OK;
}

HRESULT WebView2Shell::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  wchar_t* raw_source = nullptr;
  if (FAILED(args->get_Source(&raw_source)) || raw_source == nullptr) return S_OK;
  const bool own_page = own_path(to_utf8(raw_source)).has_value();
  CoTaskMemFree(raw_source);
  // Only the app's own page is answered; anything else gets no answer at all.
  if (!own_page) return S_OK;

  wchar_t* raw_json = nullptr;
  if (FAILED(args->get_WebMessageAsJson(&raw_json)) || raw_json == nullptr) return S_OK;
  const auto envelope = json::parse_strict(to_utf8(raw_json));
  CoTaskMemFree(raw_json);
  if (!envelope || !envelope->is_object() || !envelope->contains("id")) return S_OK;
  WebView2Reply reply(channel_, (*envelope)["id"]);
  const auto message = envelope->find("message");
  if (message == envelope->end() || !message->is_string()) {
    reply.reject("bridge message is not a JSON object");
    return S_OK;
  }
  dispatch_bridge_message(
      message->get<std::string>(), std::move(reply), handler_,
      [this](const std::string& title, auto done) {
        // Opened from the window's loop, not inside the view's event.
        ui_->post(
            [this, title, done = std::move(done)]() mutable { done(pick_folder(window_, title)); });
      },
      [ui = ui_](auto task) { ui->post(std::move(task)); });
  return S_OK;
}

void WebView2Shell::apply_theme() {
  const BOOL dark = system_uses_dark_theme() ? TRUE : FALSE;
  DwmSetWindowAttribute(window_, kDwmUseImmersiveDarkMode, &dark, sizeof(dark));
}

void WebView2Shell::fit_view() {
  if (!controller_) return;
  RECT client{};
  GetClientRect(window_, &client);
  controller_->put_Bounds(client);
}

void WebView2Shell::fail(std::string reason) {
  if (!failure_) failure_ = std::move(reason);
  // Closed from the window's loop, not inside the view's own event.
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
}

std::expected<void, std::string> WebView2Shell::run(CommandHandler handler) {
  handler_ = std::move(handler);
  const std::wstring start = to_wide(kStartPage);
  if (const HRESULT navigated = view_->Navigate(start.c_str()); FAILED(navigated)) {
    return std::unexpected("cannot load the page: " + describe_hresult(navigated));
  }
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (failure_) return std::unexpected(*failure_);
  return {};
}

LRESULT CALLBACK WebView2Shell::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* shell = reinterpret_cast<WebView2Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (shell == nullptr || shell->window_ != window) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return shell->handle(message, wparam, lparam);
}

LRESULT WebView2Shell::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case UiThread::kRunTasksMessage:
      ui_->run_pending();
      return 0;
    case WM_GETMINMAXINFO: {
      const SIZE minimum = outer_size(kWindowMinWidth, kWindowMinHeight, GetDpiForWindow(window_));
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = {minimum.cx, minimum.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (controller_) {
        controller_->put_IsVisible(wparam == SIZE_MINIMIZED ? FALSE : TRUE);
        fit_view();
      }
      return 0;
    case WM_MOVE:
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      return 0;
    case WM_SETFOCUS:
      if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_SETTINGCHANGE:
      if (lparam != 0 &&
          std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"ImmersiveColorSet") {
        apply_theme();
      }
      break;
    case WM_CLOSE:
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      // Closing the window ends the loop; work still running is abandoned with the process.
      ui_->detach();
      channel_->set_view(nullptr);
      if (controller_) controller_->Close();
      view_.Reset();
      controller_.Reset();
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace

std::expected<std::unique_ptr<Shell>, std::string> create_shell(const ShellOptions&) {
  // The view, the folder dialog and the shell's COM objects need a single-threaded apartment.
  if (const HRESULT result =
          CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      FAILED(result)) {
    return std::unexpected("cannot initialise COM: " + describe_hresult(result));
  }
  auto shell = std::make_unique<WebView2Shell>();
  if (auto created = shell->create(); !created) return std::unexpected(created.error());
  return std::unique_ptr<Shell>(std::move(shell));
}

}  // namespace corvell::desktop
