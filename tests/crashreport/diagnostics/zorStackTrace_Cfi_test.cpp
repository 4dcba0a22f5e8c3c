#include "crashreport/diagnostics/stacktrace/zorStackTrace_Cfi.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "crashreport/diagnostics/disasm/zorDisAsm.h"

namespace {

// ---------------------------------------------------------------------------
// A hand-made CIE and FDE: the rules a typical function with a frame pointer
// has, and what an entry may hold beyond them.

struct TEntryImage {
    std::vector<uint8_t> Bytes;
    size_t Fde = 0;
};

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// CIE "zR", code alignment 1, data alignment -8, return column 16, pointers
// PC-relative 4-byte; CFA = rsp + 8, return address at CFA - 8. Then the FDE
// with the given instructions.
TEntryImage MakeEntries(const std::vector<uint8_t>& instructions)
{
    TEntryImage image;
    std::vector<uint8_t> cie = {0, 0, 0, 0, 1, 'z', 'R', 0, 1, 0x78, 16, 1, 0x1B, 0x0C, 7, 8, 0x90, 1};
    while ((cie.size() + 4) % 8 != 0)
        cie.push_back(0); // DW_CFA_nop
    PutU32(image.Bytes, static_cast<uint32_t>(cie.size()));
    image.Bytes.insert(image.Bytes.end(), cie.begin(), cie.end());
    image.Fde = image.Bytes.size();
    std::vector<uint8_t> fde;
    PutU32(fde, static_cast<uint32_t>(image.Fde + 4)); // back to the CIE
    PutU32(fde, 0);                                    // start (the caller gives it)
    PutU32(fde, 0x100);                                // length
    fde.push_back(0);                                  // no augmentation data
    fde.insert(fde.end(), instructions.begin(), instructions.end());
    PutU32(image.Bytes, static_cast<uint32_t>(fde.size()));
    image.Bytes.insert(image.Bytes.end(), fde.begin(), fde.end());
    PutU32(image.Bytes, 0); // the table's end
    return image;
}

TEST(zorStackTraceCfi, RowsAlongAFunction)
{
    // push rbp; mov rbp, rsp; ... the epilogue keeps its rules for the code
    // after the ret (remember/restore state).
    const std::vector<uint8_t> program = {
        0x41,        // advance 1
        0x0E, 16,    // CFA = rsp + 16
        0x86, 2,     // rbp at CFA - 16
        0x43,        // advance 3
        0x0D, 6,     // CFA = rbp + 16
        0x4A,        // advance 10
        0x0A,        // remember
        0x0C, 7,  8, // CFA = rsp + 8
        0xC6,        // rbp: as at the start
        0x41,        // advance 1
        0x0B,        // restore: CFA = rbp + 16, rbp at CFA - 16
    };
    const TEntryImage image = MakeEntries(program);
    const uintptr_t start = 0x1000;
    struct Case {
        uintptr_t offset;
        int cfaRegister;
        int64_t cfaOffset;
        TCfiRuleKind rbp;
    };
    const Case cases[] = {
        {0, 7, 8, TCfiRuleKind::Default},  {1, 7, 16, TCfiRuleKind::Offset},    {3, 7, 16, TCfiRuleKind::Offset},
        {4, 6, 16, TCfiRuleKind::Offset},  {13, 6, 16, TCfiRuleKind::Offset},   {14, 7, 8, TCfiRuleKind::Default},
        {15, 6, 16, TCfiRuleKind::Offset}, {0xFF, 6, 16, TCfiRuleKind::Offset},
    };
    for (const Case& c : cases) {
        const TCfiRow row = CfiRowFromEntry(image.Bytes.data() + image.Fde, start, start + c.offset);
        ASSERT_TRUE(row.Valid) << c.offset;
        EXPECT_EQ(row.CfaRegister, c.cfaRegister) << c.offset;
        EXPECT_EQ(row.CfaOffset, c.cfaOffset) << c.offset;
        EXPECT_EQ(row.Rules[6].Kind, c.rbp) << c.offset;
        if (c.rbp == TCfiRuleKind::Offset) {
            EXPECT_EQ(row.Rules[6].Value, -16) << c.offset;
        }
        EXPECT_EQ(row.Rules[16].Kind, TCfiRuleKind::Offset) << c.offset;
        EXPECT_EQ(row.Rules[16].Value, -8) << c.offset;
    }
}

TEST(zorStackTraceCfi, EntriesTheRulesCannotFollow)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> program;
        bool valid;
        int cfaRegister;
        TCfiRuleKind rbx;
    };
    const Case cases[] = {
        {"CFA by expression", {0x0F, 2, 0x77, 8}, true, -1, TCfiRuleKind::Default},
        {"register by expression", {0x10, 3, 1, 0x96}, true, 7, TCfiRuleKind::Unsupported},
        {"rbx undefined, then the same", {0x07, 3, 0x08, 3}, true, 7, TCfiRuleKind::Same},
        {"unknown instruction", {0x3F}, false, 7, TCfiRuleKind::Default},
        {"cut off inside an operand", {0x0C, 7}, false, 7, TCfiRuleKind::Default},
        {"restore without remember", {0x0B}, false, 7, TCfiRuleKind::Default},
        {"a long operand cut off", {0x0E, 0x80, 0x80}, false, 7, TCfiRuleKind::Default},
    };
    for (const Case& c : cases) {
        const TEntryImage image = MakeEntries(c.program);
        const TCfiRow row = CfiRowFromEntry(image.Bytes.data() + image.Fde, 0x1000, 0x1000);
        ASSERT_EQ(row.Valid, c.valid) << c.name;
        if (!c.valid)
            continue;
        EXPECT_EQ(row.CfaRegister, c.cfaRegister) << c.name;
        EXPECT_EQ(row.Rules[3].Kind, c.rbx) << c.name;
    }
}

