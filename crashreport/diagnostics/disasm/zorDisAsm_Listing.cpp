// The disassembly listing of a function: its ranges in address order, labels,
// case and handler tables as data, source line numbers, the faulting
// instruction marked, and with a line limit only the lines around it.
//
// Normal context (the reporter's handler thread): allocates.
#include <algorithm>

#include "crashreport/diagnostics/disasm/zorDisAsm_Internal.h"
#include "crashreport/diagnostics/support/zorStrings.h"

using namespace zordisasm;

namespace {

const char* const DelimiterLine = "; ---------------------------------------------------------";
const char* const OrderError = "Internal error in ParseFunction while composing the disassembling string...  :-(";
// Columns of the listing, moved with the address width: where the mark goes,
// where the line-number column is inserted and where labels and table
// comments pad to (a branch's operand starts at OperandColumn).
constexpr size_t MarkColumn = static_cast<size_t>(ZorAddressDigits) + 1;
// The same column as MarkColumn: AddLine sets the mark first and AddLineNumber then inserts at
// this column, which pushes the mark to the right of the number instead of overwriting it.
constexpr size_t LineNumberColumn = static_cast<size_t>(ZorAddressDigits) + 1;
constexpr size_t MnemonicColumn = static_cast<size_t>(ZorAddressDigits) + 3;
constexpr size_t LabelWidth = 31;

std::string PlainHex(uint64_t value)
{
    return Int64ToHexTextA(value).substr(1); // without "$"
}

// Returns 0 for a value of 0, and LineNumberWidth relies on that: a width of 0 switches the
// line-number column off.
int DecimalDigits(uint64_t value)
{
    int digits = 0;
    for (; value != 0; value /= 10)
        ++digits;
    return digits;
}

// Compose settles the range order, the header and the number width, then RunPass walks the ranges
// and sends the lines through AddLine. With a line limit the walk runs twice: the counting pass
// finds where the exception line falls and sets Skip, the writing pass produces the text. Both
// passes must issue the same lines in the same order, otherwise Skip would point at the wrong
// place. The object holds references to its inputs, so these must outlive it.
class TListing {
public:
    TListing(const TDisAsmEnvironment& env, const TKnownRoutines& known, const TFunctionInfo& info,
             uintptr_t exceptAddress, bool autoDelimiters, int32_t lineLimit)
        : Env(env), Known(known), Info(info), Except(exceptAddress), Auto(autoDelimiters),
          Limit(lineLimit > 0 ? lineLimit : 0)
    {
    }

    std::string Compose()
    {
        std::vector<int> order;
        // The size condition stops a chain of ranges that runs in a circle. With 3 ranges the loop
        // ends at the latest with 4 entries, and the comparison below then returns the error text.
        for (int i = NextRangeInOrder(-1, Info); i >= 0 && order.size() <= Info.ranges.size();
             i = NextRangeInOrder(i, Info))
            order.push_back(i);
        if (order.size() != Info.ranges.size())
            return OrderError;
        Header = HeaderName();
        LineWidth = LineNumberWidth();
        // The counting pass has to come first because it leaves Skip for the writing pass; RunPass
        // resets the other counters but not Skip.
        if (Limit > 0)
            RunPass(order, true);
        RunPass(order, false);
        if (Truncated) {
            Out += "[...]";
        } else if (Out.size() >= 2 && Out.compare(Out.size() - 2, 2, "\r\n") == 0) {
            Out.resize(Out.size() - 2);
        }
        return Out;
    }

private:
    const TDisAsmEnvironment& Env;
    const TKnownRoutines& Known;
    const TFunctionInfo& Info;
    const uintptr_t Except;
    const bool Auto;
    const int32_t Limit;
    std::string Header;
    int LineWidth = 0;

    // The pass.
    bool Counting = false;
    int32_t Counter = 0;
    int32_t Skip = 0;
    // True until the first line at or behind the exception address has been counted; after that,
    // Counter counts the lines following it.
    bool ExceptAhead = true;
    bool Stopped = false;
    bool Truncated = false;
    std::string Out;
    enum TLast { lkNone, lkInstruction, lkEmpty, lkOther } Last = lkNone;
    uintptr_t LastInstruction = 0;
    // Set by instruction lines and cleared by Delimiter, so that OpenTable does not draw a second
    // delimiter directly after one.
    bool CodeSinceDelimiter = false;
    uint32_t CurrentLine = 0;
    // The addresses CurrentLine is valid for, LineEnd exclusive; AddLineNumber asks the hook again
    // only outside them or while CurrentLine is 0.
    uintptr_t LineStart = 0, LineEnd = 0;
    bool LineShown = false;
    uint32_t ShownLine = 0;

