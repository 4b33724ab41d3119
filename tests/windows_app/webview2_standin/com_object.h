#pragma once

#include <unknwn.h>
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "webview2_sdk.h"

namespace corvell::standin {

using Microsoft::WRL::ComPtr;

// A reference-counted COM object implementing one interface (and IUnknown). COM interfaces have
// no virtual destructor; an object deletes itself as what it is (Release).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class Interface>
class ComObject : public Interface {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (id == __uuidof(IUnknown) || id == __uuidof(Interface)) {
      *object = static_cast<Interface*>(this);
      this->AddRef();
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

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};
#pragma GCC diagnostic pop

// A new object of type T, owned by the returned pointer.
template <class T, class... Args>
[[nodiscard]] ComPtr<T> make_object(Args&&... args) {
  ComPtr<T> object;
  object.Attach(new T(std::forward<Args>(args)...));
  return object;
}

// The handlers registered for one event, each under its token, called in registration order.
template <class Handler>
class EventHandlers {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    token->value = next_++;
    entries_.emplace_back(token->value, handler);
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }
  template <class... Args>
  void raise(Args... args) {
    const auto copy = entries_;  // a handler may add or remove handlers
    for (const auto& entry : copy) entry.second->Invoke(args...);
  }

 private:
  std::int64_t next_ = 1;
  std::vector<std::pair<std::int64_t, ComPtr<Handler>>> entries_;
};

}  // namespace corvell::standin
