// The WebView2 implementation of the shell: a Win32 window whose whole client area is one
// Microsoft Edge WebView2 view. The window and its view live here; the loader, the page's
// files, the bridge and the window's metrics have files of their own.

#include <wrl/client.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/app_identity.h"
#include "host/desktop/app_origin.h"
#include "host/desktop/bridge_script.h"
#include "host/desktop/com_handler.h"
#include "host/desktop/shell.h"
#include "host/desktop/webview2.h"
#include "host/desktop/webview2_bridge.h"
#include "host/desktop/webview2_channel.h"
#include "host/desktop/webview2_loader.h"
#include "host/desktop/webview2_resources.h"
#include "host/desktop/win32_running_marker.h"
#include "host/desktop/win32_text.h"
#include "host/desktop/win32_ui_thread.h"
#include "host/desktop/win32_window_metrics.h"
#include "host/desktop/window_config.h"
#include "platform/known_folders.h"

namespace corvell::desktop {
namespace {

using Microsoft::WRL::ComPtr;

constexpr wchar_t kWindowClass[] = L"com.corvell.desktop.main";
// The style is used both to create the window and to work out its outer size; the two must agree
// or the client area comes out wrong.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowExStyle = WS_EX_APPWINDOW;
constexpr int kIconResource = 1;

// The WebView2 user-data folder: under the user's local application folder, never beside the
// .exe (which may be read-only).
std::expected<std::wstring, std::string> user_data_folder() {
  auto local = platform::local_app_data_folder();
  if (!local) return std::unexpected("cannot find the local application folder: " + local.error());
  return (*local / to_wide(kAppIdentifier) / L"WebView2").native();
}

// Converts a client size in logical pixels to the outer window size. At 144 DPI, a scale of 1.5, a
// client area of 1240 x 800 means 1860 x 1200 physical pixels, with the frame added on top.
SIZE window_size(int width, int height, UINT dpi) {
  return outer_size(width, height, dpi, kWindowStyle, kWindowExStyle);
}

// Starts in stages: the constructor makes the helpers, create() does the steps that can fail, and
// run() loads the page, shows the window and pumps messages. window_procedure() finds the shell
// from the window and forwards to handle(). WM_DESTROY is where the view is released and the loop
// is told to end.
class WebView2Shell final : public Shell {
 public:
  WebView2Shell()
      : ui_(std::make_shared<UiThread>()),
        channel_(std::make_shared<WebView2Channel>(ui_)),
        bridge_(ui_, channel_) {}
  WebView2Shell(const WebView2Shell&) = delete;
  WebView2Shell& operator=(const WebView2Shell&) = delete;
  ~WebView2Shell() override {
    // DestroyWindow sends WM_DESTROY before it returns, so handle() releases the view while the
    // members still exist.
    if (window_ != nullptr) DestroyWindow(window_);
  }

  std::expected<void, std::string> create();

  [[nodiscard]] std::shared_ptr<EventSink> event_sink() const override { return channel_; }
  [[nodiscard]] std::expected<void, std::string> run(CommandHandler handler) override;

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  std::expected<void, std::string> create_window();
  std::expected<void, std::string> create_view(CreateEnvironmentFunction create_environment);
  HRESULT on_controller(ICoreWebView2Controller* controller);
  void configure_view();
  void fit_view();
  void fail(std::string reason);

