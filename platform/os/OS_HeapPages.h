// Starting the program with the C library's heap on large pages.
#pragma once

#include <string>

// The C library's heap on large pages. A new game's loading and its first
// map frame fill some hundred megabytes of fresh memory (the driver's
// texture and depth storage, texture copies, meshes), and on small pages
// each 4 KiB of it costs a fault of its own: on a virtual machine that was
// half of the time from Accept to the map. The C library offers large pages
// to its heap only when told so in its environment (GLIBC_TUNABLES) before
// the process starts, so the program starts itself again once with that
// set. Nothing happens when the environment already says either way (the
// user may set glibc.malloc.hugetlb=0), when the system offers no large
// pages, or when the program file can't be started; then it returns.
void OS_StartWithHugePageHeap(char** argv);
// The GLIBC_TUNABLES value OS_StartWithHugePageHeap starts with, given the
// present one (nullptr when unset): the present settings kept and the heap's
// large pages added; empty when the present value already names that
// setting.
std::string OS_HugePageHeapTunables(const char* present);

// Hands the heap's free pages back to the system. The heap keeps what is
// freed for the next allocation (the drawing's many small blocks and the
// loaders' buffers are reused at once); after a phase whose buffers are not
// needed again, such as the start-up loader's, that memory only stays
// resident.
void OS_ReleaseFreeHeap();
