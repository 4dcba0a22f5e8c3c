/*
 * Drives a repeatable run of the game from a text script and reports what came of it.
 * ParseReplayScript turns the text into steps; Replay_Begin installs the frame and present hooks,
 * and in test mode a fixed clock and local time. From then on ReplayFrameStart counts each frame
 * and runs the steps that are due, while WriteShot saves a requested picture at that frame's
 * present. The shared state is the Run record and the frame counter, from which the fixed clock,
 * the local time and later seeds are derived. Replay_Begin must come before the first counted
 * frame, and Replay_Reset takes the hooks and time sources out again.
 */
#include "screens/front/Duskmarch_Replay.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>

#include <unistd.h>

#include "engine/QX9_System.h"
#include "engine/QX9_System_Window.h"
#include "model/Support.h"
#include "model/save/SavedGame.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Digest.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Particles.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/resources/QX9_Render_Png.h"
#include "render/QX9_Render_Scenes.h"
#include "screens/front/Duskmarch_FrontWiring.h"
#include "screens/Duskmarch_MapControl.h"
#include "screens/front/Duskmarch_InputRecorder.h"
#include "screens/front/Duskmarch_InputRecorderState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/battle/Duskmarch_Battle_Input.h"
#include "screens/battle/Duskmarch_Battle_Log.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud.h"

