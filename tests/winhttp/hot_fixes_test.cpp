// The installed-update query over the package database: a small database written by
// the test, and the machine's own.
#include "winhttp/winhttp.h"

#include "platform/automation/automation.h"
#include "tests/support/missing_peer.h"
#include "tests/support/temp_dir.h"

#include "tests/support/text_printer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace kesmora {
namespace {

// Four packages, two of them installed ("hold" is installed too); a paragraph may end
// in CRLF and carry continuation lines.
const char kDatabase[] = "Package: alpha\n"
                         "Status: install ok installed\n"
                         "Description: first\n"
                         " continued: Package: fake\n"
                         "\n"
                         "Package: removed\n"
                         "Status: deinstall ok config-files\n"
                         "\n"
                         "Package: half\n"
                         "Status: install reinstreq half-installed\n"
                         "\n"
                         "Status: hold ok installed\r\n"
                         "Package: beta-2.0\r\n";

// Each fixture test initialises COM, writes kDatabase into a fresh temporary folder and points the
// platform's package-database path at it, then checks the count QueryHotFixes returns and the ids
// it leaves in the array. TearDown clears the path and uninitialises COM in reverse order of
// SetUp, so the next test starts from the platform's own setting. The last test needs no fixture:
// it queries the machine's real database and skips, or fails under CI, when the file is absent.
class HotFixesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::CoInitialize();
        database_ = dir_.File("status");
        // A fatal failure in SetUp stops the test before its body runs, so no case queries a
        // half-written database.
        ASSERT_TRUE(test::WriteFile(database_, kDatabase));
        platform::SetPackageDatabasePath(database_);
    }
    void TearDown() override {
        platform::SetPackageDatabasePath("");
        platform::CoUninitialize();
    }
    test::TempDir dir_;
    std::string database_;
};

TEST_F(HotFixesTest, ListsInstalledPackagesAndFiltersByExactId) {
    struct Case {
        const char* name;
        std::optional<Text> id;
        TextArray expected;
    };
    const Case cases[] = {
        {"all, in database order", std::nullopt, {"alpha", "beta-2.0"}},
        {"present id", Text("beta-2.0"), {"beta-2.0"}},
        {"absent id", Text("KB3140245"), {}},
        {"not installed", Text("removed"), {}},
        {"case regarded", Text("ALPHA"), {}},
        {"quote makes the query fail", Text("alpha' OR HotFixID = 'beta-2.0"), {}},
        {"lone quote", Text("'"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded with a marker so each case proves the call replaces the array rather than
        // appending to it; an empty expected array means the marker was cleared.
        TextArray ids = {"left over"};
        EXPECT_EQ(QueryHotFixes(&ids, c.id), static_cast<int>(c.expected.size()));
        EXPECT_EQ(ids, c.expected);
    }
}

TEST_F(HotFixesTest, FailsWithoutComOrDatabase) {
    int count = -1;
    TextArray ids = {"left over"};
    // COM is initialised on the fixture's thread only, so this call runs without it; join before
    // reading `count`, which the lambda writes by reference.
    std::thread([&] { count = QueryHotFixes(&ids); }).join();
    EXPECT_EQ(count, 0) << "no COM on that thread";
    EXPECT_TRUE(ids.empty());

    platform::SetPackageDatabasePath(dir_.File("missing"));
    // A null array with a missing database file; only the returned count can be checked.
    EXPECT_EQ(QueryHotFixes(nullptr), 0);
}

TEST_F(HotFixesTest, OversizedDatabaseIsRefusedWhole) {
    {
        std::ofstream out(database_, std::ios::binary | std::ios::app);
        const std::string filler(1 << 20, '#');
        // Appends one megabyte more than the limit holds in whole megabytes: were the limit 4 MiB,
        // i runs 0 to 4 and adds 5 MiB, so the file always ends up past the limit.
        for (std::size_t i = 0; i <= platform::kMaxPackageDatabaseBytes >> 20; ++i)
            out << filler;
    }
    TextArray ids;
    EXPECT_EQ(QueryHotFixes(&ids), 0);
}

TEST(HotFixesOnThisSystem, PackageManagerItselfIsInstalled) {
    std::ifstream probe("/var/lib/dpkg/status");
    // The probe only decides between skip and CI failure; the queries below use the platform's
    // current database path.
    if (!probe)
        MISSING_PEER() << "no package database on this system";
    platform::CoInitialize();
    TextArray all;
    TextArray one;
    const int total = QueryHotFixes(&all);
    EXPECT_EQ(QueryHotFixes(&one, Text("dpkg")), 1);
    EXPECT_EQ(one, TextArray{"dpkg"});
    // The machine has more packages than dpkg, and the filtered query must find exactly that one.
    EXPECT_GT(total, 1);
    EXPECT_NE(std::find(all.begin(), all.end(), Text("dpkg")), all.end());
    platform::CoUninitialize();
}

} // namespace
} // namespace kesmora
