// The screen tests' shards each run a contiguous run of the program's tests.
#include "tests/support/ContiguousShard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Three consecutive tests share a suite, so Names(4) ends with Suite1.Test3. The test number never
// restarts, which keeps every name unique and lets a shard's boundary fall inside a suite.
std::vector<std::string> Names(size_t count)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < count; i++)
        names.push_back("Suite" + std::to_string(i / 3) + ".Test" + std::to_string(i));
    return names;
}

// An empty filter gives no parts, but "-*" would come back as one part, so callers must handle it
// first.
std::vector<std::string> Split(const std::string& filter)
{
    std::vector<std::string> parts;
    std::stringstream stream(filter);
    for (std::string part; std::getline(stream, part, ':');)
        parts.push_back(part);
    return parts;
}

TEST(ContiguousShardTest, TheShardsTogetherRunEveryTestOnceInOrder)
{
    const struct {
        size_t Tests;
        int Shards;
    } cases[] = {{10, 3}, {16, 16}, {17, 16}, {633, 16}, {1, 1}, {5, 2}};
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.Tests) + " tests in " + std::to_string(row.Shards) + " shards");
        const std::vector<std::string> names = Names(row.Tests);
        std::vector<std::string> joined;
        // Both start at the opposite extreme so that the first shard replaces them. For 17 tests
        // in 16 shards they must end as 1 and 2.
        size_t smallest = row.Tests, largest = 0;
        for (int shard = 0; shard < row.Shards; shard++) {
            const std::string filter = ContiguousShardFilter(names, std::to_string(row.Shards).c_str(),
                                                             std::to_string(shard).c_str());
            // An empty filter is the answer for unusable variables, so a valid total and index
            // must never produce it.
            ASSERT_FALSE(filter.empty());
            // "-*" excludes every test, so it counts as a share of zero names.
            const std::vector<std::string> part = filter == "-*" ? std::vector<std::string>{} : Split(filter);
            joined.insert(joined.end(), part.begin(), part.end());
            smallest = std::min(smallest, part.size());
            largest = std::max(largest, part.size());
        }
        // Comparing the whole list catches a lost, repeated or reordered test.
        EXPECT_EQ(joined, names);
        // Equal shares: no shard holds two tests more than another.
        EXPECT_LE(largest - smallest, 1u);
    }
}

TEST(ContiguousShardTest, ShardsBeyondTheTestsMatchNothing)
{
    const std::vector<std::string> names = Names(2);
    // These results fit boundaries at shard * 2 / 4 rounded down: 0, 0, 1, 1, 2. Shard 0 is
    // therefore empty, and shard 3 takes the second test.
    EXPECT_EQ(ContiguousShardFilter(names, "4", "0"), "-*");
    EXPECT_EQ(ContiguousShardFilter(names, "4", "1"), "Suite0.Test0");
    EXPECT_EQ(ContiguousShardFilter(names, "4", "3"), "Suite0.Test1");
    EXPECT_EQ(ContiguousShardFilter({}, "2", "1"), "-*");
}

TEST(ContiguousShardTest, VariablesThatNameNoShardLeaveTheShardingToTheFramework)
{
    const std::vector<std::string> names = Names(6);
    // Null stands for an unset variable. "3" of "3" fails because indices run from 0 to 2.
    const struct {
        const char* Total;
        const char* Index;
    } cases[] = {{nullptr, "0"}, {"3", nullptr}, {"", "0"}, {"3", ""}, {"3x", "0"}, {"3", "1x"},
                 {"0", "0"},     {"3", "3"},     {"3", "-1"}, {"-3", "0"}, {"x", "y"}};
    for (const auto& row : cases) {
        // A std::string can't be built from null, hence the substitutes.
        SCOPED_TRACE(std::string(row.Total != nullptr ? row.Total : "(none)") + " / " +
                     (row.Index != nullptr ? row.Index : "(none)"));
        EXPECT_EQ(ContiguousShardFilter(names, row.Total, row.Index), "");
    }
}

} // namespace