  RunningMarker running_;  // held from the start, so that an installer finds the program
  // Declared before the channel and the bridge, whose initialisers use it.
  std::shared_ptr<UiThread> ui_;
  std::shared_ptr<WebView2Channel> channel_;
  WebView2Bridge bridge_;
  HWND window_ = nullptr;
  // Kept after start-up because responses to resource requests are created from it.
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  // Carries an error out of a callback: create_view() takes it during start-up, and run() returns
  // it after the loop.
  std::optional<std::string> failure_;
  // Ends the pumping in create_view(), whether creation succeeded or failed.
  bool creation_finished_ = false;
};

std::expected<void, std::string> WebView2Shell::create() {
  // Loading comes first, so a missing runtime is reported before a window exists.
  auto create_environment = load_webview2();
  if (!create_environment) return std::unexpected(create_environment.error());
  if (auto made = create_window(); !made) return made;
  if (auto made = create_view(*create_environment); !made) {
    // Clearing window_ first makes window_procedure() leave the teardown to Windows, so our
    // WM_DESTROY case does not run and no quit message from it stays in the thread's queue. If the
    // window was closed during creation, window_ is already null and the call simply fails.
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
  // Zero sizes with LR_DEFAULTSIZE select the system's large icon size. LR_SHARED leaves the
  // handle to the system, so it must not be destroyed here.
  type.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                             0, 0, LR_DEFAULTSIZE | LR_SHARED));
  type.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // A system colour is given to a window class as its index plus one.
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  type.lpszClassName = kWindowClass;
  if (RegisterClassExW(&type) == 0) {
    return std::unexpected("cannot register the window class: " +
                           describe_hresult(HRESULT_FROM_WIN32(GetLastError())));
  }
  const std::wstring title = to_wide(kProductName);
  // The last argument reaches WM_NCCREATE, where window_procedure() stores it. Size and position
  // are left to Windows for now, because the DPI is asked of an existing window; the real size is
  // set below. Without WS_VISIBLE the window stays hidden until run().
  window_ = CreateWindowExW(kWindowExStyle, kWindowClass, title.c_str(), kWindowStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                            nullptr, instance, this);
  if (window_ == nullptr) {
    return std::unexpected("cannot create the window: " +
                           describe_hresult(HRESULT_FROM_WIN32(GetLastError())));
  }
  // The helpers get the handle here, before the view is created and can send messages.
  ui_->attach(window_);
  bridge_.set_window(window_);
  apply_system_theme(window_);
  // 1240 x 800 logical pixels of client area at the monitor's scale, centred in its work area.
  centre_on_monitor(window_, window_size(kWindowWidth, kWindowHeight, GetDpiForWindow(window_)));
  return {};
}

std::expected<void, std::string> WebView2Shell::create_view(
    CreateEnvironmentFunction create_environment) {
  auto folder = user_data_folder();
  if (!folder) return std::unexpected(folder.error());

  // Creation completes through the window's message loop; pump it until the view is ready or
  // has failed, with the window still hidden.
  auto environment_done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        // Errors travel through failure_ and not the return value. The finished flag must be set
        // with them, or the loop below would go on waiting.
        if (FAILED(result) || environment == nullptr) {
          failure_ = "cannot start the WebView2 runtime: " + describe_hresult(result);
          creation_finished_ = true;
          return S_OK;
        }
        // The assignment adds a reference, so the environment outlives this callback.
        environment_ = environment;
        // This second step is asynchronous too. On success creation_finished_ stays false here,
        // and the inner handler sets it when the controller arrives.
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
        // A call that fails at once is recorded here, so the loop does not wait for a controller
        // that was never started.
        if (FAILED(created)) {
          failure_ = "cannot create the WebView2 view: " + describe_hresult(created);
          creation_finished_ = true;
        }
        return S_OK;
      });
  // The null folder selects the installed runtime, and the null options keep its defaults.
  const HRESULT started =
      create_environment(nullptr, folder->c_str(), nullptr, environment_done.Get());
  if (FAILED(started)) {
    return std::unexpected("cannot start the WebView2 runtime: " + describe_hresult(started));
  }
  MSG message;
  // The flag is tested before GetMessageW, which would otherwise block for one more message after
  // the view is ready. GetMessageW returns 0 for the quit message and -1 for an error; both end
  // the loop.
  while (!creation_finished_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Reached when WM_DESTROY posted the quit message during creation.
  if (!creation_finished_)
    return std::unexpected(std::string("the window closed before the view was ready"));
  if (failure_) return std::unexpected(*std::exchange(failure_, std::nullopt));
  return {};
}

// Runs inside the completion callback, before run() navigates, so the script, the filter and the
// event handlers are registered ahead of the first page.
HRESULT WebView2Shell::on_controller(ICoreWebView2Controller* controller) {
  controller_ = controller;
  HRESULT result = controller_->get_CoreWebView2(&view_);
  if (FAILED(result)) return result;
  channel_->set_view(view_.Get());
  configure_view();
  // Sizes that arrived before the controller existed were skipped, so the view is fitted once by
  // hand.
  fit_view();
  return S_OK;
}

