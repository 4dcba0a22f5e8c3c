// Instruction text: operands, prefixes, prefix-chosen names, "db" lines,
// register names of 64-bit code and the name and string comments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crashreport/diagnostics/disasm/zorDisAsm.h"
#include "crashreport/diagnostics/support/zorStrings.h"
#include "tests/crashreport/diagnostics/zorDisAsm_TestImage.h"

namespace {

// Names the fake image's base here; the tests work out the absolute addresses they expect from it,
// such as a target at offset 0x100 being $400100.
constexpr uintptr_t ImageBase = FakeImageBase;

// Returns the listing text with its address column, for the tests that check layout; the table
// tests strip that column with Body.
std::string Text(TFakeImage& image, size_t offset)
{
    return InstructionTextIn(image.env, TFakeImage::At(offset), nullptr, false);
}

// The text after the address column and its three blanks.
std::string Body(const std::string& line)
{
    // A line with nothing after the column gives an empty text. The size is tested first because
    // substr throws when its start lies past the end. In a text of several lines only the first
    // address column is removed.
    return line.size() > static_cast<size_t>(ZorAddressDigits) + 3 ? line.substr(ZorAddressDigits + 3) : "";
}

// Decodes one instruction at offset 0 of a fresh 32-bit image. The rest of the image is zero, so a
// decoder that reads too far finds zeros and not the next row's bytes.
std::string Text32(const std::vector<uint8_t>& code)
{
    TFakeImage image;
    image.Put(0, code);
    return Body(Text(image, 0));
}

// The same in 64-bit mode. The instruction lies at ImageBase itself, which the RIP-relative check
// below relies on for its expected address.
std::string Text64(const std::vector<uint8_t>& code)
{
    TFakeImage image(TCodeMode::Bits64);
    image.Put(0, code);
    return Body(Text(image, 0));
}

// Collapses runs of blanks, so that tests read the words and not the padding.
std::string Words(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // A blank is dropped after another blank and also at the start, where the result is still
        // empty. Other characters, line breaks included, pass through unchanged.
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace

// Reads operands of 32-bit code: memory forms, immediates, segment and address-size prefixes, and
// the x87, MMX and SSE registers. Each row is decoded in an image of its own, so rows can be added
// or moved freely.
TEST(ZorDisAsmText, Operands32)
{
    struct TRow {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // The first row in steps: 0x44 selects eax, a scale byte and an 8-bit displacement; 0x88 is
    // scale 4, index ecx, base eax; 0xF0 is -16, written -$10. Signs depend on the instruction:
    // the byte 0xFF is -1 for add, but push shows it widened as $ffffffff. With the prefix 0x67
    // the same kind of operand byte names 16-bit registers, hence bp+si.
    const TRow rows[] = {
        {{0x8B, 0x44, 0x88, 0xF0}, "mov eax, [eax+ecx*4-$10]"},
        {{0x8B, 0x45, 0x08}, "mov eax, [ebp+8]"},
        {{0x8B, 0x45, 0xF8}, "mov eax, [ebp-8]"},
        {{0x8B, 0x05, 0x78, 0x56, 0x34, 0x12}, "mov eax, [$12345678]"},
        {{0x8B, 0x04, 0x8D, 0x08, 0x00, 0x00, 0x00}, "mov eax, [ecx*4+8]"},
        {{0x80, 0x00, 0x05}, "add byte ptr [eax], 5"},
        {{0x66, 0x81, 0x00, 0x34, 0x12}, "add word ptr [eax], $1234"},
        {{0x83, 0xE8, 0xF0}, "sub eax, -$10"},
        {{0x83, 0xC0, 0xFF}, "add eax, -1"},
        {{0x6A, 0xFF}, "push $ffffffff"},
        {{0x64, 0x8B, 0x00}, "mov eax, fs:[eax]"},
        {{0x67, 0x8B, 0x42, 0x04}, "mov eax, [bp+si+4]"},
        {{0x88, 0x08}, "mov [eax], cl"},
        {{0xA1, 0x78, 0x56, 0x34, 0x12}, "mov eax, [$12345678]"},
        {{0xA2, 0x00, 0x10, 0x00, 0x00}, "mov [$1000], al"},
        {{0xD1, 0xE0}, "shl eax, 1"},
        {{0xD3, 0xE8}, "shr eax, cl"},
        {{0xC8, 0x10, 0x00, 0x01}, "enter $10, $1"},
        {{0x9A, 0x78, 0x56, 0x34, 0x12, 0x34, 0x12}, "call $1234:$12345678"},
        {{0xE6, 0x70}, "out $70, al"},
        {{0xEE}, "out dx, al"},
        {{0x87, 0xCA}, "xchg edx, ecx"},
        {{0x93}, "xchg eax, ebx"},
        {{0xD4, 0x0A}, "aam"},
        {{0xD8, 0xE1}, "fsub st, st(1)"},
        {{0xDC, 0xE1}, "fsubr st(1), st"},
        {{0xDD, 0x00}, "fld qword ptr [eax]"},
        {{0x0F, 0x6F, 0xC1}, "movq mm0, mm1"},
        {{0x66, 0x0F, 0x6F, 0xC1}, "movdqa xmm0, xmm1"},
        {{0xF3, 0x0F, 0x6F, 0xC1}, "movdqu xmm0, xmm1"},
        {{0xF2, 0x0F, 0x2A, 0xC0}, "cvtsi2sd xmm0, eax"},
        {{0xF3, 0x0F, 0x2D, 0xC1}, "cvtss2si eax, xmm1"},
        {{0x0F, 0x2E, 0xC1}, "ucomiss xmm0, xmm1"},
        {{0x0F, 0x20, 0xC0}, "mov eax, cr0"},
        {{0x0F, 0xB6, 0x00}, "movzx eax, byte ptr [eax]"},
        {{0x0F, 0xAE, 0xE8}, "lfence"},
        {{0x0F, 0x0F, 0xC1, 0x9E}, "pfadd mm0, mm1"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(Words(Text32(row.bytes)), row.text);
}

// Checks that a prefix is printed as a word of its own where it repeats or locks, and is absorbed
// into the name where it selects another instruction.
TEST(ZorDisAsmText, PrefixesAndNames)
{
    struct TRow {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // The byte 0xF3 is "rep" before 0xA5 but part of the opcode before 0F 10, giving movss. For 0F
    // 58 the prefixes none, 0x66, 0xF2 and 0xF3 choose addps, addpd, addsd and addss.
    const TRow rows[] = {
        {{0xF3, 0xA5}, "rep movsd"},
        {{0x66, 0xA5}, "movsw"},
        {{0xF2, 0xAE}, "repne scasb"},
        {{0xF0, 0xFF, 0x00}, "lock inc dword ptr [eax]"},
        {{0xF3, 0x0F, 0x10, 0xC1}, "movss xmm0, xmm1"},
        {{0x0F, 0x58, 0xC1}, "addps xmm0, xmm1"},
        {{0x66, 0x0F, 0x58, 0xC1}, "addpd xmm0, xmm1"},
        {{0xF2, 0x0F, 0x58, 0xC1}, "addsd xmm0, xmm1"},
        {{0xF3, 0x0F, 0x58, 0xC1}, "addss xmm0, xmm1"},
        {{0xF2, 0x0F, 0x7C, 0xC1}, "haddps xmm0, xmm1"},
        {{0x66, 0x0F, 0x7C, 0xC1}, "haddpd xmm0, xmm1"},
        {{0xD9, 0xE8}, "fld1"},
        {{0xDF, 0xE0}, "fnstsw ax"},
        {{0xCC}, "int 3"},
        {{0x0F, 0x94, 0xC0}, "setz al"},
        {{0x0F, 0x4C, 0xC1}, "cmovl eax, ecx"},
        {{0x0F, 0xA1}, "pop fs"},
        {{0x1E}, "push ds"},
        {{0x66, 0x98}, "cbw"},
        {{0xFF, 0x30}, "push dword ptr [eax]"},
        {{0x0F, 0xBA, 0xE0, 0x05}, "bt eax, 5"},
        {{0x0F, 0xAE, 0x38}, "clflush [eax]"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(Words(Text32(row.bytes)), row.text);
}

TEST(ZorDisAsmText, RelativeTargetsAndLayout)
{
    TFakeImage image;
    // A relative target counts from the end of the instruction: two bytes at $400010 end at
    // $400012, and $10 more gives $400022.
    image.Put(0x10, {0x75, 0x10});             // jnz +$10
    // The displacement -2 cancels the instruction's own two bytes, so the jump names its own
    // address, $400020.
    image.Put(0x20, {0xEB, 0xFE});             // jmp -2
    // Five bytes at $400030 end at $400035, and 5 more gives $40003a.
    image.Put(0x30, {0xE8, 0x05, 0, 0, 0});    // call +5
    image.Put(0x40, {0x0F, 0x84, 0, 0, 0, 0}); // jz +0
    EXPECT_EQ(Words(Body(Text(image, 0x10))), "jnz +$10 ($400022)");
    EXPECT_EQ(Words(Body(Text(image, 0x20))), "jmp -2 ($400020)");
    EXPECT_EQ(Words(Body(Text(image, 0x30))), "call +5 ($40003a)");
    // The address column and the operand column.
    const std::string line = Text(image, 0x10);
    // These checks take the raw line, since Words would hide a wrong number of blanks.
    EXPECT_EQ(line.substr(0, ZorAddressDigits + 3), AddressTextA(ImageBase + 0x10) + "   ");
    // Eleven is the three blanks after the address plus a mnemonic field eight wide: "jnz" and
    // five blanks.
    EXPECT_EQ(line.find("+$10"), static_cast<size_t>(ZorAddressDigits) + 11);
    // No operands: no padding.
    image.Put(0x50, {0xC3});
    EXPECT_EQ(Text(image, 0x50), AddressTextA(ImageBase + 0x50) + "   ret");
}

// Bytes that form no instruction are listed one to a line, each with its own address, joined by a
// carriage return and line feed. The whole text is compared because Body would strip only the
// first address.
TEST(ZorDisAsmText, InvalidBytesAreDbLines)
{
    TFakeImage image;
    // 0x8D is lea, which needs a memory operand; 0xC0 names a register instead, so the pair is
    // invalid.
    image.Put(0, {0x8D, 0xC0});
    EXPECT_EQ(Text(image, 0), AddressTextA(ImageBase) + "   db $8d\r\n" + AddressTextA(ImageBase + 1) + "   db $c0");
    image.Put(0x10, {0x0F, 0x04});
    EXPECT_EQ(Text(image, 0x10),
              AddressTextA(ImageBase + 0x10) + "   db $0f\r\n" + AddressTextA(ImageBase + 0x11) + "   db $04");
}

// Reads the 64-bit register names and the instructions whose name or operand size depends on the
// REX prefix, 0x40 to 0x4F.
TEST(ZorDisAsmText, Registers64)
{
    struct TRow {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // REX bits widen the operand or add 8 to a register number: 0x4D sets the width and extends
    // both registers, so 0xF9 reads r15 and r9 in place of edi and ecx. Even an empty REX matters:
    // 88 F0 is dh, 40 88 F0 is sil. In the r12 row, 0x42 extends index 4, which without it would
    // mean no index at all.
    const TRow rows[] = {
        {{0x48, 0x8B, 0xC1}, "mov rax, rcx"},
        {{0x44, 0x8B, 0xC1}, "mov r8d, ecx"},
        {{0x4D, 0x8B, 0xF9}, "mov r15, r9"},
        {{0x40, 0x88, 0xF0}, "mov al, sil"},
        {{0x88, 0xF0}, "mov al, dh"},
        {{0x41, 0xB0, 0x05}, "mov r8b, 5"},
        {{0x66, 0x41, 0x89, 0xC0}, "mov r8w, ax"},
        {{0x41, 0x50}, "push r8"},
        {{0x55}, "push rbp"},
        {{0x48, 0x8B, 0x44, 0x24, 0x08}, "mov rax, [rsp+8]"},
        {{0x42, 0x8B, 0x04, 0xA0}, "mov eax, [rax+r12*4]"},
        {{0x48, 0xC7, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF}, "mov rax, $ffffffffffffffff"},
        {{0x48, 0x83, 0x00, 0x01}, "add qword ptr [rax], 1"},
        {{0xFF, 0x30}, "push qword ptr [rax]"},
        {{0x48, 0x63, 0xC7}, "movsxd rax, edi"},
        {{0x48, 0x98}, "cdqe"},
        {{0x48, 0x99}, "cqo"},
        {{0xF3, 0x48, 0xAB}, "rep stosq"},
        {{0xF3, 0x0F, 0x1E, 0xFA}, "endbr64"},
        {{0x0F, 0x0B}, "ud2"},
        {{0x0F, 0x05}, "syscall"},
        {{0x66, 0x48, 0x0F, 0x6E, 0xC0}, "movq xmm0, rax"},
        {{0x44, 0x0F, 0x28, 0xC1}, "movaps xmm8, xmm1"},
        {{0x64, 0x48, 0x8B, 0x04, 0x25, 0x28, 0x00, 0x00, 0x00}, "mov rax, fs:[$28]"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(Words(Text64(row.bytes)), row.text);
    // RIP-relative operands are written with the address they name.
    const std::string rip = Words(Text64({0x48, 0x8B, 0x05, 0x10, 0x00, 0x00, 0x00}));
    // The instruction is seven bytes long and the displacement counts from its end: $400000 + 7 +
    // $10 is $400017.
    EXPECT_EQ(rip, "mov rax, [" + Int64ToHexTextA(ImageBase + 7 + 0x10) + "]");
}

TEST(ZorDisAsmText, NameComment)
{
    TFakeImage image;
    // Replaces the image's own lookup, so just $400100 has a name and the names map is not
    // consulted.
    image.env.exportNameOf = [](const TDisAsmEnvironment&, uintptr_t address) {
        return address == ImageBase + 0x100 ? std::string("TargetRoutine") : std::string();
    };
    // The suffix is offered for any address. The last call of this test therefore also shows that
    // a suffix alone makes no comment.
    image.env.moduleSuffixOf = [](const TDisAsmEnvironment&, uintptr_t) { return std::string(" (libfake.so)"); };
    image.Put(0, {0xE8, 0xFB, 0x00, 0x00, 0x00}); // call $400100
    const std::string line = Text(image, 0);
    const size_t comment = line.find("  ; ");
    // A short instruction is padded so that its comment starts at a fixed column, counted here
    // from the first of the two blanks before the semicolon.
    EXPECT_EQ(comment, static_cast<size_t>(ZorAddressDigits) + 32);
    EXPECT_EQ(line.substr(comment), "  ; TargetRoutine (libfake.so)");
    // A thunk without a name of its own takes the name of where it jumps.
    image.Put(0x20, {0xE8, 0x1B, 0x00, 0x00, 0x00}); // call $400040
    // The call at offset 0x20 ends at 0x25 and reaches 0x40; this jump ends at 0x45 and, with 0xBB
    // more, reaches 0x100, the named address.
    image.Put(0x40, {0xE9, 0xBB, 0x00, 0x00, 0x00}); // jmp $400100
    EXPECT_NE(Text(image, 0x20).find("  ; TargetRoutine"), std::string::npos);
    // No name: no comment.
    image.Put(0x60, {0xE8, 0x00, 0x01, 0x00, 0x00});
    // The call goes to $400165, which holds zero bytes: neither a name nor a jump to follow.
    EXPECT_EQ(Text(image, 0x60).find(';'), std::string::npos);
}

TEST(ZorDisAsmText, StringComment)
{
    TFakeImage image;
    const char hello[] = "Hello, world";
    // The size of the array includes the closing zero, which ends the text in the image.
    memcpy(image.bytes.data() + 0x200, hello, sizeof(hello));
    const uint8_t binary[] = {0x01, 0x02, 0x03, 0xFF, 0x7F, 0x80, 0x00};
    memcpy(image.bytes.data() + 0x300, binary, sizeof(binary));
    // The operand is little-endian: 00 02 40 00 is $00400200, where the text was put.
    image.Put(0, {0xB8, 0x00, 0x02, 0x40, 0x00});    // mov eax, $400200
    image.Put(0x10, {0xB8, 0x00, 0x03, 0x40, 0x00}); // mov eax, $400300
    image.Put(0x20, {0xB8, 0xF0, 0x0F, 0x40, 0x00}); // mov eax, $400ff0: too close to the image's end
    const std::string line = Text(image, 0);
    EXPECT_EQ(line.substr(line.find("  ; ")), "  ; 'Hello, world'");
    EXPECT_EQ(line.find("  ; "), static_cast<size_t>(ZorAddressDigits) + 32);
    EXPECT_EQ(Text(image, 0x10).find(';'), std::string::npos);
    EXPECT_EQ(Text(image, 0x20).find(';'), std::string::npos);
    // Reading through a pointer: mov eax, [$400400] where $400400 holds $400200.
    const uint32_t pointer = ImageBase + 0x200;
    // Four bytes, the pointer size of the 32-bit code being read.
    memcpy(image.bytes.data() + 0x400, &pointer, 4);
    // In 32-bit code the operand byte 0x05 means an absolute address; in 64-bit code the same byte
    // would be RIP-relative.
    image.Put(0x30, {0x8B, 0x05, 0x00, 0x04, 0x40, 0x00});
    const std::string through = Text(image, 0x30);
    EXPECT_NE(through.find("  ; 'Hello, world'"), std::string::npos) << through;
}

TEST(ZorDisAsmText, StringCommentReadsSafelyAtAGap)
{
    // The image claims more than is readable: the text is cut at the
    // readable end instead of faulting.
    std::vector<uint8_t> bytes(0x200, 0);
    const char text[] = "Readable text up to the end";
    // Copies 16 of the characters, "Readable text up", into the last 16 bytes. No closing zero
    // follows, so only the end of the readable memory can stop the reader.
    memcpy(bytes.data() + 0x200 - 16, text, 16);
    TBufferMemory memory(ImageBase, bytes.data(), bytes.size());
    TDisAsmEnvironment env;
    env.memory = &memory;
    env.mode = TCodeMode::Bits32;
    // Reports 0x1000 bytes while the buffer has 0x200, so a check against the image's size alone
    // would let the read run on.
    env.imageOf = [](const TDisAsmEnvironment&, uintptr_t, uintptr_t& base, uintptr_t& size) {
        base = ImageBase;
        size = 0x1000;
        return true;
    };
    // The comment is appended to what the line already holds, so the check looks from the "  ; "
    // onwards.
    std::string line = "x";
    AddStringCommentIn(env, ImageBase, ImageBase + 0x200 - 16, false, line);
    EXPECT_EQ(line.substr(line.find("  ; ")), "  ; 'Readable text up'");
}

namespace {
// Kept out of line so that the function has a body of its own, with the load of the text's address
// in it.
__attribute__((noinline)) const char* HelloText()
{
    return "Hello from the listing";
}
} // namespace

TEST(ZorDisAsmText, StringCommentInThisProgram)
{
    // The function loads the text's address RIP-relative; the comment shows it.
    // Instrumented, the load comes after the coverage counter's update.
    const uintptr_t at = reinterpret_cast<uintptr_t>(&HelloText);
    TInstrInfo info;
    std::string text;
    uintptr_t address = at;
    // Steps through at most 32 instructions and stops at the first one with a string comment. The
    // limit keeps a missing comment from sending the loop on through whatever code follows.
    for (int i = 0; i < 32 && text.find("  ; '") == std::string::npos; ++i) {
        text = InstructionText(address, nullptr, false, &info);
        // An invalid instruction ends the test at once, since the next address comes from this
        // decode.
        ASSERT_TRUE(info.valid) << text;
        address = info.next;
    }
    EXPECT_NE(text.find("  ; 'Hello from the listing'"), std::string::npos) << text;
    EXPECT_STREQ(HelloText(), "Hello from the listing");
}