namespace {

// The moment the program image was set up: start-up phases count from here.
const std::chrono::steady_clock::time_point ProgramEntry = std::chrono::steady_clock::now();
// Held while a phase line is written and flushed, so that lines reported from different threads
// don't mix.
std::mutex StartupPhaseLock;

// Read by the engine clock, which the loader thread samples too.
std::atomic<int32_t> FrameNumber{0};

// The real timer's value at program start: the fixed clock counts from it.
constexpr uint32_t FixedTimerStart = 60000;
// Local time of a test run: 2025-01-01 12:00:00 plus the engine time.
constexpr int64_t FixedLocalStart = 1735732800;

// ---------------------------------------------------------------------------
// Number words

bool ParseInt64(const std::string& word, int64_t low, int64_t high, int64_t& value)
{
    // The value is written only when the whole word is a number within low..high; on failure the
    // caller's variable keeps what it held.
    if (word.empty())
        return false;
    const char* first = word.data();
    const char* last = word.data() + word.size();
    int base = 10;
    // The size must exceed 2, so a bare "0x" stays decimal and fails at the 'x' instead of
    // counting as a number without digits. "0x1F" is read from the '1' in base 16 and gives 31.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        first += 2;
        base = 16;
    }
    int64_t parsed = 0;
    const auto [end, ec] = std::from_chars(first, last, parsed, base);
    // from_chars stops at the first character it can't use and still reports success, so the end
    // must be compared too: "12ab" parses as 12 with "ab" left over and is refused here.
    if (ec != std::errc() || end != last || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// Parses through ParseInt64 and then narrows. The range check is what makes the cast lossless, so
// low and high must themselves lie within int32_t.
bool ParseInt32(const std::string& word, int64_t low, int64_t high, int32_t& value)
{
    int64_t parsed = 0;
    if (!ParseInt64(word, low, high, parsed))
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// ---------------------------------------------------------------------------
// Script lines

struct TNamedKey {
    // Must be lower case: ParseVirtualKey lowers the script's word before it compares.
    const char* Name;
    uint8_t Key;
};
constexpr TNamedKey NamedKeys[] = {
    {"esc", VK_ESCAPE},  {"escape", VK_ESCAPE},   {"enter", VK_RETURN},   {"return", VK_RETURN}, {"space", VK_SPACE},
    {"tab", VK_TAB},     {"back", VK_BACK},       {"backspace", VK_BACK}, {"left", VK_LEFT},     {"right", VK_RIGHT},
    {"up", VK_UP},       {"down", VK_DOWN},       {"home", VK_HOME},      {"end", VK_END},       {"delete", VK_DELETE},
    {"shift", VK_SHIFT}, {"control", VK_CONTROL}, {"console", VK_OEM_3},
};

// A virtual key: a number (decimal or 0x hex) 1..255, a letter or digit, a
// function key "F1".."F12" or one of the names above.
bool ParseVirtualKey(const std::string& word, int32_t& key)
{
    // A single character is taken as the key it names, never as a key code: "5" is the digit key
    // with code 0x35. To give code 5 as a number, the script needs two or more characters, such as
    // "0x5".
    if (word.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            key = c;
            return true;
        }
        return false;
    }
    const std::string lower = LowerCaseStr(word);
    for (const TNamedKey& named : NamedKeys)
        if (lower == named.Name) {
            key = named.Key;
            return true;
        }
    int32_t function = 0;
    // The check on lower[1] keeps out forms the number parser would accept after the 'f', such as
    // "f01" or "f0x5". "F12" gives 12 and so VK_F1 + 11. A word that fails here goes on to the
    // plain number below.
    if (lower[0] == 'f' && ParseInt32(lower.substr(1), 1, 12, function) && lower[1] != '0') {
        key = VK_F1 + function - 1;
        return true;
    }
    return ParseInt32(word, 1, 255, key);
}

// Appends one code point as UTF-8.
void PutUtf8(std::string& out, uint32_t c)
{
    // The lead byte carries the length mark and the top bits, and every further byte carries six
    // bits under the mark 0x80. For U+00E9, 0xE9 >> 6 is 3 and gives 0xC3, and 0xE9 & 0x3F is 0x29
    // and gives 0xA9.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Reads one UTF-8 sequence at text[at]; false for a malformed one.
bool TakeUtf8(const std::string& text, size_t& at, uint32_t& c)
{
    // The caller must make sure that at lies inside the text. The position moves only when a
    // sequence is accepted, whereas c may hold a partial value after a failure.
    const auto lead = static_cast<uint8_t>(text[at]);
    int more = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        c = lead;
        ++at;
        return true;
    }
    if ((lead & 0xE0) == 0xC0) {
        c = lead & 0x1F;
        more = 1;
        // The smallest code point that needs this length. It is compared once the sequence is
        // read, to refuse a character written with more bytes than it needs, such as 0xC0 0x80 for
        // zero.
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        c = lead & 0x0F;
        more = 2;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        c = lead & 0x07;
        more = 3;
        least = 0x10000;
    } else {
        return false;
    }
    // The lead byte and all its followers must fit: with more = 2, at least three bytes have to
    // remain, or the loop below would read past the end.
    if (text.size() - at <= static_cast<size_t>(more))
        return false;
    for (int i = 1; i <= more; ++i) {
        const auto next = static_cast<uint8_t>(text[at + static_cast<size_t>(i)]);
        if ((next & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    at += static_cast<size_t>(more) + 1;
    return true;
}

// The words of a line: runs of non-blanks, or a quoted text (decoded into
// UTF-16, its escapes resolved). False with the reason on a bad text.
struct TWord {
    // Filled for an unquoted word only. A quoted one leaves it empty and puts its content in Text,
    // so Quoted has to be checked before either is trusted to hold the word.
    std::string Plain;
    std::u16string Text;
    bool Quoted = false;
};

// Walks the line once and appends to words, which the caller passes in empty. Blanks are spaces
// and tabs. A quote opens a text only at the start of a word; inside an unquoted word it is an
// ordinary character. On failure, words may already hold the words before the bad one.
bool SplitWords(const std::string& line, std::vector<TWord>& words, std::string& error)
{
    size_t at = 0;
    while (true) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        if (at >= line.size())
            return true;
        TWord word;
        if (line[at] != '"') {
            const size_t start = at;
            while (at < line.size() && line[at] != ' ' && line[at] != '\t')
                ++at;
            word.Plain = line.substr(start, at - start);
            words.push_back(std::move(word));
            continue;
        }
        word.Quoted = true;
        ++at;
        bool closed = false;
        while (at < line.size()) {
            const char c = line[at];
            if (c == '"') {
                closed = true;
                ++at;
                break;
            }
            if (c == '\\') {
                if (at + 1 >= line.size()) {
                    error = "a text ends inside an escape";
                    return false;
                }
                const char e = line[at + 1];
                if (e == '"' || e == '\\') {
                    word.Text.push_back(static_cast<char16_t>(e));
                    at += 2;
                    continue;
                }
                int32_t unit = 0;
                if (e == 'u' && at + 6 <= line.size() && ParseInt32("0x" + line.substr(at + 2, 4), 0, 0xFFFF, unit) &&
                    line.substr(at + 2, 4).find_first_of("+-") == std::string::npos) {
                    word.Text.push_back(static_cast<char16_t>(unit));
                    at += 6;
                    continue;
                }
                error = "unknown escape in a text (\\\", \\\\ and \\uXXXX are known)";
                return false;
            }
            uint32_t code = 0;
            if (!TakeUtf8(line, at, code)) {
                error = "a text is not UTF-8";
                return false;
            }
            if (code >= 0x10000) {
                // UTF-16 needs two units above U+FFFF. For U+1F600 the rest is 0xF600: its upper
                // ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
                code -= 0x10000;
                word.Text.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
                word.Text.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
            } else {
                word.Text.push_back(static_cast<char16_t>(code));
            }
        }
        if (!closed) {
            error = "a text has no closing quote";
            return false;
        }
        // Without this, "abc"def would quietly become two words, a text and then def.
        if (at < line.size() && line[at] != ' ' && line[at] != '\t') {
            error = "a text must be followed by a blank";
            return false;
        }
        words.push_back(std::move(word));
    }
}

// Checks a name that WriteShot joins to the shots folder. With no separators allowed and no dot in
// front, the name can't lead out of that folder or be ".."; a dot further in, as in "menu.1", is
// fine. The limit is 100 characters.
bool IsShotName(const std::string& name)
{
    if (name.empty() || name[0] == '.' || name.size() > 100)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// The upper limit for the counts of "frames" and "wait-window", which the run adds to or compares
// with frame numbers. A larger number is a script error.
constexpr int64_t MaxFrames = 10000000;

// The words of one step (the "at FRAME" lead already taken off), and where
// the reason goes when they don't make a step.
struct TStepWords {
    // Words and Error refer to objects of the caller, so a TStepWords is only good for the
    // duration of one ParseStep call.
    const std::vector<TWord>& Words;
    size_t First;
    std::string& Error;

    size_t Count() const { return Words.size() - First; }
    // Index 0 is the step's name and the arguments start at 1. There is no bounds check, so a
    // parser calls Expect or looks at Count before it reads an argument.
    const std::string& Word(size_t i) const { return Words[First + i].Plain; }
    bool Quoted(size_t i) const { return Words[First + i].Quoted; }
    bool Fail(const std::string& reason) const
    {
        Error = reason;
        return false;
    }
    // Whether the step has exactly n words; the reason names its form when not.
    bool Expect(size_t n, const char* form) const
    {
        // The count includes the step's own name, so "move X Y" expects 3.
        if (Count() == n)
            return true;
        return Fail(std::string(Count() < n ? "missing words" : "too many words") + ": \"" + form + "\" expected");
    }
};

// One parser per step name; each sets the step's Op and its values.
bool ParseFramesStep(const TStepWords& w, TScriptStep& step)
{
    // Op is set before the words are checked. That does no harm, because ParseReplayScript drops
    // the step together with all earlier ones when its parser fails.
    step.Op = TScriptOp::Frames;
    if (!w.Expect(2, "frames N"))
        return false;
    if (!ParseInt32(w.Word(1), 0, MaxFrames, step.A))
        return w.Fail("bad frame count \"" + w.Word(1) + "\"");
    return true;
}

bool ParseMoveStep(const TStepWords& w, TScriptStep& step)
{
    step.Op = TScriptOp::Move;
    if (!w.Expect(3, "move X Y"))
        return false;
    if (!ParseInt32(w.Word(1), 0, 32767, step.A) || !ParseInt32(w.Word(2), 0, 32767, step.B))
        return w.Fail("bad position \"" + w.Word(1) + " " + w.Word(2) + "\"");
    return true;
}

bool ParseButtonStep(const TStepWords& w, TScriptStep& step)
{
    // Serves both "down" and "up", which is why it reads the step's own name to choose the
    // operation.
    step.Op = w.Word(0) == "down" ? TScriptOp::Down : TScriptOp::Up;
    if (!w.Expect(2, "down|up left|right"))
        return false;
    if (w.Word(1) != "left" && w.Word(1) != "right")
        return w.Fail("bad button \"" + w.Word(1) + "\" (left or right)");
    step.Right = w.Word(1) == "right";
    return true;
}

bool ParseClickStep(const TStepWords& w, TScriptStep& step)
{
    step.Op = TScriptOp::Click;
    if (!w.Expect(2, "click NAME"))
        return false;
    // Any name is accepted here. Whether the active window has such an element is only known when
    // the step runs, and a missing one then ends the run.
    step.Name = w.Word(1);
    return true;
}

bool ParseKeyStep(const TStepWords& w, TScriptStep& step)
{
    if (!w.Expect(3, "key down|up VK"))
        return false;
    if (w.Word(1) != "down" && w.Word(1) != "up")
        return w.Fail("bad key action \"" + w.Word(1) + "\" (down or up)");
    step.Op = w.Word(1) == "down" ? TScriptOp::KeyDown : TScriptOp::KeyUp;
    if (!ParseVirtualKey(w.Word(2), step.A))
        return w.Fail("bad key \"" + w.Word(2) + "\"");
    return true;
}

bool ParsePressStep(const TStepWords& w, TScriptStep& step)
{
    step.Op = TScriptOp::Press;
    if (!w.Expect(2, "press VK"))
        return false;
    if (!ParseVirtualKey(w.Word(1), step.A))
        return w.Fail("bad key \"" + w.Word(1) + "\"");
    return true;
}

bool ParseWheelStep(const TStepWords& w, TScriptStep& step)
{
    step.Op = TScriptOp::Wheel;
    if (!w.Expect(2, "wheel N"))
        return false;
    // Zero lies within the range but would turn nothing, so it is refused as a mistake in the
    // script.
    if (!ParseInt32(w.Word(1), -32768, 32767, step.A) || step.A == 0)
        return w.Fail("bad wheel delta \"" + w.Word(1) + "\"");
    return true;
}

bool ParseTextStep(const TStepWords& w, TScriptStep& step)
{
    step.Op = TScriptOp::Text;
    if (!w.Expect(2, "text \"...\""))
        return false;
    if (!w.Quoted(1))
        return w.Fail("the text must be quoted");
    // Takes the decoded text, not Plain, which is empty for a quoted word. An empty text "" is
    // accepted.
    step.Text = w.Words[w.First + 1].Text;
    return true;
}

bool ParseWaitWindowStep(const TStepWords& w, TScriptStep& step)
{
    step.Op = TScriptOp::WaitWindow;
    if (!w.Expect(3, "wait-window NAME N"))
        return false;
    step.Name = w.Word(1);
    // At least one frame: the step runs again in each later frame until the window is active or
    // the limit has passed.
    if (!ParseInt32(w.Word(2), 1, MaxFrames, step.A))
        return w.Fail("bad frame limit \"" + w.Word(2) + "\"");
    return true;
}

// "shot NAME" and "camera NAME": the name goes into a file name or an
// output line, so it keeps to the same few characters.
bool ParseShotStep(const TStepWords& w, TScriptStep& step)
{
    const std::string& op = w.Word(0);
    step.Op = op == "shot" ? TScriptOp::Shot : TScriptOp::Camera;
    if (!w.Expect(2, (op + " NAME").c_str()))
        return false;
    if (!IsShotName(w.Word(1)))
        return w.Fail("bad " + op + " name \"" + w.Word(1) + "\" (letters, digits, '_', '-', '.')");
    step.Name = w.Word(1);
    return true;
}

bool ParsePointStep(const TStepWords& w, TScriptStep& step)
{
    step.Op = TScriptOp::Point;
    // The form depends on the second word, which may be missing, so Count is checked before it is
    // read. "cell" takes two numbers and makes four words; "army" and "building" take one and make
    // three. With the word missing, Expect reports the shorter form.
    step.Name = w.Count() > 1 ? w.Word(1) : std::string();
    const bool cell = step.Name == "cell";
    if (!w.Expect(cell ? 4 : 3, cell ? "point cell X Z" : "point army|building N"))
        return false;
    if (!cell && step.Name != "army" && step.Name != "building")
        return w.Fail("bad thing \"" + step.Name + "\" (army, building or cell)");
    if (!ParseInt32(w.Word(2), 0, 65535, step.A) || (cell && !ParseInt32(w.Word(3), 0, 65535, step.B)))
        return w.Fail("bad number in \"point " + step.Name + "\"");
    return true;
}

bool ParseProbeStep(const TStepWords& w, TScriptStep& step)
{
    step.Op = TScriptOp::Probe;
    if (!w.Expect(2, "probe NAME"))
        return false;
    if (!IsShotName(w.Word(1)))
        return w.Fail("bad probe name \"" + w.Word(1) + "\" (letters, digits, '_', '-', '.')");
    step.Name = w.Word(1);
    return true;
}

bool ParseQuitStep(const TStepWords& w, TScriptStep& step)
{
    step.Op = TScriptOp::Quit;
    return w.Expect(1, "quit");
}

bool ParseReleaseStep(const TStepWords& w, TScriptStep& step)
{
    step.Op = TScriptOp::Release;
    return w.Expect(1, "release");
}

// Ties a step's name to its parser. A parser listed under two names tells them apart by Word(0).
struct TStepParser {
    const char* Name;
    bool (*Parse)(const TStepWords& w, TScriptStep& step);
};
// A new step needs its entry here, a TScriptOp value and a case in RunScriptSteps. Names are
// compared exactly, so they are case-sensitive, unlike key names.
const TStepParser StepParsers[] = {
    {"frames", ParseFramesStep}, {"move", ParseMoveStep},
    {"down", ParseButtonStep},   {"up", ParseButtonStep},
    {"click", ParseClickStep},   {"key", ParseKeyStep},
    {"press", ParsePressStep},   {"wheel", ParseWheelStep},
    {"text", ParseTextStep},     {"wait-window", ParseWaitWindowStep},
    {"shot", ParseShotStep},     {"camera", ParseShotStep},
    {"point", ParsePointStep},   {"probe", ParseProbeStep},
    {"quit", ParseQuitStep},     {"release", ParseReleaseStep},
};

// One step from its words (the "at FRAME" lead already taken off).
bool ParseStep(const std::vector<TWord>& words, size_t first, TScriptStep& step, std::string& error)
{
    const TStepWords w{words, first, error};
    // The parsers read Plain, which is empty for a quoted word, so a stray text is refused here
    // with a clear reason before any of them sees it. The one exception is the first argument of
    // "text".
    for (size_t i = 1; i < w.Count(); ++i)
        if (w.Quoted(i) && !(w.Word(0) == "text" && i == 1))
            return w.Fail("a quoted text is only allowed after \"text\"");
    if (w.Quoted(0))
        return w.Fail("a step starts with its name, not a text");
    const std::string& op = w.Word(0);
    for (const TStepParser& parser : StepParsers)
        if (op == parser.Name)
            return parser.Parse(w, step);
    return w.Fail("unknown step \"" + op + "\"");
}

// ---------------------------------------------------------------------------
// The running script

struct TReplayRun {
    // Filled once by Replay_Begin and not changed while the steps run, so RunScriptSteps can hold
    // a reference into it.
    std::vector<TScriptStep> Steps;
    size_t Index = 0;
    int32_t WaitUntil = 0; // no step runs before this frame
    // Shared by "click", "press" and "wait-window". Each must leave it at 0 when it completes, or
    // the next of them would start in its second half.
    int32_t Phase = 0;     // the second half of a click or press
    int32_t PhaseStart = 0;
    std::string ShotName; // asked for in ShotFrame
    int32_t ShotLine = 0;
    int32_t ShotFrame = -1;
    // The last frame whose present was seen. It lets only the first of several presents in a frame
    // take the shot.
    int32_t LastPresentFrame = -1;
    bool Scripted = false;
    // No more steps run. Set at the end of the script, after a failure and by "release"; in the
    // last case the program itself goes on.
    bool Done = false;
    bool DigestPrinted = false;
    bool Released = false; // the X server's input reaches the game
    int32_t ExitCode = 0;
    std::string LastActiveWindow;
};
TReplayRun Run;

// Asks the input's processor first, then the general one. When no window is active, as between two
// screens, the last one seen by ReplayFrameStart is given, so the digest and the probes still have
// a name.
std::string ActiveWindowName()
{
    const TGUI_Processor* processor = GUI_Input.Processor != nullptr ? GUI_Input.Processor : GUIProcessor;
    if (processor != nullptr && processor->ActiveWindow != nullptr)
        return processor->ActiveWindow->Name;
    return Run.LastActiveWindow;
}

std::vector<std::string> UserFolderFiles()
{
    std::vector<std::string> names;
    // Without a user folder the search pattern would be a bare "*" and would list some other
    // folder's files.
    if (UserFolder.empty())
        return names;
    TOSFindHandle handle = INVALID_FIND_HANDLE;
    TOSFindData data;
    if (OS_FindFirstFile(UserFolder + "*", handle, data) != 0)
        return names;
    do {
        // Bit 16 marks a directory, so only plain files are listed. Their order is whatever the
        // search returns; ReplayDigest sorts them.
        if ((data.Attributes & 16u) == 0)
            names.push_back(data.Name);
    } while (OS_FindNextFile(handle, data) == 0);
    OS_FindClose(handle);
    return names;
}

void PrintDigest()
{
    // Both the end of the script and Replay_ExitCode come here, and only the first call may print,
    // so the output holds one digest line.
    if (Run.DigestPrinted)
        return;
    Run.DigestPrinted = true;
    TReplayDigestInput input;
    // Without a loaded scenario there is no world to digest, so World is left alone and
    // ReplayDigest skips it.
    input.ScenarioLoaded = !LastScenarioName.empty();
    if (input.ScenarioLoaded)
        input.World = WorldDigest();
    input.GameClock = GameClock;
    input.ActiveWindow = ActiveWindowName();
    input.Frames = FrameNumber.load();
    input.UserFiles = UserFolderFiles();
    std::printf("%s\n", FormatReplayDigest(ReplayDigest(input)).c_str());
    std::fflush(stdout);
}

// The map camera's pose as the screens that fly it see it (pitch in
// degrees, zoom the share of the wheel's range), for a test to compare: the
// step takes no frame and changes nothing, so a script that reads the
// camera plays as one that doesn't.
void PrintMapCamera(const std::string& name)
{
    TMapCameraPose pose;
    MapControl.GetCameraPose(pose);
    std::printf("map-camera %s %.6f %.6f %.6f %.6f %.6f %.6f\n", name.c_str(), pose.Pitch, pose.Yaw, pose.Zoom, pose.X,
                pose.Y, pose.Z);
    std::fflush(stdout);
}

// A step that can't be done ends the run with exit code 2.
void FailRun(int32_t line, const std::string& reason)
{
    std::fprintf(stderr, "replay: script line %d: %s\n", line, reason.c_str());
    std::fflush(stderr);
    Run.ExitCode = 2;
    Run.Done = true;
    PostQuitMessage(2);
}

void FinishRun()
{
    Run.Done = true;
    PrintDigest();
    PostQuitMessage(0);
}

// The element's centre in client pixels.
bool ElementCentre(const std::string& name, int32_t& x, int32_t& y, std::string& error)
{
    // A click needs the processor that receives the input, so unlike ActiveWindowName this doesn't
    // fall back to the general one.
    const TGUI_Processor* processor = GUI_Input.Processor;
    auto* window = processor != nullptr ? dynamic_cast<TGUI_GraphicWindow*>(processor->ActiveWindow) : nullptr;
    if (window == nullptr) {
        error = "no active window to click \"" + name + "\" in";
        return false;
    }
    const TGUI_Object* object = window->FindObject(name);
    if (object == nullptr) {
        error = "window \"" + window->Name + "\" has no element \"" + name + "\"";
        return false;
    }
    const float vx = static_cast<float>(object->X) + static_cast<float>(object->Width) / 2;
    const float vy = static_cast<float>(object->Y) + static_cast<float>(object->Height) / 2;
    // The element's place is in the GUI's own units, and dividing by the input scale gives client
    // pixels. An element at X 100 with width 50 has its centre at 125, which at scale 1.25 is
    // pixel 100. A scale that isn't positive counts as 1, which avoids a division by zero.
    const float sx = GUI_Input.ScaleX > 0 ? GUI_Input.ScaleX : 1;
    const float sy = GUI_Input.ScaleY > 0 ? GUI_Input.ScaleY : 1;
    x = static_cast<int32_t>(vx / sx);
    y = static_cast<int32_t>(vy / sy);
    return true;
}

// A text on one line of a probe: a line break the text holds shows as "\n".
std::string ProbeText(const std::u16string& text)
{
    std::string line;
    // Dropping the carriage return makes CR LF show as a single "\n". Going byte by byte is sound,
    // because UTF-8 uses these two values for nothing but the characters themselves.
    for (const char c : OS_WideToMultiByte(CP_UTF8, text)) {
        if (c == '\n')
            line += "\\n";
        else if (c != '\r')
            line += c;
    }
    return line;
}

// A battle's side of a probe: the turn, the acting personage and its
// action bar, then every line the log has written.
void PrintBattleProbe(const std::string& name)
{
    if (!CurrentBattle)
        return;
    std::string slots;
    // Each filled slot is written as kind:value, with a minus after it when it is disabled: kind 2
    // with value 15 shows as "2:15", or "2:15-" when it can't be used.
    for (const TActionSlot& slot : BattleActionSlots())
        if (slot.Kind != SlotEmpty)
            slots += " " + std::to_string(slot.Kind) + ":" + std::to_string(slot.Value) + (slot.Enabled ? "" : "-");
    std::printf("battle-probe %s turn %d actor %d/%d slots%s\n", name.c_str(), static_cast<int>(BattleTurn().State),
                BattleTurn().SelectedSide, BattleTurn().SelectedSlot, slots.c_str());
    // What each filled slot's hint is to say, by the bar's own text (an
    // item's hint opens with the item's name).
    for (int32_t i = 0; i < ActionSlotCount; ++i) {
        const TActionSlot& slot = BattleActionSlots()[static_cast<size_t>(i)];
        if (slot.Kind == SlotEmpty)
            continue;
        std::u16string text = ActionSlotHintText(i);
        if (const int32_t item = ActionSlotItem(i); item >= 1 && item <= ItemMax)
            text = StripTextComment(ItemNames[item].Name);
        std::printf("slot-hint %s %d %d %s\n", name.c_str(), i, static_cast<int>(slot.Kind), ProbeText(text).c_str());
    }
    for (const TLogLine& line : BattleLogLines()) {
        std::string text;
        for (const TLogSegment& segment : line)
            text += segment.Text;
        std::printf("battle-log %s %s\n", name.c_str(),
                    OS_WideToMultiByte(CP_UTF8, OS_AnsiToWide(text)).c_str());
    }
}

// Runs the steps due in this frame. Input goes into the window's queue and
// reaches the game in the next frame, as real input would.
void RunScriptSteps(int32_t frame)
{
    HWND window = GetMainWindow();
    while (!Run.Done) {
        // Checked before the end of the list, so a closing "frames 10" is waited out before the
        // run finishes. Steps that ask for no wait all run in the same frame, one after the other.
        if (frame < Run.WaitUntil)
            return;
        if (Run.Index >= Run.Steps.size()) {
            FinishRun();
            return;
        }
        const TScriptStep& step = Run.Steps[Run.Index];
        // The step stays current and is looked at again in its frame. If that frame has already
        // passed, it runs at once: "at 5" reached in frame 9 runs in frame 9.
        if (step.AtFrame > frame) {
            Run.WaitUntil = step.AtFrame;
            return;
        }
        switch (step.Op) {
        case TScriptOp::Frames:
            // "frames 3" run in frame 10 lets the next step run in frame 13; "frames 0" doesn't
            // wait at all.
            Run.WaitUntil = frame + step.A;
            break;
        case TScriptOp::Move:
            Window_ScriptedMove(window, step.A, step.B);
            break;
        case TScriptOp::Down:
        case TScriptOp::Up:
            Window_ScriptedButton(window, step.Right, step.Op == TScriptOp::Down);
            break;
        case TScriptOp::Click:
            // A click takes two frames, so that the game sees the button held before it is let go.
            // In frame 20 the pointer moves and the button goes down, and the return leaves Index
            // on this step. Frame 21 sends the release, and the next step runs in frame 22 at the
            // earliest. "press" works the same way with a key.
            if (Run.Phase == 0) {
                int32_t x = 0, y = 0;
                std::string error;
                if (!ElementCentre(step.Name, x, y, error)) {
                    FailRun(step.Line, error);
                    return;
                }
                Window_ScriptedMove(window, x, y);
                Window_ScriptedButton(window, false, true);
                Run.Phase = 1;
                Run.WaitUntil = frame + 1;
                return;
            }
            Window_ScriptedButton(window, false, false);
            Run.Phase = 0;
            Run.WaitUntil = frame + 1;
            break;
        case TScriptOp::KeyDown:
        case TScriptOp::KeyUp:
            Window_ScriptedKey(window, static_cast<uint8_t>(step.A), step.Op == TScriptOp::KeyDown);
            break;
        case TScriptOp::Press:
            if (Run.Phase == 0) {
                Window_ScriptedKey(window, static_cast<uint8_t>(step.A), true);
                Run.Phase = 1;
                Run.WaitUntil = frame + 1;
                return;
            }
            Window_ScriptedKey(window, static_cast<uint8_t>(step.A), false);
            Run.Phase = 0;
            Run.WaitUntil = frame + 1;
            break;
        case TScriptOp::Wheel:
            Window_ScriptedWheel(window, step.A);
            break;
        case TScriptOp::Text:
            Window_ScriptedText(window, step.Text);
            break;
        case TScriptOp::WaitWindow:
            // Letter case doesn't matter for window names here.
            if (LowerCaseStr(ActiveWindowName()) != LowerCaseStr(step.Name)) {
                if (Run.Phase == 0) {
                    Run.Phase = 1;
                    Run.PhaseStart = frame;
                }
                // Counted from the first frame in which the window was missing. With a limit of 5
                // and a first miss in frame 20, the run fails in frame 25. Returning without
                // advancing Index repeats the step in the next frame.
                if (frame - Run.PhaseStart >= step.A) {
                    FailRun(step.Line, "timeout: window \"" + step.Name + "\" not active after " +
                                           std::to_string(step.A) + " frames (active: \"" + ActiveWindowName() + "\")");
                    return;
                }
                return;
            }
            // Clears the mark left by the waiting; otherwise a "click" that follows would take
            // itself for half done and send only the release.
            Run.Phase = 0;
            break;
        case TScriptOp::Shot:
            // Taken at this frame's present; the next step runs in the next frame.
            Run.ShotName = step.Name;
            // The picture is taken after this step is over, so its line is kept for a failure that
            // WriteShot may have to report.
            Run.ShotLine = step.Line;
            Run.ShotFrame = frame;
            Run.WaitUntil = frame + 1;
            break;
        case TScriptOp::Quit:
            FinishRun();
            return;
        case TScriptOp::Release:
            // The run goes on as a player's: the pointer and the keys of the
            // X server reach the game, and the run ends when they end it.
            Run.Done = true;
            Run.Released = true;
            Window_SetScriptedInput(false);
            return;
        case TScriptOp::Camera:
            PrintMapCamera(step.Name);
            break;
        case TScriptOp::Point: {
            int32_t x = 0, y = 0;
            if (!MapControl.ScreenPointOf(step.Name, step.A, step.B, x, y)) {
                FailRun(step.Line, "the map shows no " + step.Name + " " + std::to_string(step.A) + " in its view");
                return;
            }
            Window_ScriptedMove(window, x, y);
            break;
        }
        case TScriptOp::Probe:
            std::printf("map-probe %s window %s %s\n", step.Name.c_str(), ActiveWindowName().c_str(),
                        MapControl.InputStateLine().c_str());
            // The tooltip as the pointer left it: whether it shows, and its words.
            std::printf("hint-probe %s shown %d %s\n", step.Name.c_str(), MainHint().State == HintShown ? 1 : 0,
                        ProbeText(HintWords(MainHint())).c_str());
            PrintBattleProbe(step.Name);
            std::fflush(stdout);
            break;
        }
        ++Run.Index;
    }
}

void ReplayFrameStart()
{
    // fetch_add returns the old value, so the first frame after Replay_Begin is number 1. It is
    // counted before the steps run, which makes the clock and the steps agree on the frame.
    const int32_t frame = FrameNumber.fetch_add(1) + 1;
    // Brought up to date before the steps run, because ActiveWindowName falls back on this name
    // when no window is active.
    if (GUI_Input.Processor != nullptr && GUI_Input.Processor->ActiveWindow != nullptr &&
        GUI_Input.Processor->ActiveWindow->Name != Run.LastActiveWindow) {
        Run.LastActiveWindow = GUI_Input.Processor->ActiveWindow->Name;
        // A driver of the released input waits for the window it talks to.
        if (Run.Released) {
            std::printf("active-window %s\n", Run.LastActiveWindow.c_str());
            std::fflush(stdout);
        }
    }
    if (Run.Scripted && !Run.Done)
        RunScriptSteps(frame);
}

void WriteShot(T3D_Render& render)
{
    const int32_t frame = FrameNumber.load();
    // Reached both from the scene's present hook and from Replay_BeforePresent. The first call in
    // a frame decides; any later one in that frame does nothing.
    if (Run.LastPresentFrame == frame)
        return;
    Run.LastPresentFrame = frame;
    if (Run.ShotFrame != frame || Run.ShotName.empty())
        return;
    const std::string name = Run.ShotName;
    // Cleared before anything can fail, so one request leads to one attempt.
    Run.ShotName.clear();
    const std::string png = PngOfBackBuffer(render);
    const std::string folder = OS_ToProgramPath(RunOptions.ShotsFolder);
    const std::string path = folder + (folder.empty() || folder.back() == '\\' ? "" : "\\") + name + ".png";
    if (png.empty()) {
        FailRun(Run.ShotLine, "the back buffer could not be read for shot \"" + name + "\"");
        return;
    }
    // The folder is made on demand with its parents. An empty folder setting leaves the bare file
    // name and needs none.
    if ((!folder.empty() && !OS_CreateDirectoryTree(folder)) || !OS_WriteFileAtomic(path, png.data(), png.size()))
        FailRun(Run.ShotLine, "cannot write \"" + path + "\"");
}

void PresentHook(T3D_Render& render)
{
    WriteShot(render);
}

uint32_t FixedTimer()
{
    // Time follows the frames and not the real clock, so a slow machine sees the same times as a
    // fast one. With 33 ms a frame, frame 10 reads 60000 + 330 = 60330. The unsigned sum wraps as
    // a 32-bit millisecond timer does.
    return FixedTimerStart + static_cast<uint32_t>(FrameNumber.load()) * static_cast<uint32_t>(RunOptions.FrameMs);
}

uint32_t ReseedValue()
{
    // Adding the frame number gives reseeds in different frames different sequences, while the
    // same frame of another run with the same seed gets the same one.
    return RunOptions.Seed + static_cast<uint32_t>(FrameNumber.load());
}

TOSLocalTime FixedLocalTime()
{
    // Multiplied in 64 bits, as frames times milliseconds could outgrow 32. Frame 90 at 33 ms is
    // 2970 ms, which gives 12:00:02 and 970 ms.
    const int64_t ms = static_cast<int64_t>(FrameNumber.load()) * RunOptions.FrameMs;
    const time_t seconds = static_cast<time_t>(FixedLocalStart + ms / 1000);
    // gmtime_r rather than the local conversion, so the result doesn't depend on the machine's
    // time zone.
    std::tm t{};
    gmtime_r(&seconds, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms % 1000)};
}

} // namespace

// ---------------------------------------------------------------------------
// Options

bool ParseRunOptions(const std::vector<std::string>& parameters, TRunOptions& options, std::string& error)
{
    // Everything is collected here and moved to options at the very end, so a failed parse leaves
    // the caller's options unchanged.
    TRunOptions parsed;
    bool frameGiven = false;
    std::set<std::string> seen;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const std::string& parameter = parameters[i];
        if (parameter.rfind("--", 0) != 0) {
            // Words without the leading "--" aren't judged here; they are kept in order for the
            // input recorder.
            parsed.RecorderParameters.push_back(parameter);
            continue;
        }
        std::string name = parameter;
        std::string value;
        bool inlineValue = false;
        // Only the first '=' divides, so a value may contain more of them. The name is cut off
        // before the check for repeats, so "--seed=1 --seed 2" counts as given twice.
        if (const size_t equals = parameter.find('='); equals != std::string::npos) {
            name = parameter.substr(0, equals);
            value = parameter.substr(equals + 1);
            inlineValue = true;
        }
        if (!seen.insert(name).second) {
            error = "option " + name + " is given twice";
            return false;
        }
        if (name == "--startup-times" || name == "--demo") {
            if (inlineValue) {
                error = "option " + name + " takes no value";
                return false;
            }
            (name == "--demo" ? parsed.Demo : parsed.StartupTimes) = true;
            continue;
        }
        if (name != "--script" && name != "--frame-ms" && name != "--seed" && name != "--shots" &&
            name != "--map-render" && name != "--battle-loader" && name != "--battle") {
            error = "unknown option " + name;
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= parameters.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            // The next parameter is the value whatever it looks like, and the advanced index keeps
            // the loop from reading it again as an option.
            value = parameters[++i];
        }
        if (name == "--map-render" || name == "--battle-loader") {
            if (value != "worker" && value != "inline") {
                error = "bad " + name + " \"" + value + "\" (worker or inline)";
                return false;
            }
            (name == "--map-render" ? parsed.MapRenderWorker : parsed.BattleLoaderWorker) = value == "worker";
            continue;
        }
        if (name == "--script" || name == "--shots" || name == "--battle") {
            if (value.empty()) {
                error = "option " + name + " needs a value";
                return false;
            }
            (name == "--script" ? parsed.ScriptFile : name == "--shots" ? parsed.ShotsFolder : parsed.BattleFile) =
                value;
        } else if (name == "--frame-ms") {
            if (!ParseInt32(value, 1, 1000, parsed.FrameMs) ||
                value.find_first_not_of("0123456789") != std::string::npos) {
                error = "bad --frame-ms \"" + value + "\" (1 to 1000)";
                return false;
            }
            frameGiven = true;
        } else {
            int64_t seed = 0;
            if (!ParseInt64(value, 0, 0xFFFFFFFFll, seed) ||
                value.find_first_not_of("0123456789") != std::string::npos) {
                error = "bad --seed \"" + value + "\" (0 to 4294967295)";
                return false;
            }
            parsed.Seed = static_cast<uint32_t>(seed);
            parsed.Seeded = true;
        }
    }
    parsed.ShotsGiven = seen.count("--shots") != 0;
    // The order of these defaults matters: a script or demo without --frame-ms gets the script's
    // frame time first, and the two worker choices then follow from the result. A run with a fixed
    // frame time works inline unless told otherwise, and a run without one uses the workers.
    if ((!parsed.ScriptFile.empty() || parsed.Demo) && !frameGiven)
        parsed.FrameMs = ScriptFrameMs;
    if (seen.count("--map-render") == 0)
        parsed.MapRenderWorker = parsed.FrameMs == 0;
    if (seen.count("--battle-loader") == 0)
        parsed.BattleLoaderWorker = parsed.FrameMs == 0;
    // A battle file's battle is a test's: it is played on the fixed clock.
    if (!parsed.BattleFile.empty() && parsed.FrameMs == 0) {
        error = "option --battle needs a test run (--script or --frame-ms)";
        return false;
    }
    options = std::move(parsed);
    return true;
}

void ApplyDemoOptions(TRunOptions& options)
{
    // Works on options that are already parsed. A script or a shots folder given by hand wins over
    // the demo's own.
    if (!options.Demo)
        return;
    if (options.ScriptFile.empty())
        options.ScriptFile = GameFolder + DemoScriptFile;
    if (!options.ShotsGiven)
        options.ShotsFolder = OS_ResolvePath(ProgramWriteFolder() + DemoShotsFolder);
    std::printf("Demo: %s; its screenshots go to %s\n", OS_ResolvePath(options.ScriptFile).c_str(),
                OS_ResolvePath(options.ShotsFolder).c_str());
    std::fflush(stdout);
}

namespace {

// The pages resident now, from the kernel's account of this process.
double ResidentMegabytes()
{
    // resident stays 0 when the file can't be opened or read, and the result is then 0. The second
    // number in the file counts resident pages: 5120 pages of 4096 bytes make 20 megabytes.
    long pages = 0, resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace

// Writes the milliseconds since the program image was set up, and only when start-up times were
// asked for. The phase of the menu's first frame ends the measurement: it adds the resident memory
// and asks the program to quit.
void StartupPhase(const char* name)
{
    if (!RunOptions.StartupTimes || name == nullptr)
        return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ProgramEntry).count();
    {
        std::lock_guard<std::mutex> lock(StartupPhaseLock);
        std::fprintf(stderr, "startup-phase %.1f %s\n", ms, name);
        std::fflush(stderr);
    }
    if (std::string_view(name) == StartupPhaseMenuFirstFrame) {
        std::fprintf(stderr, "startup-resident %.1f\n", ResidentMegabytes());
        std::fflush(stderr);
        PostQuitMessage(0);
    }
}

int32_t ReplayFrameNumber()
{
    return FrameNumber.load();
}

// ---------------------------------------------------------------------------
// Scripts

bool ParseReplayScript(const std::string& text, std::vector<TScriptStep>& steps, std::string& error)
{
    // On success steps holds the whole script in order; on failure it is left empty and error
    // names the line, so a partly read script is never run.
    steps.clear();
    std::vector<std::string> lines;
    // The bound includes text.size(), so an empty text still gives one empty line, which then
    // fails the check of the first line. After the last line, at passes the size and the loop
    // ends.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        // Counted from 1 over all lines, blank ones and remarks included, so the number matches
        // what a text editor shows.
        const int32_t line = static_cast<int32_t>(i) + 1;
        auto fail = [&](const std::string& reason) {
            error = "line " + std::to_string(line) + ": " + reason;
            steps.clear();
            return false;
        };
        const std::string trimmed = TrimStr(lines[i]);
        if (i == 0) {
            if (trimmed == ScriptHead)
                continue;
            // A script of the right kind but another version gets its own message, apart from a
            // file that is no script at all.
            if (trimmed.rfind("DMRP ", 0) == 0)
                return fail("script version \"" + trimmed.substr(5) + "\" is not supported (\"" + ScriptHead +
                            "\" expected)");
            return fail(std::string("not a script (first line \"") + ScriptHead + "\" expected)");
        }
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        std::vector<TWord> words;
        std::string reason;
        if (!SplitWords(trimmed, words, reason))
            return fail(reason);
        TScriptStep step;
        step.Line = line;
        size_t first = 0;
        if (!words[0].Quoted && words[0].Plain == "at") {
            // "at", the frame and at least the step's name make three words. With fewer, ParseStep
            // would have no name to look at.
            if (words.size() < 3)
                return fail("\"at FRAME\" must be followed by a step");
            if (words[1].Quoted || !ParseInt32(words[1].Plain, 1, INT32_MAX, step.AtFrame) ||
                words[1].Plain.find_first_not_of("0123456789") != std::string::npos)
                return fail("bad frame \"" + words[1].Plain + "\" after \"at\"");
            first = 2;
        }
        if (!ParseStep(words, first, step, reason))
            return fail(reason);
        steps.push_back(std::move(step));
    }
    return true;
}

std::string ScriptTextLine(int32_t frame, const std::u16string& text)
{
    std::string out = "at " + std::to_string(frame) + " text \"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit == u'"' || unit == u'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(unit));
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            // Joins the two halves before encoding, since UTF-8 has no form for a half alone:
            // 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i
            // skips the second half.
            PutUtf8(out, 0x10000u + ((static_cast<uint32_t>(unit) - 0xD800u) << 10) +
                             (static_cast<uint32_t>(text[i + 1]) - 0xDC00u));
            ++i;
        } else if (unit < 0x20 || unit == 0x7F || (unit >= 0xD800 && unit <= 0xDFFF)) {
            // Control characters and a lone half of a pair stay exact as escapes.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
            out += escape;
        } else {
            PutUtf8(out, unit);
        }
    }
    out += "\"";
    return out;
}

