// The sample installation in English and in Russian: every interface text
// the screens look up, every tutorial page and every text of the sample
// scenarios has a value in both languages.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "model/Support.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/tables/Global.h"
#include "platform/os/OS.h"
#include "tests/support/GameStateReset.h"
#include "tests/support/TestSupport.h"

namespace {

const std::string Install = std::string(DUSKMARCH_INSTALL) + "/";

// "key_Lang=value" lines of an ini text by section, then key, then language.
using TLanguageValues = std::map<std::string, std::map<std::string, std::map<std::string, std::string>>>;

TLanguageValues ReadLanguageValues(const std::string& file)
{
    TLanguageValues values;
    std::istringstream lines(ReadWholeFile(file));
    std::string line, section;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals < 5 || line[equals - 4] != '_')
            continue;
        values[section][line.substr(0, equals - 4)][line.substr(equals - 3, 3)] = line.substr(equals + 1);
    }
    return values;
}

bool HasCyrillic(const std::u16string& text)
{
    for (const char16_t c : text)
        if (c >= 0x400 && c <= 0x4FF)
            return true;
    return false;
}

std::string Utf8(const std::u16string& text)
{
    return OS_WideToMultiByte(CP_UTF8, text);
}

// The text keys the screens' sources pass to the text look-ups as literals,
// with the section they name ("" for either): the ini look-ups, the
// section readers called at once (`InterfaceTexts()("Key")`) and the
// section readers kept in a variable (`texts("Key")`, its section taken from
// where the file binds the name, "" when it binds it to both or takes it as
// a parameter), the keys read per language (`texts.ReadWide("Months" +
// LanguageSuffix, i)`, lists such as the month names), the {key, label}
// pairs of the window captions set from section "Texts", the screens'
// tables that pair a caption label with its key and the keys written beside
// their English stand-in.
std::set<std::pair<std::string, std::string>> KeysInSources()
{
    const std::regex lookup(
        R"re((GetLocalizedText\(\*TextsIni,|CellTextOf\(|PanelText\(|TextOf\(|Localized\()\s*(?:"(Texts|Hints)",\s*)?"(\w+)"\s*\))re");
    // A reader's call: the localized look-up by the bare key, or a raw read
    // of the key with the language's suffix put on.
    const std::string call = R"re((?:\(\s*"(\w+)"\s*\)|\.Read\w*\(\s*"(\w+)"\s*\+\s*LanguageSuffix\b))re";
    const std::regex direct(R"re(Interface(Texts|Hints)\(\))re" + call);
    const std::regex bound(R"re(TTextSection\s+(\w+)\s*=\s*Interface(Texts|Hints)\(\))re");
    const std::regex parameter(R"re(const TTextSection&\s*(\w+))re");
    const std::regex captions(R"re(SetWindowCaptionsFromTexts\([^{]*\{((?:\s*\{\s*"\w+",\s*"\w+"\s*\},?)+)\s*\}\))re");
    const std::regex captionPair(R"re(\{\s*"(\w+)",\s*"\w+"\s*\})re");
    // The screens' own tables of a caption label and its text key
    // ({"c_Yes", "shYes"}, {"b_Yes", "c_Yes", "EventYes", ...}), not the
    // lists of window objects ({"c_Gold", "c_Income"}).
    const std::regex labelKey(R"re("c_\w+",\s*"(?!(?:b|c|cb|s)_)(\w+)")re");
    // A text key beside the English word that stands in without the texts
    // ({"HourMatins", u"Matins"}).
    const std::regex keyWithEnglish(R"re(\{\s*"(\w+)",\s*u")re");
    std::set<std::pair<std::string, std::string>> keys;
    for (const char* folder : {"screens", "app"})
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(std::filesystem::path(DUSKMARCH_SOURCE) / folder)) {
            if (entry.path().extension() != ".cpp")
                continue;
            const std::string source = ReadWholeFile(entry.path().string());
            // Each pattern is searched only in a file that holds the words
            // every match of it must contain: a search over a file without
            // them finds nothing, and most files have none (the searches
            // are most of the test's time).
            auto has = [&](const char* words) { return source.find(words) != std::string::npos; };
            const bool interfaceTexts = has("InterfaceTexts()") || has("InterfaceHints()");
            if (has("Text(") || has("TextOf(") || has("Localized("))
                for (auto m = std::sregex_iterator(source.begin(), source.end(), lookup); m != std::sregex_iterator();
                     ++m)
                    keys.insert({(*m)[2].str(), (*m)[3].str()});
            if (interfaceTexts)
                for (auto m = std::sregex_iterator(source.begin(), source.end(), direct); m != std::sregex_iterator();
                     ++m)
                    keys.insert({(*m)[1].str(), (*m)[2].matched ? (*m)[2].str() : (*m)[3].str()});
            if (has("SetWindowCaptionsFromTexts("))
                for (auto m = std::sregex_iterator(source.begin(), source.end(), captions);
                     m != std::sregex_iterator(); ++m) {
                    const std::string pairs = (*m)[1].str();
                    for (auto p = std::sregex_iterator(pairs.begin(), pairs.end(), captionPair);
                         p != std::sregex_iterator(); ++p)
                        keys.insert({"Texts", (*p)[1].str()});
                }
            if (has("\"c_"))
                for (auto m = std::sregex_iterator(source.begin(), source.end(), labelKey);
                     m != std::sregex_iterator(); ++m)
                    keys.insert({"", (*m)[1].str()});
            if (has("u\"") && has("\","))
                for (auto m = std::sregex_iterator(source.begin(), source.end(), keyWithEnglish);
                     m != std::sregex_iterator(); ++m)
                    keys.insert({"", (*m)[1].str()});
            std::map<std::string, std::string> readers;
            if (interfaceTexts)
                for (auto m = std::sregex_iterator(source.begin(), source.end(), bound); m != std::sregex_iterator();
                     ++m) {
                    const auto [at, added] = readers.insert({(*m)[1].str(), (*m)[2].str()});
                    if (!added && at->second != (*m)[2].str())
                        at->second.clear();
                }
            if (has("const TTextSection&"))
                for (auto m = std::sregex_iterator(source.begin(), source.end(), parameter);
                     m != std::sregex_iterator(); ++m)
                    readers[(*m)[1].str()].clear();
            for (const auto& [name, section] : readers) {
                const std::regex reader("\\b" + name + call);
                for (auto m = std::sregex_iterator(source.begin(), source.end(), reader); m != std::sregex_iterator();
                     ++m)
                    keys.insert({section, (*m)[1].matched ? (*m)[1].str() : (*m)[2].str()});
            }
        }
    return keys;
}

} // namespace

