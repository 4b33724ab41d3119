/*
 * Checks the file system layer against the real file system: most tests build a small tree in a
 * temporary folder, call one platform function, and look at the outcome with std::filesystem or
 * plain reads, so that the function is not its own witness. Failures come back as values, so a
 * test asserts success or failure before it reads the value or the errno code. Link handling runs
 * through the whole set: a link may be followed for information, but removing, renaming and
 * walking must treat it as an entry of its own.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "platform/directory_reader.h"
#include "platform/path_text.h"
#include "support/temp_dir.h"

namespace corvell::platform {
namespace {

using corvell::testing::read_text;
using corvell::testing::TempDir;
using corvell::testing::write_text;
namespace fs = std::filesystem;

TEST(OsErrorText, IsTheSystemMessageWithTheCode) {
  // The message is the C library's wording for the code, with the number added; ENOENT is 2 on
  // Linux.
  EXPECT_EQ(os_error_from_code(ENOENT).text(), "No such file or directory (os error 2)");
  auto missing = platform::metadata("/nonexistent/corvell/path");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(Metadata, FollowsLinksOnlyWhenAsked) {
  TempDir dir;
  write_text(dir / "file.txt", "12345");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "file.txt", dir / "file-link");
  fs::create_directory_symlink(dir / "folder", dir / "folder-link");
  fs::create_symlink(dir / "gone", dir / "dangling");

  auto file = platform::metadata(dir / "file.txt");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->is_file());
  EXPECT_EQ(file->size, 5U);
  EXPECT_TRUE(file->modified.has_value());

  // The same path gives two answers: metadata describes what the link leads to, link_metadata the
  // link itself.
  EXPECT_TRUE(platform::metadata(dir / "file-link")->is_file());
  EXPECT_TRUE(platform::link_metadata(dir / "file-link")->is_link());
  EXPECT_TRUE(platform::metadata(dir / "folder-link")->is_directory());
  EXPECT_TRUE(platform::link_metadata(dir / "folder-link")->is_link());
  // Following a link whose target does not exist fails, yet the link can still be examined.
  EXPECT_FALSE(platform::metadata(dir / "dangling"));
  EXPECT_TRUE(platform::link_metadata(dir / "dangling")->is_link());
}

TEST(CanonicalPath, ResolvesLinksAndDots) {
  TempDir dir;
  fs::create_directories(dir / "a" / "b");
  fs::create_directory_symlink(dir / "a" / "b", dir / "link");
  // Resolved step by step, "link" leads to a/b, ".." to a, and "b" back to a/b. Cancelling
  // "link/.." as text would give dir/b, which does not exist, so links must be resolved before the
  // dots.
  auto resolved = platform::canonical_path(dir / "link" / ".." / "b" / ".");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved, fs::canonical(dir / "a" / "b"));
  EXPECT_FALSE(platform::canonical_path(dir / "missing"));
}

TEST(CreateDirectory, SingleFolderFailsWhenItExistsOrParentIsMissing) {
  TempDir dir;
  EXPECT_TRUE(platform::create_directory(dir / "one"));
  auto again = platform::create_directory(dir / "one");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, EEXIST);
  EXPECT_FALSE(platform::create_directory(dir / "missing" / "child"));
  EXPECT_TRUE(platform::create_directories(dir / "x" / "y" / "z"));
  // The second call finds the whole chain in place and still succeeds, unlike create_directory
  // above.
  EXPECT_TRUE(platform::create_directories(dir / "x" / "y" / "z"));
  EXPECT_TRUE(fs::is_directory(dir / "x" / "y" / "z"));
}

TEST(RenameNoReplace, NeverReplacesWhatIsAtTheDestination) {
  TempDir dir;
  write_text(dir / "source", "new");
  write_text(dir / "existing", "old");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::create_directory(dir / "empty-folder");

  // A plain rename would overwrite the file and the dangling link, and an existence check that
  // follows links would take "dangling" for a free name. For the folder a plain rename fails with
  // EISDIR, so EEXIST shows that all three are refused for the same reason.
  for (const char* destination : {"existing", "dangling", "empty-folder"}) {
    auto renamed = platform::rename_no_replace(dir / "source", dir / destination);
    ASSERT_FALSE(renamed) << destination;
    EXPECT_EQ(renamed.error().code, EEXIST) << destination;
  }
  // A refused rename must leave both sides as they were, and must not create a file through the
  // dangling link.
  EXPECT_EQ(read_text(dir / "source"), "new");
  EXPECT_EQ(read_text(dir / "existing"), "old");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  ASSERT_TRUE(platform::rename_no_replace(dir / "source", dir / "moved"));
  EXPECT_EQ(read_text(dir / "moved"), "new");
  EXPECT_FALSE(fs::exists(dir / "source"));
}

TEST(ReadWriteFile, WritesInOneGoAndReadsBack) {
  TempDir dir;
  // The length is given because the constructor would otherwise stop at the NUL and keep only "a".
  const std::string bytes("a\0b\xFF", 4);
  ASSERT_TRUE(platform::write_file(dir / "f", bytes));
  EXPECT_EQ(platform::read_file(dir / "f", 100), bytes);
  // Writing one byte over four shows that the old content is cut off; without that, three old
  // bytes would follow the "x".
  ASSERT_TRUE(platform::write_file(dir / "f", "x"));
  EXPECT_EQ(platform::read_file(dir / "f", 100), "x");
  EXPECT_EQ(platform::read_file(dir / "missing", 100).error().system.code, ENOENT);
  EXPECT_FALSE(platform::write_file(dir / "missing" / "f", "x"));
}

TEST(RemoveTree, RemovesLinksAsLinksAndNeverTouchesTheirTargets) {
  TempDir dir;
  write_text(dir / "outside" / "keep.txt", "precious");
  write_text(dir / "item" / "content" / "node_modules" / "a" / "index.js", "x");
  // If the removal entered this link as a folder, it would delete keep.txt outside the item.
  fs::create_directory_symlink(dir / "outside",
                               dir / "item" / "content" / "node_modules" / "linked");
  fs::create_symlink(dir / "outside" / "keep.txt", dir / "item" / "content" / "file-link");

  ASSERT_TRUE(platform::remove_tree(dir / "item"));
  // symlink_status does not follow links, so even a dangling link left at this path would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "item")));
  EXPECT_EQ(read_text(dir / "outside" / "keep.txt"), "precious");
}

TEST(RemoveTree, RemovesReadOnlyFilesAndFolders) {
  TempDir dir;
  // The modes are set from the inside out, since an ordinary user can no longer reach the inner
  // paths once "locked" has mode 0. The removal has to open up folders on its way: listing one
  // needs read permission, and deleting its entries needs write and search permission.
  write_text(dir / "item" / "locked" / "inner" / "file.txt", "x");
  ::chmod((dir / "item" / "locked" / "inner" / "file.txt").c_str(), 0400);
  ::chmod((dir / "item" / "locked" / "inner").c_str(), 0500);
  ::chmod((dir / "item" / "locked").c_str(), 0);
  ASSERT_TRUE(platform::remove_tree(dir / "item"));
  EXPECT_FALSE(fs::exists(dir / "item"));
}

TEST(RemoveTree, RemovesAPlainFileOrALinkAndReportsAMissingPath) {
  TempDir dir;
  write_text(dir / "target", "x");
  fs::create_symlink(dir / "target", dir / "link");
  ASSERT_TRUE(platform::remove_tree(dir / "link"));
  EXPECT_TRUE(fs::exists(dir / "target"));
  ASSERT_TRUE(platform::remove_tree(dir / "target"));
  EXPECT_FALSE(fs::exists(dir / "target"));
  // A path that was not there is an error and not a silent success, so a caller can tell the two
  // apart.
  auto missing = platform::remove_tree(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(DirectoryReader, ListsEntriesWithTheirKindsAndOpensChildrenWithoutFollowingLinks) {
  TempDir dir;
  write_text(dir / "file.txt", "abc");
  fs::create_directory(dir / "sub");
  write_text(dir / "sub" / "inner", "");
  fs::create_directory_symlink(dir / "sub", dir / "sub-link");

  auto reader = DirectoryReader::open(dir.path());
  ASSERT_TRUE(reader);
  std::set<std::string> names;
  // The result has two layers: an empty outer one ends the listing, while the inner one holds
  // either an entry or the error of that step.
  while (auto next = reader->next()) {
    ASSERT_TRUE(*next);
    const auto& entry = **next;
    // Folder order is not defined, so the names are collected in a set and compared after the
    // loop; "." and ".." must not be among them.
    names.insert(native_name_text(entry.name));
    auto info = reader->entry_metadata(entry);
    ASSERT_TRUE(info);
    if (entry.name == "file.txt") {
      EXPECT_EQ(info->size, 3U);
    }
    if (entry.name == "sub-link") {
      EXPECT_TRUE(info->is_link());
      // A walk that descends with open_child therefore cannot leave the tree through a link.
      EXPECT_FALSE(reader->open_child(entry));
    }
    if (entry.name == "sub") {
      auto child = reader->open_child(entry);
      ASSERT_TRUE(child);
      auto inner = child->next();
      ASSERT_TRUE(inner && *inner);
      EXPECT_EQ((**inner).name, "inner");
      EXPECT_FALSE(child->next());
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"file.txt", "sub", "sub-link"}));
  EXPECT_EQ(DirectoryReader::open(dir / "file.txt").error().code, ENOTDIR);
}

TEST(PathText, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(path_text(fs::path("/tmp/\xE6\x96\x87\xE6\xA1\xA3")), "/tmp/文档");
  // The byte 0xFF cannot occur in UTF-8; it becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(path_text(fs::path("/tmp/bad\xFF")), "/tmp/bad\xEF\xBF\xBD");
}

TEST(RandomBytes, FillsTheBuffer) {
  std::array<std::byte, 64> a{};
  std::array<std::byte, 64> b{};
  ASSERT_TRUE(random_bytes(a));
  ASSERT_TRUE(random_bytes(b));
  // Both buffers start as zeros, so a call that reported success without writing would leave them
  // equal. Two random 64-byte values coincide with a chance of 1 in 2^512.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace corvell::platform