// ---------------------------------------------------------------------------
// Digest

uint32_t ReplayDigest(const TReplayDigestInput& input)
{
    // A running CRC that starts with all bits set and is inverted at the end. The order and width
    // of the fields are part of the result, so any change to them changes the digest of every run.
    uint32_t crc = 0xFFFFFFFFu;
    auto bytes = [&](const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            crc = Crc32Update(p[i], crc);
    };
    auto number = [&](uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            // Lowest byte first by shifting, so the result doesn't depend on the machine's byte
            // order: 0x0102 in four bytes goes in as 02 01 00 00.
            const auto byte = static_cast<uint8_t>(value >> (8 * i));
            bytes(&byte, 1);
        }
    };
    auto text = [&](const std::string& value) {
        bytes(value.data(), value.size());
        // The zero byte closes each text; without it the names "ab" and "c" would count the same
        // as "a" and "bc".
        number(0, 1);
    };
    if (input.ScenarioLoaded)
        number(input.World, 4);
    number(static_cast<uint64_t>(input.GameClock), 8);
    text(input.ActiveWindow);
    number(static_cast<uint32_t>(input.Frames), 4);
    std::vector<std::string> files = input.UserFiles;
    // The order in which a folder lists its files isn't fixed, so the copy is sorted to give the
    // same files the same digest.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
        text(file);
    return ~crc;
}

