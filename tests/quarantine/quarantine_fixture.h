#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

#include "common/uuid.h"
#include "platform/file_system.h"
#include "quarantine/quarantine_store.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace corvell::testing {

// A private local application folder with its quarantine, and a place for originals.
class QuarantineFixture : public ::testing::Test {
 protected:
  void SetUp() override { env_.set_app_folder(AppFolder::local, dir_ / "data"); }

  std::filesystem::path quarantine() const {
    return dir_ / "data" / "com.corvell.desktop" / "quarantine";
  }
  std::filesystem::path home() const { return dir_ / "home"; }

  // An item as a move leaves it: content (a file with `bytes`) and its record. Returns the id.
  std::string add_item(const std::filesystem::path& original, const std::string& bytes,
                       const std::string& stamp = "2024-01-01T00:00:00+00:00") {
    std::array<std::byte, 16> random{};
    EXPECT_TRUE(platform::random_bytes(random));
    const auto id = uuid_v4_text(random);
    const auto item = quarantine() / id;
    write_text(item / "content", bytes);
    QuarantineEntry entry{
        id, original.filename().string(), original.string(), "temporary", bytes.size(), 1, stamp};
    EXPECT_TRUE(write_entry(item / "manifest.json", entry));
    return id;
  }

  TempDir dir_;
  ScopedEnv env_;
  TestHost host_;
};

}  // namespace corvell::testing
