// The Encounters tab's rules (see the header).
#include "screens/party/Duskmarch_Building_Encounters.h"

#include <algorithm>

#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/events/Duskmarch_EventText.h"
#include "screens/party/Duskmarch_Building_Hire.h"

namespace {

// Changes only the letters A to Z. Letters of other alphabets keep their case, so comparisons on
// such text remain case sensitive.
std::u16string EncounterLower(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

} // namespace

// For "<preamb=Beer>Hello</preamb>" the block is "=Beer>Hello" and its ">" stands at 5, which
// gives the tag "beer" and the text "Hello". With "<preamb>Hi</preamb>" the ">" stands at 0, so
// the tag is empty and the text is "Hi". The two markers themselves are matched in lower case
// only.
TPreamble ParsePreamble(const std::u16string& eventText)
{
    TPreamble result;
    static const std::u16string Open = u"<preamb";
    static const std::u16string Close = u"</preamb>";
    const size_t open = eventText.find(Open);
    if (open == std::u16string::npos)
        return result;
    const size_t start = open + Open.size();
    // Searched from behind the opening marker, so a stray closing marker earlier in the text is
    // not taken for the end.
    const size_t close = eventText.find(Close, start);
    if (close == std::u16string::npos)
        return result;
    const std::u16string block = eventText.substr(start, close - start);
    const size_t gt = block.find(u'>');
    if (gt == std::u16string::npos)
        return result;
    // A tag needs at least two characters before the ">" ("=" and a letter).
    if (gt >= 2) {
        std::u16string tag = EncounterLower(block.substr(0, gt));
        if (!tag.empty() && tag.front() == u'=')
            tag.erase(0, 1);
        result.Tag = tag;
    }
    result.Text = block.substr(gt + 1);
    return result;
}

bool IsPreambleTagFileName(const std::u16string& tag)
{
    // Wildcards would let the file test match some other picture.
    return !tag.empty() && tag.find_first_of(u"\\/:*?") == std::u16string::npos &&
           tag.find(u"..") == std::u16string::npos;
}

const char* EncounterCaptionKey(const std::u16string& tag, bool namesUnit)
{
    if (namesUnit)
        return "sTalk";
    // "beer" counts anywhere in the tag, so "beerhall" gives the listening caption too.
    if (!tag.empty() && EncounterLower(tag).find(u"beer") == std::u16string::npos)
        return "sEvent";
    return "sListen";
}

std::u16string ArmyTalkText(const std::u16string& secondText, const std::u16string& logName,
                            const std::u16string& talkWith, const std::u16string& talkWithLeader)
{
    const bool withSecond = !secondText.empty();
    const std::u16string& text = withSecond ? talkWith : talkWithLeader;
    // A text without the marker goes back unchanged, so it simply shows no name.
    if (EncounterLower(text).find(u"<metarmy>") == std::u16string::npos)
        return text;
    return ReplaceAll(text, u"<MetArmy>", withSecond ? secondText : logName);
}

int32_t EncounterScrollOffset(int32_t rows, double position)
{
    // Five rows take 800 and overhang the 480 of the list by 320, so position 0.5 scrolls by 160.
    // Two rows give -160, which the next line turns into 0: a short list does not scroll.
    const double range = static_cast<double>(std::max(0, rows)) * EncounterRowPitch - EncounterVisibleHeight;
    return std::max(0, RoundHalfEven(range * position));
}

void StartEncounterTalk(int32_t event, int32_t army)
{
    // The request goes first, since the open that follows is what takes it up.
    RequestStoryTalk(event, army);
    EventScreen_OpenNextEvent();
}
