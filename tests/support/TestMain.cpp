// The test programs' entry. Under the leak checker the leak check runs here,
// when the tests are done and before the program's exit tears anything down:
// at exit, static destructors stop the engine's and the libraries' threads
// (the worker pool, the crash reporter's handler thread, the GL driver's
// threads) while the checker stops the world to read their stacks, and a
// thread that is ending under it takes the checker down with it. The check
// done here is the whole check: the one at exit then no longer runs.
#include <gtest/gtest.h>

#include <cstdlib>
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
// its tests (the screen harness's video connection). A run that names its
// own tests (a filter, a death test's child) is sharded as GoogleTest does.
void UseContiguousShard()
{
    const char* wanted = std::getenv("DUSKMARCH_CONTIGUOUS_SHARDS");
    if (wanted == nullptr || std::string(wanted) != "1")
        return;
    if (GTEST_FLAG_GET(filter) != "*" || !GTEST_FLAG_GET(internal_run_death_test).empty())
        return;
    std::vector<std::string> names;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int suite = 0; suite < unit.total_test_suite_count(); suite++) {
        const ::testing::TestSuite& tests = *unit.GetTestSuite(suite);
        for (int test = 0; test < tests.total_test_count(); test++)
            names.push_back(std::string(tests.name()) + "." + tests.GetTestInfo(test)->name());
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
