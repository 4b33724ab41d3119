/*
 * Builds a private folder tree on disk for each test and runs the scan engine on it within the
 * test process. Before a test body starts, TEMP points at user-temp under the fixture's root, so
 * the rules for temporary items act on the test's own entries. A test then fills the tree, calls
 * scan() and compares paths_of() the report, which keeps the report's order.
 */
#pragma once

// The scan engine's test fixture: a home, a quarantine and a temporary folder of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "system/fixtures.h"
#include "system/scan_engine.h"

namespace corvell {

inline std::vector<std::string> paths_of(const ScanReport& report) {
  std::vector<std::string> paths;
  for (const auto& artifact : report.artifacts) paths.push_back(artifact.path);
  return paths;
}

class ScanEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home_);
    env_.set("TEMP", (root_ / "user-temp").string());
    std::filesystem::create_directories(root_ / "user-temp");
  }

  ScanReport scan(const std::vector<std::filesystem::path>& roots) {
    std::vector<std::string> texts;
    for (const auto& root : roots) texts.push_back(root.string());
    return run_scan(texts, quarantine_, nullptr);
  }

  // A small project: package.json, .git, node_modules with three entries (13 bytes), src/main.js.
  void project(const std::filesystem::path& at) {
    testing::write_text(at / "package.json", "{}");
    testing::write_text(at / ".git" / "HEAD", "ref");
    testing::write_text(at / ".git" / "node_modules" / "x.js", "never visited");
    testing::write_text(at / "node_modules" / "a" / "index.js", "0123456789");
    testing::write_text(at / "node_modules" / "b.js", "abc");
    testing::write_text(at / "node_modules" / "package.json", "{}");  // nested: never entered
    testing::write_text(at / "src" / "main.js", "main");
  }

  testing::TempDir root_;
  // Members are initialized in declaration order, so root_ has to stay above home_ and
  // quarantine_. The canonical form resolves links in the temporary path, so expected paths match
  // reported ones as text.
  std::filesystem::path home_ = std::filesystem::canonical(root_.path()) / "home";
  std::filesystem::path quarantine_ = root_ / "data" / "quarantine";
  testing::ScopedEnv env_;
};

}  // namespace corvell