std::string FormatReplayDigest(uint32_t digest)
{
    char text[32];
    // Padded to eight digits, so 0x1A2B prints as "replay-digest 00001A2B".
    std::snprintf(text, sizeof text, "replay-digest %08X", digest);
    return text;
}

// ---------------------------------------------------------------------------
// The run

void Replay_Begin()
{
    // Everything starts afresh, so nothing of an earlier run is left. The hooks go in for an
    // ordinary run too, which therefore also counts its frames.
    Run = TReplayRun{};
    FrameNumber.store(0);
    GUI_FrameStartHook = ReplayFrameStart;
    ScenePresentHook = PresentHook;
    WireReplay(TWireWay::Install);

    if (RunOptions.Seeded || TestMode()) {
        // The same seed goes to the general random numbers and to the particles. Later reseeds
        // take ReseedValue, so they repeat between runs as well.
        SetRandomSeed(RunOptions.Seed);
        SetRandomizeSeedSource(ReseedValue);
        SetParticleSeed(RunOptions.Seed);
    }
    // A recording that is being played back supplies the input itself, so scripted input is
    // switched on here even outside test mode.
    if (InputRecorderState.Mode == InputRecorderReplaying)
        Window_SetScriptedInput(true);
    if (!TestMode())
        return;

    OS_SetTimeSource(FixedTimer);
    {
        std::lock_guard<TCriticalSection> guard(ClockLock);
        // The start equals what FixedTimer returns in frame 0, so the game clock begins at zero.
        // All four values change under the lock, because the loader thread samples the clock as
        // well.
        ClockStart = FixedTimerStart;
        ClockSavedStart = 0;
        ClockPaused = false;
        ClockLast = 0;
    }
    OS_SetLocalTimeSource(FixedLocalTime);
    SaveWriterSynchronous = true;

    if (RunOptions.ScriptFile.empty())
        return;
    Run.Scripted = true;
    Window_SetScriptedInput(true);
    std::vector<uint8_t> bytes;
    std::string error;
    const std::string path = OS_ToProgramPath(RunOptions.ScriptFile);
    if (!OS_ReadWholeFile(path, bytes)) {
        error = "cannot read the script";
    } else if (!ParseReplayScript(std::string(bytes.begin(), bytes.end()), Run.Steps, error)) {
        error = "the script cannot be read: " + error;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "replay: \"%s\": %s\n", RunOptions.ScriptFile.c_str(), error.c_str());
        std::fflush(stderr);
        // The run is marked finished with exit code 2. Marking the digest as printed keeps one
        // from appearing for a run that never started.
        Run.ExitCode = 2;
        Run.Done = true;
        Run.DigestPrinted = true;
        PostQuitMessage(2);
    }
}