    // Prefers the export name, then the debug name, and falls back to "sub_" with the address. The
    // result serves as the entry's label and as the operand of branches to the entry.
    std::string HeaderName() const
    {
        std::string name = Env.exportNameOf != nullptr ? Env.exportNameOf(Env, Info.entry) : std::string();
        if (name.empty() && Env.debugNameOf != nullptr)
            name = Env.debugNameOf(Env, Info.entry);
        return name.empty() ? "sub_" + PlainHex(Info.entry) : "public " + name;
    }

    std::string LabelOf(uintptr_t address) const { return address == Info.entry ? Header : "loc_" + PlainHex(address); }

    int LineNumberWidth() const
    {
        if (DebugLineHook == nullptr)
            return 0;
        uint32_t line = 0;
        uintptr_t start = 0, end = 0;
        // The line of the function's last code byte sets the width, on the assumption that it is
        // about the highest number to be shown.
        DebugLineHook(Info.entry + Info.codeSize - 1, line, start, end);
        uint64_t value = line;
        if (value == 0 && Except != 0) {
            start = end = 0;
            DebugLineHook(Except, line, start, end);
            value = static_cast<uint64_t>(line) * 10;
        }
        return DecimalDigits(value);
    }

    // Step 6: one line of the listing. Instruction lines bring their address
    // column; the others get it here.
    void AddLine(uintptr_t address, const std::string* text, bool addressColumn, bool lookUpLine)
    {
        if (Stopped)
            return;
        // Checked before the line is counted, so exactly Limit lines follow the exception line,
        // and Truncated is set only when there really is a further line to leave out.
        if (Limit > 0 && !ExceptAhead && Counter >= Limit) {
            // Step 7: enough after the exception line.
            Stopped = true;
            Truncated = !Counting;
            return;
        }
        // Skipped lines are still counted below but never built, which also spares their
        // line-number lookups.
        if (!Counting && (Limit <= 0 || Counter >= Skip)) {
            std::string line;
            if (addressColumn) {
                line = AddressTextA(address);
                if (text != nullptr)
                    line += " " + *text;
            } else {
                line = *text;
                if (Except != 0 && address == Except && line.size() > MarkColumn)
                    line[MarkColumn] = '>';
            }
            AddLineNumber(address, line, lookUpLine);
            Out += line;
            Out += "\r\n";
        }
        if (Limit <= 0)
            return;
        ++Counter;
        // Without an exception address the very first line counts as the exception line. The
        // comparison is "at or behind", so an address inside an instruction still ends the search
        // at the next line, and a label at the address counts before its instruction does.
        if (ExceptAhead && (Except == 0 || address >= Except)) {
            // Up to a fifth more lines than the limit are kept in front rather than cut. The
            // 64-bit product keeps a large limit from overflowing.
            if (Counter > static_cast<int64_t>(Limit) * 12 / 10) {
                if (Counting) {
                    Skip = std::max(0, Counter - Limit - 2);
                } else {
                    Skip = 0;
                    KeepLastLines(static_cast<size_t>(Limit) + 1);
                }
            }
            Counter = 0;
            ExceptAhead = false;
            if (Counting)
                Stopped = true; // the counting pass has what it came for
        }
    }

    // Keeps the last count lines of the output, with "[...]" in front.
    void KeepLastLines(size_t count)
    {
        size_t at = Out.size() >= 2 ? Out.size() - 2 : 0; // before the line break that ends the output
        size_t found = 0;
        while (found < count && at > 0) {
            const size_t lf = Out.rfind('\n', at - 1);
            if (lf == std::string::npos)
                return; // fewer lines than that: nothing to cut
            at = lf;
            ++found;
        }
        if (found < count)
            return;
        // Here "at" is the line feed that ends the last dropped line, so the kept text starts one
        // behind it.
        Out = "[...]\r\n" + Out.substr(at + 1);
    }

    void AddLineNumber(uintptr_t address, std::string& line, bool lookUp)
    {
        if (LineWidth <= 0)
            return;
        if (lookUp && DebugLineHook != nullptr && address != 0 &&
            (CurrentLine == 0 || address < LineStart || address >= LineEnd))
            DebugLineHook(address, CurrentLine, LineStart, LineEnd);
        // A number is written when it differs from the last one shown; lines with the same number
        // get blanks of equal width, so the text stays aligned.
        if (!LineShown || CurrentLine != ShownLine) {
            const std::string number = CardToDecTextA(CurrentLine, LineWidth, '0');
            if (line.size() > LineNumberColumn)
                line.insert(LineNumberColumn, number + " ");
            else
                line += " " + number;
            LineShown = true;
            ShownLine = CurrentLine;
        } else if (line.size() > LineNumberColumn) {
            line.insert(LineNumberColumn, static_cast<size_t>(LineWidth) + 1, ' ');
        }
    }

