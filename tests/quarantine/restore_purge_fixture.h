/*
 * Gives tests short calls that restore, purge and count items directly, without going through a
 * command. Failure of a whole operation fails the test, while failures of single items stay in the
 * returned report.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/quarantine_commands.h"
#include "quarantine/purge_items.h"
#include "quarantine/restore_items.h"
#include "quarantine_fixture.h"

namespace corvell::testing {

// Restores and purges through the real quarantine of QuarantineFixture.
class RestorePurgeTest : public QuarantineFixture {
 protected:
  // Asks for no copies, so an item whose old place is taken fails.
  OperationReport restore(std::vector<std::string> ids) {
    auto report = restore_items(host_.host(), IdsRequest{std::move(ids)});
    EXPECT_TRUE(report) << report.error();
    return *report;
  }
  OperationReport purge(std::vector<std::string> ids) {
    auto report = purge_items(host_.host(), IdsRequest{std::move(ids)});
    EXPECT_TRUE(report) << report.error();
    return *report;
  }
  std::size_t listed() { return list_quarantine(host_.host())->size(); }
};

}  // namespace corvell::testing
