// The test programs' entry. Under the leak checker the leak check runs here,
// when the tests are done and before the program's exit tears anything down:
// at exit, static destructors stop the engine's and the libraries' threads
// (the worker pool, the crash reporter's handler thread, the GL driver's
// threads) while the checker stops the world to read their stacks, and a
// thread that is ending under it takes the checker down with it. The check
// done here is the whole check: the one at exit then no longer runs.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ContiguousShard.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A shard of a program whose shards ask for it (DUSKMARCH_CONTIGUOUS_SHARDS=1
// beside GoogleTest's shard variables) runs one contiguous run of the
// program's tests instead of every n-th test: the tests of a suite then
// follow each other in one process and share what the suite keeps between
// its tests (the screen harness's video connection). A filter of
// exclusions only ("-A:B", tests that run on their own elsewhere) leaves
// them out before the shards are cut; a run that names its own tests (any
// other filter, a death test's child) is sharded as GoogleTest does.
void UseContiguousShard()
{
    const char* wanted = std::getenv("DUSKMARCH_CONTIGUOUS_SHARDS");
    if (wanted == nullptr || std::string(wanted) != "1")
        return;
    if (!GTEST_FLAG_GET(internal_run_death_test).empty())
        return;
    const std::string given = GTEST_FLAG_GET(filter);
    std::vector<std::string> excluded;
    if (given != "*") {
        if (given.size() < 2 || given[0] != '-')
            return;
        std::istringstream patterns(given.substr(1));
        for (std::string pattern; std::getline(patterns, pattern, ':');)
            excluded.push_back(pattern);
    }
    std::vector<std::string> names;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int suite = 0; suite < unit.total_test_suite_count(); suite++) {
        const ::testing::TestSuite& tests = *unit.GetTestSuite(suite);
        for (int test = 0; test < tests.total_test_count(); test++) {
            std::string name = std::string(tests.name()) + "." + tests.GetTestInfo(test)->name();
            if (std::none_of(excluded.begin(), excluded.end(), [&name](const std::string& pattern) {
                    return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
                }))
                names.push_back(std::move(name));
        }
    }
    const std::string filter =
        ContiguousShardFilter(names, std::getenv("GTEST_TOTAL_SHARDS"), std::getenv("GTEST_SHARD_INDEX"));
    if (filter.empty())
        return;
    GTEST_FLAG_SET(filter, filter);
    // GoogleTest would deal the chosen tests out once more.
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    UseContiguousShard();
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // Ends the process with the checker's exit code when anything leaked.
    __lsan_do_leak_check();
#endif
    return result;
}