    void EmptyLine(uintptr_t address)
    {
        AddLine(address, nullptr, true, false);
        Last = lkEmpty;
    }

    void TextLine(uintptr_t address, const std::string& text)
    {
        AddLine(address, &text, true, false);
        Last = lkOther;
    }

    void Delimiter(uintptr_t address)
    {
        const std::string text = DelimiterLine;
        AddLine(address, &text, true, false);
        Last = lkOther;
        CodeSinceDelimiter = false;
    }

    // Separates a table from code before it. After another table, or after a jump that already
    // drew its delimiter, nothing is added.
    void OpenTable(uintptr_t at)
    {
        if (!Auto)
            return;
        if (Last == lkInstruction)
            EmptyLine(LastInstruction);
        if (CodeSinceDelimiter) {
            Delimiter(at);
            EmptyLine(at);
        }
    }

    void CloseTable(uintptr_t at)
    {
        if (!Auto || Stopped)
            return;
        EmptyLine(at);
        Delimiter(at);
        EmptyLine(at);
    }

    void CaseTable(const TCodeRange& range)
    {
        OpenTable(range.start);
        bool first = true;
        // range.last is the last byte of the table, not the one behind it: 0x1000 to 0x100B gives
        // entries at 0x1000, 0x1004 and 0x1008. An incomplete entry at the end is left out.
        for (uintptr_t at = range.start; at + 3 <= range.last && !Stopped; at += 4) {
            uint32_t raw = 0;
            uint64_t value = 0;
            if (Env.memory->Read(at, &raw, 4)) {
                // 64-bit code keeps offsets from the table; 32-bit code addresses.
                value = Env.mode == TCodeMode::Bits64 ? range.start + static_cast<uint64_t>(static_cast<int32_t>(raw))
                                                      : raw;
            }
            std::string text = "  dd loc_" + PlainHex(value);
            if (first) {
                PadTo(text, LabelWidth);
                text += "  ; case jump table";
                first = false;
            }
            TextLine(at, text);
        }
        CloseTable(range.last);
    }

    // The table is a 4-byte count followed by pairs of 4-byte values: the class, 0 for the "else"
    // branch, and the handler's address. The entries are collected first because the column width
    // depends on them.
    void HandlerTable(const TCodeRange& range)
    {
        OpenTable(range.start);
        // This program has no class records to name the classes by.
        const std::string unknownClass = "EUnknown";
        uint32_t count = 0;
        Env.memory->Read(range.start, &count, 4);
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        // The range limits the count read from memory: a table of 20 bytes yields at most 2
        // entries, whatever its count says.
        for (uint32_t i = 0; i < count && range.start + 4 + 8 * static_cast<uintptr_t>(i) + 7 <= range.last; ++i) {
            uint32_t pair[2] = {0, 0};
            Env.memory->Read(range.start + 4 + 8 * static_cast<uintptr_t>(i), pair, 8);
            entries.push_back({pair[0], pair[1]});
        }
        size_t width = 1;
        for (const auto& e : entries)
            if (e.first != 0)
                width = std::max(width, unknownClass.size());
        for (size_t i = 0; i < entries.size() && !Stopped; ++i) {
            std::string text;
            if (entries[i].first != 0) {
                std::string name = unknownClass;
                PadTo(name, width);
                text = "  on " + name + " do";
            } else {
                // "  on " and " do" take 8 characters beside the name, "  else" takes 6, so 2 more
                // blanks line up the handler addresses.
                text = "  else" + std::string(width + 2, ' ');
            }
            text += " loc_" + PlainHex(entries[i].second);
            TextLine(range.start + 4 + 8 * i, text);
        }
        CloseTable(range.last);
    }

    bool IsRangeStart(uintptr_t address) const
    {
        for (const TCodeRange& r : Info.ranges)
            if (r.start == address)
                return true;
        return false;
    }