// ---------------------------------------------------------------------------
// The real stacks: the rules give what libunwind gives, frame for frame.

std::mutex ParkLock;
std::condition_variable ParkChanged;
volatile int Sink = 0;

struct TParked {
    ucontext_t Context{};
    bool Ready = false;
    bool Release = false;
};

__attribute__((noinline)) void ParkHere(TParked& parked)
{
    getcontext(&parked.Context);
    std::unique_lock guard(ParkLock);
    parked.Ready = true;
    ParkChanged.notify_all();
    ParkChanged.wait(guard, [&] { return parked.Release; });
}

__attribute__((noinline)) void Recurse(TParked& parked, int depth)
{
    volatile char frame[100];
    frame[0] = static_cast<char>(depth);
    if (depth == 0)
        ParkHere(parked);
    else
        Recurse(parked, depth - 1);
    Sink = Sink + frame[0];
}

void ExpectSameAsLibUnwind(const ucontext_t& context, size_t atLeast)
{
    const std::vector<TUnwoundFrame> reference = UnwindContextByLibUnwind(context);
    ASSERT_GE(reference.size(), atLeast) << "libunwind is not there";
    for (const bool withSnapshot : {false, true}) {
        const TDATryRead snapshot = StartReadSnapshot();
        std::vector<TUnwoundFrame> frames;
        ASSERT_TRUE(UnwindContextByRules(context, withSnapshot ? &snapshot : nullptr, frames));
        ASSERT_EQ(frames.size(), reference.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].Address, reference[i].Address) << i;
            EXPECT_EQ(frames[i].Slot, reference[i].Slot) << i;
        }
    }
}

TEST(zorStackTraceCfi, AParkedThreadsFramesAsLibUnwindGivesThem)
{
    TParked parked;
    std::thread thread([&] { Recurse(parked, 200); });
    {
        std::unique_lock guard(ParkLock);
        ParkChanged.wait(guard, [&] { return parked.Ready; });
    }
    ExpectSameAsLibUnwind(parked.Context, 200);
    // Twice: the second walk takes its rules from the kept ones.
    ExpectSameAsLibUnwind(parked.Context, 200);
    {
        std::lock_guard guard(ParkLock);
        parked.Release = true;
    }
    ParkChanged.notify_all();
    thread.join();
}

TEST(zorStackTraceCfi, ThisThreadsFramesAsLibUnwindGivesThem)
{
    ucontext_t context;
    getcontext(&context);
    ExpectSameAsLibUnwind(context, 3);
}

