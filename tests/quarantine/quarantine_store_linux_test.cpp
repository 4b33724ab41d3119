#include <gtest/gtest.h>

#include "host/quarantine_commands.h"
#include "quarantine/quarantine_store.h"
#include "support/scoped_env.h"
#include "support/test_host.h"

namespace corvell {
namespace {

// Without XDG_DATA_HOME and HOME the data folder cannot be found (Windows always has its known
// folder).
TEST(QuarantineStoreLinux, AnUnknownDataFolderIsNamed) {
  testing::ScopedEnv env;
  env.unset("XDG_DATA_HOME").unset("HOME");
  testing::TestHost host;
  EXPECT_EQ(quarantine_root(host.host()).error(), "无法定位隔离区：unknown path");
  EXPECT_EQ(list_quarantine(host.host()).error(), "无法定位隔离区：unknown path");
}

}  // namespace
}  // namespace corvell
