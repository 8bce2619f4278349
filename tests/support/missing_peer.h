// A test that needs a peer (a proxy, openssl, the package database, the demo site) and
// finds it missing: a skip on a developer's machine, a failure under CI (CI=true),
// where the setup script installs every peer and a skip would count as a pass.
//
//   Tinyproxy proxy;
//   if (!proxy.ok())
//       MISSING_PEER() << "tinyproxy did not start";
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace kesmora::test {

inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

} // namespace kesmora::test

// Returns from the test, as GTEST_SKIP() does; the message names what is missing.
#define MISSING_PEER()                                                                             \
    return GTEST_MESSAGE_(::kesmora::test::InCi() ? "Missing peer under CI=true"                   \
                                                  : "Skipped: missing peer",                       \
                          ::kesmora::test::InCi() ? ::testing::TestPartResult::kFatalFailure       \
                                                  : ::testing::TestPartResult::kSkip)
