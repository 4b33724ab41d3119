// Child processes on Windows: CreateProcessW with an explicit environment block and only the
// child's own standard handles inherited (pipes for run_child, files for StartedChild).

#include <windows.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/windows/wide_text.h"
#include "support/child_process.h"

namespace corvell::testing {

namespace {

using platform::utf8_from_wide;
using platform::wide_from_utf8;

class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~OwnedHandle() { reset(); }

  [[nodiscard]] HANDLE get() const { return handle_; }
  [[nodiscard]] HANDLE release() { return std::exchange(handle_, nullptr); }
  void reset() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + " (error " + std::to_string(::GetLastError()) + ")");
}

// Environment names compare without regard to case on Windows.
struct NameLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
  }
};

// The parent's environment with the changes applied, as a sorted block of "name=value" texts
// each ending in a zero, closed by one more zero.
std::wstring environment_block(
    const std::map<std::string, std::optional<std::string>>& env_changes) {
  std::map<std::wstring, std::wstring, NameLess> env;
  wchar_t* const strings = ::GetEnvironmentStringsW();
  if (strings == nullptr) fail("GetEnvironmentStringsW failed");
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    // Names beginning with "=" are the per-drive current folders: kept as they are.
    const auto eq = text.find(L'=', 1);
    if (eq != std::wstring_view::npos) {
      env[std::wstring(text.substr(0, eq))] = std::wstring(text.substr(eq + 1));
    }
  }
  ::FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : env_changes) {
    if (value) {
      env[wide_from_utf8(name)] = wide_from_utf8(*value);
    } else {
      env.erase(wide_from_utf8(name));
    }
  }
  std::wstring block;
  for (const auto& [name, value] : env) {
    block += name;
    block += L'=';
    block += value;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

// One argument quoted so that the child's CommandLineToArgvW gives it back unchanged.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');  // before the closing quote
  out += L'"';
  return out;
}

// A program named without a folder is the one beside the test program (the build puts them
// together).
std::wstring program_path(const std::string& program) {
  std::filesystem::path path(wide_from_utf8(program));
  if (path.has_parent_path()) return path.native();
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) fail("GetModuleFileNameW failed");
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  return (std::filesystem::path(self).parent_path() / path).native();
}

HANDLE inheritable(HANDLE handle) {
  if (!::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    fail("SetHandleInformation failed");
  }
  return handle;
}

OwnedHandle open_file(const std::string& path, bool for_writing) {
  HANDLE file = for_writing ? ::CreateFileW(wide_from_utf8(path).c_str(), GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                            : ::CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail("cannot open " + path);
  return OwnedHandle(file);
}

// Starts the program with the three handles as its standard input, output and error; only they
// are inherited, whatever else the test process holds open (sockets of a test server, say).
OwnedHandle start(const std::string& program, const std::vector<std::string>& args, HANDLE input,
                  HANDLE output, HANDLE error,
                  const std::map<std::string, std::optional<std::string>>& env_changes) {
  const std::wstring application = program_path(program);
  std::wstring command_line = quoted(application);
  for (const auto& argument : args) command_line += L" " + quoted(wide_from_utf8(argument));
  std::wstring environment = environment_block(env_changes);

  std::array<HANDLE, 3> handles{inheritable(input), inheritable(output), inheritable(error)};
  const auto count = static_cast<DWORD>(std::unique(handles.begin(), handles.end()) -
                                        handles.begin());  // the same file twice
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    fail("InitializeProcThreadAttributeList failed");
  }
  const bool listed =
      ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                  count * sizeof(HANDLE), nullptr, nullptr) != 0;

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION process{};
  const bool started =
      listed &&
      ::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                       environment.data(), nullptr, &startup.StartupInfo, &process);
  const DWORD code = ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  if (!started) {
    ::SetLastError(code);
    fail("cannot start " + program);
  }
  ::CloseHandle(process.hThread);
  return OwnedHandle(process.hProcess);
}

int reap(HANDLE process) {
  ::WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return -1;
  return static_cast<int>(code);
}

// A pipe whose one end goes to the child; the other stays with the test.
struct Pipe {
  OwnedHandle read;
  OwnedHandle write;
};

Pipe make_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 0)) fail("CreatePipe failed");
  return Pipe{OwnedHandle(read), OwnedHandle(write)};
}

std::string read_all(HANDLE pipe) {
  std::string text;
  std::array<char, 65536> buffer{};
  DWORD count = 0;
  while (::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) &&
         count > 0) {
    text.append(buffer.data(), count);
  }
  return text;
}

}  // namespace

ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input,
                      const std::map<std::string, std::optional<std::string>>& env_changes) {
  Pipe in = make_pipe();
  Pipe out = make_pipe();
  Pipe err = make_pipe();
  OwnedHandle process =
      start(program, args, in.read.get(), out.write.get(), err.write.get(), env_changes);
  // The child's ends are the child's now: the pipes end when the child does.
  in.read.reset();
  out.write.reset();
  err.write.reset();

  // The input is written while both outputs are read, so neither side waits on a full pipe.
  std::thread writer([&in, &input] {
    std::string_view rest = input;
    DWORD written = 0;
    while (!rest.empty() &&
           ::WriteFile(in.write.get(), rest.data(),
                       static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 20)), &written,
                       nullptr)) {
      rest.remove_prefix(written);
    }
    in.write.reset();  // the end of the child's input
  });
  ChildResult result;
  std::thread error_reader([&] { result.err = read_all(err.read.get()); });
  result.out = read_all(out.read.get());
  error_reader.join();
  writer.join();
  result.exit_code = reap(process.get());
  return result;
}

StartedChild::StartedChild(const std::string& program, const std::vector<std::string>& args,
                           const std::string& input_path, const std::string& output_path,
                           const std::map<std::string, std::optional<std::string>>& env_changes) {
  const OwnedHandle input = open_file(input_path, false);
  const OwnedHandle output = open_file(output_path, true);
  const OwnedHandle error = open_file("NUL", true);
  child_ = reinterpret_cast<std::intptr_t>(
      start(program, args, input.get(), output.get(), error.get(), env_changes).release());
}

StartedChild::~StartedChild() {
  kill_now();
}

void StartedChild::kill_now() {
  if (child_ == 0) return;
  const OwnedHandle process(reinterpret_cast<HANDLE>(std::exchange(child_, 0)));
  ::TerminateProcess(process.get(), 1);
  reap(process.get());
}

int StartedChild::wait() {
  if (child_ == 0) return -1;
  const OwnedHandle process(reinterpret_cast<HANDLE>(std::exchange(child_, 0)));
  return reap(process.get());
}

}  // namespace corvell::testing
