/*
 * Converts text between UTF-8 and UTF-16 and hands strings out through COM out-parameters. The
 * narrow overloads take what the app passes in; give_text sends text back, widening UTF-8 first
 * where needed.
 */
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>

namespace corvell::standin {

// UTF-8 <-> UTF-16 for the texts that cross between the shell (wide) and the driver (JSON).
[[nodiscard]] inline std::wstring widen(std::string_view text) {
  // The Windows call treats a zero length as an error, so empty text returns early.
  if (text.empty()) return {};
  // The first call only measures. The explicit size means no terminator is counted: the two UTF-8
  // bytes of "é" give a length of 1.
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

[[nodiscard]] inline std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  // For CP_UTF8 the last two arguments, the default character and its flag, must be null.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}

// A wstring_view cannot be built from a null pointer, so null becomes an empty string here.
[[nodiscard]] inline std::string narrow(LPCWSTR text) {
  return text == nullptr ? std::string() : narrow(std::wstring_view(text));
}

// Hands `text` to the caller as WebView2 does: a copy the caller frees with CoTaskMemFree.
inline HRESULT give_text(std::wstring_view text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // Room for the terminator is included: "ab" needs (2 + 1) * 2 = 6 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  // A view need not end in a terminator, so only its own characters are copied and the zero is
  // written separately.
  std::memcpy(*out, text.data(), text.size() * sizeof(wchar_t));
  (*out)[text.size()] = L'\0';
  return S_OK;
}

inline HRESULT give_text(std::string_view utf8, LPWSTR* out) {
  return give_text(widen(utf8), out);
}

}  // namespace corvell::standin