// Every key of the interface texts is there in English and in Russian, and
// every key the screens name in a look-up is among them.
TEST(SampleTranslations, InterfaceTextsInBothLanguages)
{
    const TLanguageValues texts = ReadLanguageValues(Install + "Config/Texts.ini");
    ASSERT_TRUE(texts.count("Texts") != 0 && texts.count("Hints") != 0);
    for (const auto& [section, keys] : texts)
        for (const auto& [key, languages] : keys)
            for (const char* language : {"Eng", "Rus"}) {
                const auto value = languages.find(language);
                EXPECT_TRUE(value != languages.end() && !value->second.empty())
                    << "[" << section << "] " << key << "_" << language;
            }
    const auto keys = KeysInSources();
    EXPECT_GT(keys.size(), 30u); // the look-ups were found
    EXPECT_EQ(keys.count({"Texts", "MapGo"}), 1u) << "the window captions' pairs were found";
    EXPECT_EQ(keys.count({"Texts", "Months"}), 1u) << "the keys read per language were found";
    for (const auto& [section, key] : keys) {
        bool found = false;
        for (const auto& [name, sectionKeys] : texts)
            if ((section.empty() || section == name) && sectionKeys.count(key) != 0)
                found = true;
        EXPECT_TRUE(found) << key << " (" << (section.empty() ? "any section" : section) << ") is not in Texts.ini";
    }
}

