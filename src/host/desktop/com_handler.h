#pragma once

#include <unknwn.h>
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

namespace corvell::desktop {

// A COM object implementing one WebView2 handler interface (one Invoke method) with a C++
// callable. mingw-w64's WRL has ComPtr but not Callback<>, so the shell makes its handlers here.
template <class Interface, class Invoke = decltype(&Interface::Invoke)>
class ComHandler;

// COM interfaces have no virtual destructor; a handler deletes itself as what it is (Release).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class Interface, class Owner, class... Args>
class ComHandler<Interface, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> final
    : public Interface {
 public:
  using Function = std::move_only_function<HRESULT(Args...)>;

  explicit ComHandler(Function function) : function_(std::move(function)) {}
  ComHandler(const ComHandler&) = delete;
  ComHandler& operator=(const ComHandler&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (id == __uuidof(IUnknown) || id == __uuidof(Interface)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  ~ComHandler() = default;

  std::atomic<ULONG> references_{1};
  Function function_;
};
#pragma GCC diagnostic pop

// A new handler for `Interface` that calls `function` with Invoke's arguments.
template <class Interface, class Function>
[[nodiscard]] Microsoft::WRL::ComPtr<Interface> make_handler(Function&& function) {
  Microsoft::WRL::ComPtr<Interface> handler;
  handler.Attach(new ComHandler<Interface>(std::forward<Function>(function)));
  return handler;
}

}  // namespace corvell::desktop
