// The C library's settings a start with a large-page heap uses: the user's
// own settings are kept, and a setting of the heap's large pages, whichever
// way, is never overridden (nor added twice, which would start the program
// again and again).
#include <gtest/gtest.h>

#include <string>

#include "platform/os/OS_HeapPages.h"

TEST(OSProcess, HugePageHeapTunables)
{
    struct TCase {
        const char* Present; // nullptr: unset
        std::string Expected;
    };
    const TCase cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2:", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        // Already said, either way, anywhere in the list.
        {"glibc.malloc.hugetlb=1", ""},
        {"glibc.malloc.hugetlb=0", ""},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0", ""},
        {"glibc.malloc.hugetlb=0:glibc.malloc.arena_max=2", ""},
        {"glibc.malloc.hugetlb", ""},
        // A name that only starts or ends like it is another setting.
        {"glibc.malloc.hugetlbx=0", "glibc.malloc.hugetlbx=0:glibc.malloc.hugetlb=1"},
        {"xglibc.malloc.hugetlb=0", "xglibc.malloc.hugetlb=0:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=glibc.malloc.hugetlb",
         "glibc.malloc.arena_max=glibc.malloc.hugetlb:glibc.malloc.hugetlb=1"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(OS_HugePageHeapTunables(c.Present), c.Expected) << (c.Present != nullptr ? c.Present : "(unset)");
}
