#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <system_error>

#include "platform/linux/online_module.h"

namespace corvell::platform::online {
namespace {

namespace fs = std::filesystem;

// The folder of the running program, from the kernel's link (never from the environment).
std::expected<fs::path, std::string> program_folder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("/proc/self/exe: " + error.message());
  return program.parent_path();
}

// Where the module may lie: beside the program (a build tree), or in the library folder of the
// install tree the program belongs to.
std::array<fs::path, 2> module_places(const fs::path& folder) {
  return {folder / kModuleFileName,
          (folder / CORVELL_ONLINE_MODULE_FROM_BIN / kModuleFileName).lexically_normal()};
}

std::expected<const Services*, std::string> load() {
  const std::string failed = "无法加载联网与密钥模块：";
  const auto folder = program_folder();
  if (!folder) return std::unexpected(failed + folder.error());
  // The first place that holds the module; when none does, the install tree's is reported.
  const auto places = module_places(*folder);
  const fs::path* place = &places.back();
  for (const auto& candidate : places) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) {
      place = &candidate;
      break;
    }
  }
  const std::string where = place->string();
  // Loaded for the rest of the process: never closed, so nothing it handed out outlives it.
  void* module = ::dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = ::dlerror();
    // The loader's text names the file.
    return std::unexpected(failed + (why != nullptr ? why : where + ": unknown loader error"));
  }
  const auto entry = reinterpret_cast<EntryPoint>(::dlsym(module, kEntryPoint));
  if (entry == nullptr) {
    return std::unexpected(failed + where + ": " + kEntryPoint + " is missing");
  }
  const Services* table = entry();
  if (table == nullptr || table->version != kModuleVersion) {
    return std::unexpected(failed + where + ": the module belongs to another build");
  }
  return table;
}

}  // namespace

std::expected<const Services*, std::string> services() {
  static const std::expected<const Services*, std::string> loaded = load();
  return loaded;
}

}  // namespace corvell::platform::online
