// One shard's tests as a contiguous run of the program's tests, in the order
// the program runs them: shard i of n gets the tests from i * count / n up
// to (i + 1) * count / n, so the shards together run every test once.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// The GoogleTest filter that selects shard `index` of `total` (the values of
// GTEST_SHARD_INDEX and GTEST_TOTAL_SHARDS) from the full test names, or
// empty when the two do not name a shard (missing, not numbers, out of
// range): the caller then leaves the sharding to GoogleTest, which reports
// such values itself. A shard left without tests (more shards than tests)
// gets a filter that matches nothing.
inline std::string ContiguousShardFilter(const std::vector<std::string>& names, const char* total,
                                         const char* index)
{
    auto number = [](const char* text, long& value) {
        if (text == nullptr || *text == 0)
            return false;
        char* end = nullptr;
        value = std::strtol(text, &end, 10);
        return *end == 0;
    };
    long shards = 0, shard = 0;
    if (!number(total, shards) || !number(index, shard) || shards < 1 || shard < 0 || shard >= shards)
        return {};
    const size_t count = names.size();
    const size_t begin = count * static_cast<size_t>(shard) / static_cast<size_t>(shards);
    const size_t end = count * static_cast<size_t>(shard + 1) / static_cast<size_t>(shards);
    if (begin == end)
        return "-*";
    std::string filter;
    for (size_t i = begin; i < end; i++) {
        if (!filter.empty())
            filter += ':';
        filter += names[i];
    }
    return filter;
}
