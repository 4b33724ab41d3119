/*
 * Creates a uniquely named folder for a test and deletes it on destruction, with helpers to write
 * and read whole files in binary mode, so line ends stay as given.
 */
#include "support/temp_dir.h"

#include <array>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/file_system.h"

namespace corvell::testing {

TempDir::TempDir() {
  // A random name, created only if it is not there yet (as mkdtemp does).
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::array<std::byte, 6> random{};
    // Without random bytes a retry is pointless, so the loop ends and the constructor throws.
    if (!platform::random_bytes(random)) break;
    std::string name = "corvell-test-";
    for (const std::byte b : random)
      name += "0123456789abcdefghijklmnopqrstuv"[std::to_integer<int>(b) % 32];
    const auto candidate = std::filesystem::temp_directory_path() / name;
    if (platform::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // Tests may leave folders without write rights behind; give them back before removing.
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // Links are skipped because changing permissions follows them and would alter a folder outside
    // this tree. Rights are added before the iterator steps on, since that step enters the folder.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
  }
  // The walk does not yield the top folder itself.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

void write_text(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace corvell::testing
