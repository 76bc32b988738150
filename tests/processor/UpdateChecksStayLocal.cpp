// Some processor tests open the window, and every window starts an update
// check. Point those checks at a port on 127.0.0.1 where nothing listens, so
// the test run never sends a query off the machine.
#include "UpdateCheck.h"

#include <gtest/gtest.h>

namespace
{
struct UpdateChecksStayLocal : ::testing::Environment
{
    void SetUp() override { sorvane::setUpdateServerForTests ("http://127.0.0.1:1"); }
    void TearDown() override { sorvane::setUpdateServerForTests ({}); }
};

[[maybe_unused]] auto* const updateChecksStayLocal = ::testing::AddGlobalTestEnvironment (new UpdateChecksStayLocal());
} // namespace