// Each tutorial page: its list line in both languages and its picture in
// both, and the credits' Russian file beside the English one.
TEST(SampleTranslations, TutorialsAndCreditsInBothLanguages)
{
    const TLanguageValues tutorials = ReadLanguageValues(Install + "Config/tutorials.ini");
    const std::string ini = ReadWholeFile(Install + "Config/tutorials.ini");
    const std::smatch count = [&] {
        std::smatch m;
        std::regex_search(ini, m, std::regex(R"(TutorialsCount=(\d+))"));
        return m;
    }();
    ASSERT_FALSE(count.empty());
    const int pages = std::stoi(count[1].str());
    ASSERT_GT(pages, 0);
    for (int n = 1; n <= pages; n++) {
        const std::string line = "Line" + std::to_string(n);
        for (const char* language : {"Eng", "Rus"}) {
            const auto& keys = tutorials.at("Hints");
            EXPECT_TRUE(keys.count(line) != 0 && keys.at(line).count(language) != 0 &&
                        !keys.at(line).at(language).empty())
                << line << "_" << language;
        }
        std::smatch image;
        ASSERT_TRUE(std::regex_search(ini, image, std::regex("\nImage" + std::to_string(n) + R"(=(\w+))")));
        for (const char* suffix : {"_Eng", "_Rus"})
            EXPECT_TRUE(
                std::filesystem::exists(Install + "Interface/Windows/Tutorials/" + image[1].str() + suffix + ".DDS"))
                << image[1].str() << suffix;
    }
    for (const char* credits : {"CreditsEng.txt", "CreditsRus.txt"})
        EXPECT_GT(ReadWholeFile(Install + "Interface/" + credits).size(), 100u) << credits;
    EXPECT_TRUE(HasCyrillic(OS_MultiByteToWide(CP_UTF8, ReadWholeFile(Install + "Interface/CreditsRus.txt"))));
}

// Every scenario of the installation read in Russian: its name in the lists,
// and in a full load every army, building, point and event of it, with no
// text left for the localisation report.
TEST(SampleTranslations, EveryScenarioReadsInRussian)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Install + "Scenarios"))
        // The screen tests leave a map of their own, "Harness.Tdm", beside the
        // sample's: it is no scenario of the installation.
        if (entry.path().extension() == ".Tdm" && entry.path().filename() != "Harness.Tdm")
            files.push_back(entry.path().filename().string());
    ASSERT_GE(files.size(), 5u);
    ResetGameState();
    SetGameFolders(OS_ToProgramPath(Install));
    SetGameLanguage("rus");
    AllocateMapGrids();
    ItemCount = 36;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string path = OS_ToProgramPath(Install + "Scenarios/" + file);
        ASSERT_TRUE(ReadScenarioHeader(path));
        EXPECT_TRUE(HasCyrillic(MapStoryPreview.Name)) << Utf8(MapStoryPreview.Name);
        EXPECT_TRUE(HasCyrillic(MapStoryPreview.Description)) << Utf8(MapStoryPreview.Description);
        if (MapStoryPreview.HasTitle != 0) {
            EXPECT_TRUE(HasCyrillic(MapStoryPreview.Title)) << Utf8(MapStoryPreview.Title);
        }
        ASSERT_TRUE(LoadScenarioMap(path));
        EXPECT_EQ(ScenarioLocalizationReport, "");
        for (int32_t e = 1; e <= StoryEventCount; e++)
            EXPECT_TRUE(HasCyrillic(StoryEventTexts[static_cast<size_t>(e)].Title)) << "event " << e;
        for (int32_t a = 1; a <= MapArmies.Count; a++)
            EXPECT_TRUE(HasCyrillic(ArmyTexts[a].Name)) << "army " << a;
        for (int32_t b = 1; b <= MapBuildings.Count; b++)
            if (!BuildingTexts[b].Name.empty()) {
                EXPECT_TRUE(HasCyrillic(BuildingTexts[b].Name)) << "building " << b;
            }
    }
    SetGameLanguage("eng");
    ResetGameState();
}

