/*
 * Checks folder handles and the file locks taken through them, on real temporary folders. A handle
 * is opened from an absolute path, and children are then named relative to it, so moves between
 * two folders need two handles. Identities, not paths, decide whether two handles hold the same
 * folder. Failures are compared by error kind, which keeps the expectations independent of the
 * system's own error codes.
 */
#include "platform/directory_handle.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace corvell::platform {
namespace {

using corvell::testing::read_text;
using corvell::testing::TempDir;
using corvell::testing::write_text;
namespace fs = std::filesystem;

TEST(DirectoryHandle, OpensAbsoluteFoldersOnlyAndKnowsWhatItHolds) {
  TempDir dir;
  fs::create_directories(dir / "real" / "inner");
  write_text(dir / "real" / "file", "x");

  EXPECT_TRUE(DirectoryHandle::open_no_links(dir / "real" / "inner"));
  EXPECT_FALSE(DirectoryHandle::open_no_links("relative/path"));
  // A `..` component is refused even though this path leads to an existing folder.
  EXPECT_FALSE(DirectoryHandle::open_no_links(dir / "real" / ".." / "real"));
  EXPECT_EQ(error_kind(DirectoryHandle::open_no_links(dir / "missing").error()),
            ErrorKind::not_found);

  auto real = DirectoryHandle::open_no_links(dir / "real");
  ASSERT_TRUE(real);
  EXPECT_EQ(*DirectoryHandle::open(dir / "real")->identity(), *real->identity());
  EXPECT_NE(*real->open_child("inner")->identity(), *real->identity());
  // The final path of a held folder leads back to that very folder.
  auto resolved = real->final_path();
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*DirectoryHandle::open(*resolved)->identity(), *real->identity());
  EXPECT_EQ(*real->read_child_file("file", 100), "x");
  EXPECT_TRUE(real->child_metadata("inner")->is_directory());
  // A failed read wraps the system error in a larger error, hence the extra `.system` here.
  EXPECT_EQ(error_kind(real->read_child_file("missing", 100).error().system), ErrorKind::not_found);
}

TEST(DirectoryHandle, RenamesRelativeToHandlesNeverReplacing) {
  TempDir dir;
  write_text(dir / "a" / "payload", "bytes");
  write_text(dir / "b" / "taken", "old");
  write_text(dir / "a" / "tree" / "deeper" / "file", "x");
  auto a = DirectoryHandle::open_no_links(dir / "a");
  auto b = DirectoryHandle::open_no_links(dir / "b");

  // The refused move must leave both sides untouched: `taken` keeps its old text, and `payload` is
  // still in `a` for the next move.
  auto refused = a->rename_child("payload", *b, "taken");
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_kind(refused.error()), ErrorKind::already_exists);
  EXPECT_EQ(read_text(dir / "b" / "taken"), "old");

  ASSERT_TRUE(a->rename_child("payload", *b, "payload"));
  EXPECT_EQ(read_text(dir / "b" / "payload"), "bytes");
  ASSERT_TRUE(a->rename_child("tree", *b, "tree"));
  EXPECT_TRUE(fs::is_empty(dir / "a"));
  // (A held folder moved away after it was opened: directory_handle_linux_test.cpp. Wine keeps
  // the name a folder was opened by as its final path, so it cannot show that case.)

  ASSERT_TRUE(b->remove_child_tree("tree"));
  EXPECT_FALSE(fs::exists(dir / "b" / "tree"));
  EXPECT_EQ(error_kind(b->remove_child_tree("tree").error()), ErrorKind::not_found);

  // Creating never overwrites: the second write fails and the "1" stays. replace_child_file,
  // unlike rename_child, does take the place of an existing name, so `taken` changes from "old" to
  // "1".
  ASSERT_TRUE(b->write_new_file("new", "1"));
  EXPECT_EQ(error_kind(b->write_new_file("new", "2").error()), ErrorKind::already_exists);
  ASSERT_TRUE(b->replace_child_file("new", "taken"));
  EXPECT_EQ(read_text(dir / "b" / "taken"), "1");
  EXPECT_TRUE(b->flush_volume());
}

// try_exclusive answers on two levels: the outer result says whether the attempt worked, the inner
// optional whether the lock was obtained. A busy lock is thus a success holding nothing. Shared
// holders do not exclude each other.
TEST(FileLock, SharedHoldersKeepTheExclusiveOneOutUntilTheyAreGone) {
  TempDir dir;
  auto folder = DirectoryHandle::open(dir.path());
  ASSERT_TRUE(folder);
  {
    // The inner scope ends the life of both shared locks, which releases them before the next
    // attempt.
    auto first = FileLock::shared(*folder, ".lock");
    auto second = FileLock::shared(*folder, ".lock");
    ASSERT_TRUE(first && second);
    auto exclusive = FileLock::try_exclusive(*folder, ".lock");
    ASSERT_TRUE(exclusive);
    EXPECT_FALSE(exclusive->has_value());
  }
  auto exclusive = FileLock::try_exclusive(*folder, ".lock");
  ASSERT_TRUE(exclusive);
  EXPECT_TRUE(exclusive->has_value());
  // Locks conflict even within one process: `exclusive` is still held here, so a second attempt
  // gets nothing.
  auto other = FileLock::try_exclusive(*folder, ".lock");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->has_value());
}

}  // namespace
}  // namespace corvell::platform
