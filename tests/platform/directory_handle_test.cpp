#include "platform/directory_handle.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace corvell::platform {
namespace {

using corvell::testing::read_text;
using corvell::testing::TempDir;
using corvell::testing::write_text;
namespace fs = std::filesystem;

TEST(DirectoryHandle, OpeningWithoutLinksRefusesALinkAtAnyComponent) {
  TempDir dir;
  fs::create_directories(dir / "real" / "inner");
  fs::create_directory_symlink(dir / "real", dir / "alias");

  EXPECT_TRUE(DirectoryHandle::open_no_links(dir / "real" / "inner"));
  for (const auto& through : {dir / "alias", dir / "alias" / "inner"}) {
    auto opened = DirectoryHandle::open_no_links(through);
    ASSERT_FALSE(opened) << through;
    EXPECT_EQ(error_kind(opened.error()), ErrorKind::link) << through;
  }
  EXPECT_FALSE(DirectoryHandle::open_no_links("relative/path"));
  EXPECT_FALSE(DirectoryHandle::open_no_links(dir / "real" / ".." / "real"));
  // The plain open follows links, as the program's own folders need.
  auto followed = DirectoryHandle::open(dir / "alias");
  ASSERT_TRUE(followed);
  EXPECT_EQ(*followed->identity(), *DirectoryHandle::open_no_links(dir / "real")->identity());

  auto real = DirectoryHandle::open_no_links(dir / "real");
  // The final path of a held folder leads back to that very folder.
  auto resolved = real->final_path();
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*DirectoryHandle::open(*resolved)->identity(), *real->identity());
  fs::create_directory_symlink(dir / "real" / "inner", dir / "real" / "inner-link");
  EXPECT_EQ(error_kind(real->open_child("inner-link").error()), ErrorKind::link);
  EXPECT_TRUE(real->child_metadata("inner-link")->is_link());
  write_text(dir / "real" / "file", "x");
  fs::create_symlink(dir / "real" / "file", dir / "real" / "file-link");
  EXPECT_FALSE(real->read_child_file("file-link"));
  EXPECT_EQ(*real->read_child_file("file"), "x");
}

TEST(DirectoryHandle, RenamesRelativeToHandlesNeverReplacingAndMovingLinksAsLinks) {
  TempDir dir;
  write_text(dir / "a" / "payload", "bytes");
  write_text(dir / "b" / "taken", "old");
  write_text(dir / "outside" / "keep", "keep");
  fs::create_directory_symlink(dir / "outside", dir / "a" / "link");
  auto a = DirectoryHandle::open_no_links(dir / "a");
  auto b = DirectoryHandle::open_no_links(dir / "b");

  auto refused = a->rename_child("payload", *b, "taken");
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_kind(refused.error()), ErrorKind::already_exists);
  EXPECT_EQ(read_text(dir / "b" / "taken"), "old");

  // The folder held by the handle is used even after it was moved away and replaced by a link.
  fs::rename(dir / "a", dir / "a-moved");
  fs::create_directory_symlink(dir / "outside", dir / "a");
  ASSERT_TRUE(a->rename_child("payload", *b, "payload"));
  EXPECT_EQ(read_text(dir / "b" / "payload"), "bytes");
  ASSERT_TRUE(a->rename_child("link", *b, "link"));
  EXPECT_TRUE(fs::is_symlink(dir / "b" / "link"));

  ASSERT_TRUE(b->remove_child_tree("link"));
  EXPECT_EQ(read_text(dir / "outside" / "keep"), "keep");
  EXPECT_EQ(error_kind(b->remove_child_tree("link").error()), ErrorKind::not_found);

  ASSERT_TRUE(b->write_new_file("new", "1"));
  EXPECT_EQ(error_kind(b->write_new_file("new", "2").error()), ErrorKind::already_exists);
  ASSERT_TRUE(b->replace_child_file("new", "taken"));
  EXPECT_EQ(read_text(dir / "b" / "taken"), "1");
  EXPECT_TRUE(b->flush_volume());
}

TEST(FileLock, SharedHoldersKeepTheExclusiveOneOutUntilTheyAreGone) {
  TempDir dir;
  auto folder = DirectoryHandle::open(dir.path());
  ASSERT_TRUE(folder);
  {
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
  auto other = FileLock::try_exclusive(*folder, ".lock");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->has_value());
}

}  // namespace
}  // namespace corvell::platform