void Replay_Reset()
{
    Run = TReplayRun{};
    FrameNumber.store(0);
    // A hook is taken out only while it is still this one's own; one that somebody else has put in
    // since stays.
    if (GUI_FrameStartHook == ReplayFrameStart)
        GUI_FrameStartHook = GUI_EmptyHook;
    if (ScenePresentHook == PresentHook)
        ScenePresentHook = nullptr;
    WireReplay(TWireWay::Uninstall);
    SetRandomizeSeedSource(nullptr);
    OS_SetTimeSource(nullptr);
    OS_SetLocalTimeSource(nullptr);
    SaveWriterSynchronous = false;
    Window_SetScriptedInput(false);
}

void Replay_BeforePresent()
{
    const TGUI_Processor* processor = GUI_Input.Processor;
    // Passes the present on to WriteShot for a path that doesn't go through the scene's hook.
    // Without a processor or renderer there is no picture to take, and the frame isn't marked as
    // presented.
    if (processor != nullptr && processor->Render != nullptr)
        WriteShot(*processor->Render);
}

int32_t Replay_ExitCode()
{
    // A test run that ended without FinishRun, such as one without a script or one that was
    // released, still gets its digest here. A failed run prints none and returns its code.
    if (TestMode() && Run.ExitCode == 0)
        PrintDigest();
    return Run.ExitCode;
}
