// Links met by the folder handles, and a held folder moved away. The tests make the links
// themselves, which Wine cannot (its CreateSymbolicLinkW creates nothing); the Windows layer
// treats every reparse point as a link, which scripts/test-windows.sh shows with a link made from
// the Linux side. Wine also keeps the name a folder was opened by as its final path after the
// folder is moved, which the Windows layer relies on to follow a moved folder.

#include <gtest/gtest.h>

#include "platform/directory_handle.h"
#include "support/temp_dir.h"

namespace corvell::platform {
namespace {

using corvell::testing::read_text;
using corvell::testing::TempDir;
using corvell::testing::write_text;
namespace fs = std::filesystem;

TEST(DirectoryHandleLinks, OpeningWithoutLinksRefusesALinkAtAnyComponent) {
  TempDir dir;
  fs::create_directories(dir / "real" / "inner");
  fs::create_directory_symlink(dir / "real", dir / "alias");

  for (const auto& through : {dir / "alias", dir / "alias" / "inner"}) {
    auto opened = DirectoryHandle::open_no_links(through);
    ASSERT_FALSE(opened) << through;
    EXPECT_EQ(error_kind(opened.error()), ErrorKind::link) << through;
  }
  // The plain open follows links, as the program's own folders need.
  auto followed = DirectoryHandle::open(dir / "alias");
  ASSERT_TRUE(followed);
  auto real = DirectoryHandle::open_no_links(dir / "real");
  EXPECT_EQ(*followed->identity(), *real->identity());
  EXPECT_EQ(*DirectoryHandle::open(*followed->final_path())->identity(), *real->identity());

  fs::create_directory_symlink(dir / "real" / "inner", dir / "real" / "inner-link");
  EXPECT_EQ(error_kind(real->open_child("inner-link").error()), ErrorKind::link);
  EXPECT_TRUE(real->child_metadata("inner-link")->is_link());
  write_text(dir / "real" / "file", "x");
  fs::create_symlink(dir / "real" / "file", dir / "real" / "file-link");
  EXPECT_FALSE(real->read_child_file("file-link", 100));
}

TEST(DirectoryHandleLinks, LinksAreMovedAndRemovedAsLinks) {
  TempDir dir;
  write_text(dir / "a" / "payload", "bytes");
  fs::create_directories(dir / "b");
  write_text(dir / "outside" / "keep", "keep");
  fs::create_directory_symlink(dir / "outside", dir / "a" / "link");
  auto a = DirectoryHandle::open_no_links(dir / "a");
  auto b = DirectoryHandle::open_no_links(dir / "b");

  // The held folder is used even after it was moved away and replaced by a link.
  fs::rename(dir / "a", dir / "a-moved");
  fs::create_directory_symlink(dir / "outside", dir / "a");
  ASSERT_TRUE(a->rename_child("payload", *b, "payload"));
  EXPECT_EQ(read_text(dir / "b" / "payload"), "bytes");
  EXPECT_FALSE(fs::exists(dir / "outside" / "payload"));
  ASSERT_TRUE(a->rename_child("link", *b, "link"));
  EXPECT_TRUE(fs::is_symlink(dir / "b" / "link"));

  ASSERT_TRUE(b->remove_child_tree("link"));
  EXPECT_EQ(read_text(dir / "outside" / "keep"), "keep");
  EXPECT_EQ(error_kind(b->remove_child_tree("link").error()), ErrorKind::not_found);
}

}  // namespace
}  // namespace corvell::platform