void WebView2Shell::configure_view() {
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view_->get_Settings(&settings))) {
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    // The bridge depends on these two: its script must run in the page, and its requests arrive as
    // web messages.
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_IsScriptEnabled(TRUE);
  }

  const std::wstring script = to_wide(bridge_script(kWebView2Transport));
  // Applies to documents created afterwards and runs ahead of their own scripts, so it must be
  // added before Navigate.
  view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), nullptr);

  // WebResourceRequested is raised just for addresses that match a filter. The pattern covers the
  // paths under the app's origin.
  const std::wstring filter = to_wide(std::string(kAppOrigin) + "/*");
  view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  // The registrations below reuse one token and overwrite it, because no handler is removed
  // individually.
  EventRegistrationToken token{};
  view_->add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return answer_web_resource(environment_.Get(), args);
          })
          .Get(),
      &token);
  view_->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            return bridge_.on_message(args);
          })
          .Get(),
      &token);
  // The window shows the app's own page only: other navigations and new windows are refused.
  view_->add_NavigationStarting(
      make_handler<ICoreWebView2NavigationStartingEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            wchar_t* uri = nullptr;
            if (SUCCEEDED(args->get_Uri(&uri)) && uri != nullptr) {
              if (!is_app_address(to_utf8(uri))) args->put_Cancel(TRUE);
              CoTaskMemFree(uri);
            } else {
              // An address that cannot be read is refused like a foreign one.
              args->put_Cancel(TRUE);
            }
            return S_OK;
          })
          .Get(),
      &token);
  view_->add_NewWindowRequested(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            // Marking the request handled without supplying a window means that nothing opens.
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
            // The end of the browser or the render process closes the window. Other kinds, such as
            // an unresponsive renderer, leave it open.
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

// Makes the view fill the client area. Both calls work in the window's client coordinates, so the
// rectangle is passed on unchanged.
void WebView2Shell::fit_view() {
  if (!controller_) return;
  RECT client{};
  GetClientRect(window_, &client);
  controller_->put_Bounds(client);
}

void WebView2Shell::fail(std::string reason) {
  // The first reason is kept: if a second process failure is reported before the window closes,
  // run() still returns the first.
  if (!failure_) failure_ = std::move(reason);
  // Closed from the window's loop, not inside the view's own event.
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
}

// Needs a successful create(), since the view and the controller are used without a check. The
// handler is set before navigation so that the page's first command finds it. Returns once the
// window is destroyed, with the recorded failure if there is one.
std::expected<void, std::string> WebView2Shell::run(CommandHandler handler) {
  bridge_.set_handler(std::move(handler));
  const std::wstring start = to_wide(kStartPage);
  if (const HRESULT navigated = view_->Navigate(start.c_str()); FAILED(navigated)) {
    return std::unexpected("cannot load the page: " + describe_hresult(navigated));
  }
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  // Moves keyboard focus from the frame window into the page.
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
  // WM_NCCREATE carries the pointer given to CreateWindowExW. It is stored with the window so that
  // later messages can find their shell.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* shell = reinterpret_cast<WebView2Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages go to the default procedure while no shell is stored, while CreateWindowExW has not
  // yet returned and window_ is still null, and after WM_DESTROY has cleared it.
  if (shell == nullptr || shell->window_ != window) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return shell->handle(message, wparam, lparam);
}

LRESULT WebView2Shell::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case UiThread::kRunTasksMessage:
      // Work queued from other threads runs here, on the window's thread.
      ui_->run_pending();
      return 0;
    case WM_GETMINMAXINFO: {
      // Worked out anew on each request, so the limit follows the DPI of the monitor the window is
      // on.
      const SIZE minimum = window_size(kWindowMinWidth, kWindowMinHeight, GetDpiForWindow(window_));
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = {minimum.cx, minimum.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // Windows suggests a rectangle scaled for the new DPI. Applying it changes the size, and the
      // resulting WM_SIZE refits the view.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (controller_) {
        // A minimised window hides the view, which lets the runtime save work. Restoring sends
        // WM_SIZE again, which shows and refits it.
        controller_->put_IsVisible(wparam == SIZE_MINIMIZED ? FALSE : TRUE);
        fit_view();
      }
      return 0;
    case WM_MOVE:
      // The view cannot see its parent move; it needs this to place its popups and dialogs
      // correctly.
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      return 0;
    case WM_SETFOCUS:
      // When the frame window gets focus, it is passed on to the page.
      if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_SETTINGCHANGE:
      // The text names the setting that changed and may be absent. This name is sent when the user
      // switches between light and dark. The message still goes on to the default procedure.
      if (lparam != 0 &&
          std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"ImmersiveColorSet") {
        apply_system_theme(window_);
      }
      break;
    // Both the user's close and the one posted by fail() arrive here.
    case WM_CLOSE:
      DestroyWindow(window_);
      return 0;
    // The order matters: the task queue is detached first, the channel drops its unowned view
    // pointer before the view is released, and the controller is closed before its last reference
    // goes. Clearing window_ sends later messages to the default procedure. The quit message ends
    // whichever loop is running, in run() or create_view().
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
  // Cases that clear window_ return before this line, so it is still the window that received the
  // message.
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace

std::expected<std::unique_ptr<Shell>, std::string> create_shell(const ShellOptions&) {
  // The view, the folder dialog and the shell's COM objects need a single-threaded apartment.
  if (const HRESULT result =
          CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      FAILED(result)) {
    // A thread already initialised as a single-threaded apartment returns S_FALSE, which counts as
    // success. One already set up as multithreaded fails and ends here.
    return std::unexpected("cannot initialise COM: " + describe_hresult(result));
  }
  auto shell = std::make_unique<WebView2Shell>();
  // On failure the shell is destroyed on return, together with what it had already created.
  if (auto created = shell->create(); !created) return std::unexpected(created.error());
  return std::unique_ptr<Shell>(std::move(shell));
}

}  // namespace corvell::desktop