// Reports of several threads at once share the kept rules.
TEST(zorStackTraceCfiThreadTest, WalksAtOnceShareTheKeptRules)
{
    std::vector<std::thread> threads;
    std::atomic<int> walked{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&walked] {
            for (int i = 0; i < 20; ++i) {
                ucontext_t context;
                getcontext(&context);
                std::vector<TUnwoundFrame> frames;
                if (UnwindContextByRules(context, nullptr, frames) && frames.size() >= 2)
                    ++walked;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(walked.load(), 80);
}

// ---------------------------------------------------------------------------
// Code without rules between known frames: a small blob of machine code made
// at run time, as a software renderer makes its shaders, with no call-frame
// entry. It keeps a frame of its own (two saved registers and locals), puts
// a stray value in rbp (it keeps no frame pointer) and calls rdi with rsi;
// the spinning one waits instead until the word at rsi is set.

const uint8_t BlobHead[] = {0x53, 0x55, 0x48, 0x83, 0xEC, 0x38,              // push rbx; push rbp; sub rsp, 0x38
                            0x48, 0xC7, 0xC5, 0x10, 0x00, 0x00, 0x00};       // mov rbp, 0x10
const uint8_t BlobCall[] = {0x48, 0x89, 0xFB, 0x48, 0x89, 0xF7, 0xFF, 0xD3}; // mov rbx, rdi; mov rdi, rsi; call rbx
const uint8_t BlobSpin[] = {0x8B, 0x06, 0x85, 0xC0, 0x74, 0xFA};             // wait: mov eax, [rsi]; test; jz wait
const uint8_t BlobTail[] = {0x48, 0x83, 0xC4, 0x38, 0x5D, 0x5B, 0xC3};       // add rsp, 0x38; pop rbp; pop rbx; ret

using TBlobEntry = void (*)(void (*)(void*), void*);

class TCodeBlob {
public:
    TCodeBlob()
    {
        std::vector<uint8_t> code;
        const auto put = [&code](const uint8_t* bytes, size_t size) { code.insert(code.end(), bytes, bytes + size); };
        put(BlobHead, sizeof BlobHead);
        put(BlobCall, sizeof BlobCall);
        put(BlobTail, sizeof BlobTail);
        SpinOffset = code.size();
        put(BlobHead, sizeof BlobHead);
        put(BlobSpin, sizeof BlobSpin);
        put(BlobTail, sizeof BlobTail);
        Size = code.size();
        Memory = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (Memory == MAP_FAILED) {
            Memory = nullptr;
            return;
        }
        std::memcpy(Memory, code.data(), Size);
        if (mprotect(Memory, Size, PROT_READ | PROT_EXEC) != 0) {
            munmap(Memory, Size);
            Memory = nullptr;
        }
    }
    ~TCodeBlob()
    {
        if (Memory != nullptr)
            munmap(Memory, Size);
    }
    TBlobEntry Calling() const { return reinterpret_cast<TBlobEntry>(Memory); }
    TBlobEntry Spinning() const { return reinterpret_cast<TBlobEntry>(static_cast<uint8_t*>(Memory) + SpinOffset); }
    bool Holds(uintptr_t address) const
    {
        const auto begin = reinterpret_cast<uintptr_t>(Memory);
        return address >= begin && address < begin + Size;
    }
    void* Memory = nullptr;
    size_t Size = 0, SpinOffset = 0;
};

TCodeBlob& CodeBlob()
{
    static TCodeBlob blob;
    return blob;
}

// Where a call into the blob returns to in its known caller.
std::atomic<uintptr_t> AfterBlobCall{0};
// The word the spinning blob waits on.
volatile uint32_t SpinWord = 0;

__attribute__((noinline)) void ParkThroughBlob(TParked& parked, bool spin)
{
    AfterBlobCall = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    if (spin)
        CodeBlob().Spinning()(nullptr, const_cast<uint32_t*>(&SpinWord));
    else
        CodeBlob().Calling()([](void* p) { ParkHere(*static_cast<TParked*>(p)); }, &parked);
    Sink = Sink + 1;
}

// The start of the function whose code holds the address, by the run-time's
// own look-up of unwind entries; 0 outside any.
struct TEhBases {
    void* TextBase;
    void* DataBase;
    void* Function;
};
extern "C" const void* _Unwind_Find_FDE(void* pc, TEhBases* bases);

uintptr_t FunctionAt(uintptr_t address)
{
    TEhBases bases{};
    if (_Unwind_Find_FDE(reinterpret_cast<void*>(address), &bases) == nullptr)
        return 0;
    return reinterpret_cast<uintptr_t>(bases.Function);
}

// The walk's frames hold the blob's known caller and reach the thread's
// outermost frame, as a walk without the blob does.
void ExpectWalkedPastTheBlob(const ucontext_t& context, bool topInBlob)
{
    bool whole = false;
    const std::vector<TUnwoundFrame> frames = UnwindContext(context, nullptr, &whole);
    EXPECT_TRUE(whole);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(CodeBlob().Holds(frames[0].Address), topInBlob);
    bool caller = false, outer = false;
    for (size_t i = 1; i < frames.size(); ++i) {
        // The return address into ParkThroughBlob, after its call of the blob:
        // the function's extent is its unwind entry's, however the build laid
        // it out.
        caller = caller || FunctionAt(frames[i].Address - 1) == reinterpret_cast<uintptr_t>(&ParkThroughBlob);
        outer = outer || frames[i].Address == AfterBlobCall.load();
    }
    EXPECT_TRUE(caller) << "the walk ended in the blob";
    EXPECT_TRUE(outer) << "the walk left out the blob's caller's caller";
}

TEST(zorStackTraceCfi, AFrameWithoutRulesBetweenKnownOnesIsWalkedPast)
{
    ASSERT_NE(CodeBlob().Memory, nullptr);
    TParked parked;
    std::thread thread([&] { ParkThroughBlob(parked, false); });
    {
        std::unique_lock guard(ParkLock);
        ParkChanged.wait(guard, [&] { return parked.Ready; });
    }
    ExpectWalkedPastTheBlob(parked.Context, false);
    {
        std::lock_guard guard(ParkLock);
        parked.Release = true;
    }
    ParkChanged.notify_all();
    thread.join();
}

// A thread stopped by a signal while inside the blob (a thread taken for a
// report while in a driver's generated code): its stack still reaches its
// callers.
std::atomic<bool> Interrupted{false};
ucontext_t InterruptedContext;

void KeepInterruptedContext(int, siginfo_t*, void* context)
{
    std::memcpy(&InterruptedContext, context, sizeof InterruptedContext);
    Interrupted = true;
}

TEST(zorStackTraceCfi, AThreadStoppedInCodeWithoutRulesIsWalkedToItsCallers)
{
    ASSERT_NE(CodeBlob().Memory, nullptr);
    struct sigaction action = {}, kept = {};
    action.sa_sigaction = KeepInterruptedContext;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &action, &kept), 0);
    TParked parked;
    SpinWord = 0;
    std::thread thread([&] { ParkThroughBlob(parked, true); });
    // Whatever failed below, the thread leaves the blob and is joined, and
    // the signal gets its earlier handler back.
    struct TRelease {
        std::thread& Thread;
        const struct sigaction& Kept;
        ~TRelease()
        {
            SpinWord = 1;
            Thread.join();
            sigaction(SIGUSR2, &Kept, nullptr);
        }
    } release{thread, kept};
    // The thread spends all its time in the blob once there; a signal that
    // comes before (on the way in) is sent again.
    for (int round = 0; round < 3; ++round) {
        bool inside = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!inside && std::chrono::steady_clock::now() < until) {
            Interrupted = false;
            ASSERT_EQ(pthread_kill(thread.native_handle(), SIGUSR2), 0);
            while (!Interrupted && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            inside =
                Interrupted && CodeBlob().Holds(static_cast<uintptr_t>(InterruptedContext.uc_mcontext.gregs[REG_RIP]));
        }
        ASSERT_TRUE(inside) << "the thread never reached the blob";
        ExpectWalkedPastTheBlob(InterruptedContext, true);
    }
}

} // namespace