    void CodeRange(int index, const TCodeRange& range)
    {
        // A copy, because the decoder updates the state from instruction to instruction while Info
        // stays const.
        TRegState state = range.regState;
        for (uintptr_t at = range.start; at <= range.last && !Stopped;) {
            TInstrInfo in;
            std::string text = InstructionTextIn(Env, at, &state, true, &in);
            // Moving on by at least one byte keeps the loop from standing still.
            if (!in.valid || in.next <= at) {
                // Not expected in a valid analysis; the bytes are listed and the walk goes on.
                in.next = at + 1;
            } else if (in.isRelative && (in.isCall || in.isJump) && IsRangeStart(in.target)) {
                // The search starts at the mnemonic, so the blank found is the one that ends it;
                // everything behind it is replaced by the label. The extra blank below is for a
                // mnemonic that already reaches the operand column.
                const size_t blank = text.find(' ', MnemonicColumn);
                if (blank != std::string::npos) {
                    text.resize(blank);
                    PadTo(text, OperandColumn);
                    if (text.back() != ' ')
                        text += ' ';
                    text += LabelOf(in.target);
                }
            }
            AddLine(at, &text, false, true);
            Last = lkInstruction;
            LastInstruction = at;
            CodeSinceDelimiter = true;
            if (Auto && in.valid && (in.isCall || in.isJump || in.isReturn)) {
                // Nothing is added after the last instruction of the last range, so the listing
                // does not end in empty lines.
                const bool more = in.next <= range.last || NextRangeInOrder(index, Info) >= 0;
                if (more) {
                    EmptyLine(at);
                    // Decoded again because the opcode and ModRM bytes are needed here and
                    // TInstrInfo came without them; DecodeFull requires a fresh record.
                    TDecoded d;
                    DecodeFull(*Env.memory, at, nullptr, false, Env.mode, d);
                    const bool unconditional =
                        in.isReturn || (d.info.opcodeMap == 0 &&
                                        (d.opcode == 0xE9 || d.opcode == 0xEA || d.opcode == 0xEB ||
                                         (d.opcode == 0xFF && ((d.modRm >> 3) & 7) >= 4 && ((d.modRm >> 3) & 7) <= 5)));
                    // A jump to one of the known exception handlers gets no delimiter, so what
                    // follows it stays visually attached. Ruling out target 0 keeps an unresolved
                    // target from matching a routine whose address is 0.
                    const bool toHandler = in.target != 0 && (in.target == Known.anyExceptionHandler ||
                                                              in.target == Known.typedHandlerTableHandler ||
                                                              in.target == Known.finallyHandler);
                    if (unconditional && !toHandler) {
                        Delimiter(at);
                        EmptyLine(at);
                    }
                }
            }
            at = in.next;
        }
    }

    void RunPass(const std::vector<int>& order, bool counting)
    {
        Counting = counting;
        Counter = 0;
        ExceptAhead = true;
        Stopped = false;
        Truncated = false;
        Out.clear();
        Out.reserve(200);
        Last = lkNone;
        LastInstruction = 0;
        CodeSinceDelimiter = false;
        CurrentLine = 0;
        LineStart = LineEnd = 0;
        LineShown = false;
        for (int index : order) {
            if (Stopped)
                break;
            const TCodeRange& range = Info.ranges[static_cast<size_t>(index)];
            if (range.isCaseTable) {
                CaseTable(range);
                continue;
            }
            if (range.isHandlerTable) {
                HandlerTable(range);
                continue;
            }
            // Without automatic delimiters only the entry gets a label line, although CodeRange
            // still writes branches to other range starts as "loc_" names.
            if (range.start == Info.entry || (Auto && range.source != 0)) {
                if (Last == lkInstruction)
                    EmptyLine(LastInstruction);
                std::string label = LabelOf(range.start) + ":";
                if (range.start == Info.entry) {
                    PadTo(label, LabelWidth);
                    label += "  ; function entry point";
                }
                TextLine(range.start, label);
            }
            CodeRange(index, range);
        }
    }
};

} // namespace

std::string ParseFunctionIn(const TDisAsmEnvironment& env, const TKnownRoutines& known, uintptr_t entry,
                            uintptr_t exceptAddress, bool autoDelimiters, int32_t lineLimit, TFunctionInfo& info)
{
    // The caller's info is overwritten even when the analysis fails, so it can be inspected after
    // an empty result.
    info = AnalyseFunctionIn(env, entry, known);
    if (!info.valid)
        return "";
    return TListing(env, known, info, exceptAddress, autoDelimiters, lineLimit).Compose();
}

std::string ParseFunction(uintptr_t entry, uintptr_t exceptAddress, bool autoDelimiters, int32_t lineLimit,
                          TFunctionInfo& info)
{
    TDisAsmEnvironment env;
    SetProcessDisAsmEnvironment(env);
    // Runs with default-constructed known routines and the environment of the current process;
    // callers with their own environment use ParseFunctionIn.
    return ParseFunctionIn(env, TKnownRoutines{}, entry, exceptAddress, autoDelimiters, lineLimit, info);
}
