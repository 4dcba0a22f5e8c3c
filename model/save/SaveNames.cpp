/*
 * Builds the names of saves and recognises them again. Quicksave names are made and compared as
 * UTF-8 bytes, autosave and dated names as wide text. FindQuicksaves reads a number out of a
 * listed name and runs it through QuicksaveName again, so both must keep the same format.
 * SaveKindOf only searches for the markers and for the user's name, which SetSaveUserName has to
 * store before the telemetry log can tell the user's own saves.
 */
#include "model/save/SaveNames.h"

#include <algorithm>
#include <cstdio>

#include "platform/os/OS.h"

std::u16string SaveUserName;

namespace {

std::u16string Digits(int32_t value, int32_t width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return OS_MultiByteToWide(CP_UTF8, text);
}

std::u16string Wide(const char* ascii)
{
    return OS_MultiByteToWide(CP_UTF8, ascii);
}

char LowerAscii(char c)
{
    // Bytes of multi-byte UTF-8 characters lie outside A to Z and pass unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::u16string SaveUserPrefix(const std::string& userName)
{
    return OS_MultiByteToWide(CP_UTF8, userName);
}

void SetSaveUserName(const std::string& userName)
{
    SaveUserName = SaveUserPrefix(userName);
}

std::string CutUtf8(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // text[room] is the first byte dropped; while it continues a character (10xxxxxx) the cut
    // moves back to that character's start. "aé" is 61 C3 A9, so a cut at 2 goes back to 1 and
    // leaves "a".
    size_t room = bytes;
    while (room > 0 && (static_cast<uint8_t>(text[room]) & 0xC0) == 0x80)
        --room;
    return text.substr(0, room);
}

std::string QuicksaveName(const std::string& userName, int32_t counter)
{
    char number[16];
    std::snprintf(number, sizeof number, " %03d ", counter);
    const std::string suffix = std::string(number) + QuicksaveMarker;
    // Only the user's name gives way, never the number or the marker: " 007 (quicksave)" takes 16
    // bytes and leaves 42 for the name.
    return CutUtf8(userName, SaveNameLimit > suffix.size() ? SaveNameLimit - suffix.size() : 0) + suffix;
}

std::u16string AutosaveName(const std::string& userName, int32_t n)
{
    return SaveUserPrefix(userName) + u" " + Digits(n, 3) + u" " + Wide(AutosaveMarker);
}

std::u16string DatedSaveName(const std::string& userName, int32_t year, int32_t month, int32_t day, int32_t hour,
                             int32_t minute)
{
    return SaveUserPrefix(userName) + u" (" + Digits(year, 4) + u"-" + Digits(month, 2) + u"-" + Digits(day, 2) + u" " +
           Digits(hour, 2) + u"-" + Digits(minute, 2) + u")";
}

TQuicksaves FindQuicksaves(const std::vector<std::string>& displayNames, const std::string& userName)
{
    const std::string mark = std::string(" ") + QuicksaveMarker;
    TQuicksaves found;
    for (int32_t k = static_cast<int32_t>(displayNames.size()) - 1; k >= 0; --k) {
        const std::string& name = displayNames[static_cast<size_t>(k)];
        if (name.size() <= mark.size() || name.compare(name.size() - mark.size(), mark.size(), mark) != 0)
            continue;
        // The number is the word just before the mark; the name is the
        // user's quicksave only when the rule gives it for that number.
        const size_t at = name.size() - mark.size();
        size_t start = at;
        while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
            start--;
        // std::stoi throws on an empty text or a number too big for an int; nine digits always
        // fit.
        if (start == at || at - start > 9)
            continue;
        const int32_t n = std::stoi(name.substr(start, at - start));
        // Turns away other users' names and other spellings: "Ann 7 (quicksave)" yields 7, but the
        // rule writes "Ann 007 (quicksave)".
        if (name != QuicksaveName(userName, n))
            continue;
        // The list is walked from its end, so the first match is the newest. Its number need not
        // be the highest, which is why that is kept apart.
        if (found.Newest < 0)
            found.Newest = k;
        found.Highest = std::max(found.Highest, n);
    }
    return found;
}

TSaveKind SaveKindOf(const std::u16string& saveName, const std::u16string& userPrefix)
{
    if (saveName.find(Wide(QuicksaveMarker)) != std::u16string::npos)
        return SaveKindQuick;
    if (saveName.find(Wide(AutosaveMarker)) != std::u16string::npos)
        return SaveKindAuto;
    // An empty text is found in every name, so without the first test all remaining names would
    // count as the user's.
    if (!userPrefix.empty() && saveName.find(userPrefix) != std::u16string::npos)
        return SaveKindUser;
    return SaveKindOther;
}

bool IsAutosaveFileName(const std::string& fileName)
{
    std::string lower = fileName;
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return lower.find(AutosaveMarker) != std::string::npos;
}

std::string SaveFileNameText(const std::u16string& name)
{
    return OS_WideToMultiByte(CP_UTF8, name);
}

std::u16string SaveFileNameShown(const std::string& fileName)
{
    return OS_MultiByteToWide(CP_UTF8, fileName);
}
