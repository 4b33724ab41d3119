#pragma once

#include <filesystem>
#include <string>

namespace corvell::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& child) const {
    return path_ / child;
  }

 private:
  std::filesystem::path path_;
};

// Writes a file, creating missing parent folders.
void write_text(const std::filesystem::path& path, const std::string& content);

// Reads a whole file (empty when it cannot be read).
std::string read_text(const std::filesystem::path& path);

}  // namespace corvell::testing