namespace {

// The texts a player reads, in both languages: the values of the interface
// texts, the tutorials' lines and the tables' names and descriptions (the
// part after "=" of a "key=value" line), the lines of the credits (up to
// the "---" mark: the writers' notes after it are never shown) and the
// scenarios' Russian texts, and every text of each scenario loaded in either
// language.
std::u16string TextsAPlayerReads()
{
    std::u16string all;
    const auto addLines = [&](const std::string& file, bool values) {
        std::istringstream lines(ReadWholeFile(file));
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!values && line == "---")
                break;
            if (line.empty() || line.front() == '[' || line.front() == ';' || line.rfind("//", 0) == 0)
                continue;
            const size_t equals = line.find('=');
            if (values && equals == std::string::npos)
                continue;
            all += OS_MultiByteToWide(CP_UTF8, values ? line.substr(equals + 1) : line) + u'\n';
        }
    };
    for (const char* file : {"Config/Texts.ini", "Config/tutorials.ini"})
        addLines(Install + file, true);
    for (const char* folder : {"Config", "Config/Eng", "Config/Rus"})
        for (const auto& entry : std::filesystem::directory_iterator(Install + folder))
            if (entry.is_regular_file() && entry.path().filename() != "Texts.ini" &&
                entry.path().filename() != "tutorials.ini")
                addLines(entry.path().string(), true);
    for (const char* credits : {"Interface/CreditsEng.txt", "Interface/CreditsRus.txt"})
        addLines(Install + credits, false);
    for (const auto& entry : std::filesystem::directory_iterator(Install + "Scenarios")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".Rus")
            addLines(entry.path().string(), false);
        if (entry.path().extension() != ".Tdm" || name == "Harness.Tdm")
            continue;
        for (const char* language : {"eng", "rus"}) {
            ResetGameState();
            SetGameFolders(OS_ToProgramPath(Install));
            SetGameLanguage(language);
            AllocateMapGrids();
            ItemCount = 36;
            const std::string path = OS_ToProgramPath(Install + "Scenarios/" + name);
            if (!ReadScenarioHeader(path) || !LoadScenarioMap(path)) {
                ADD_FAILURE() << name << " in " << language << " does not load";
                continue;
            }
            all += MapStoryPreview.Name + u'\n' + MapStoryPreview.Description + u'\n' + MapStoryPreview.Title + u'\n';
            for (int32_t e = 1; e <= StoryEventCount; e++) {
                const TStoryEventText& t = StoryEventTexts[static_cast<size_t>(e)];
                all += t.Title + u'\n' + t.Text + u'\n';
                for (const TWideStringArray* list : {&t.StageTexts, &t.Captions, &t.JournalTexts})
                    for (const std::u16string& text : *list)
                        all += text + u'\n';
            }
            for (int32_t a = 1; a <= MapArmies.Count; a++)
                all += ArmyTexts[a].Name + u'\n' + ArmyTexts[a].Description + u'\n';
            for (int32_t b = 1; b <= MapBuildings.Count; b++)
                all += BuildingTexts[b].Name + u'\n' + BuildingTexts[b].Description + u'\n';
        }
    }
    SetGameLanguage("eng");
    ResetGameState();
    return all;
}

} // namespace

// Every character the texts use is drawn by every baked font: a character a
// font lacks prints as nothing, and a word loses a letter or a dash.
TEST(SampleTranslations, EveryCharacterOfTheTextsIsInTheFonts)
{
    const std::u16string texts = TextsAPlayerReads();
    ASSERT_TRUE(HasCyrillic(texts));
    std::set<char16_t> used;
    for (const char16_t c : texts)
        if (c > u' ')
            used.insert(c);
    std::vector<std::string> fonts;
    for (const char* folder : {"Interface/Common/Fonts", "Interface/Console"})
        for (const auto& entry : std::filesystem::directory_iterator(Install + folder))
            if (entry.path().extension() == ".ini")
                fonts.push_back(entry.path().string());
    ASSERT_GE(fonts.size(), 14u);
    for (const std::string& font : fonts) {
        std::smatch charsetLine;
        const std::string ini = ReadWholeFile(font);
        ASSERT_TRUE(std::regex_search(ini, charsetLine, std::regex("Charset=([^\r\n]*)"))) << font;
        const std::u16string charset = OS_MultiByteToWide(CP_UTF8, charsetLine[1].str());
        std::u16string missing;
        for (const char16_t c : used)
            if (charset.find(c) == std::u16string::npos)
                missing += c;
        EXPECT_TRUE(missing.empty()) << font << " lacks \"" << Utf8(missing) << "\"";
    }
}
