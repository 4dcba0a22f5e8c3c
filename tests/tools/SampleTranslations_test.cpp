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
            for (auto m = std::sregex_iterator(source.begin(), source.end(), lookup); m != std::sregex_iterator(); ++m)
                keys.insert({(*m)[2].str(), (*m)[3].str()});
            for (auto m = std::sregex_iterator(source.begin(), source.end(), direct); m != std::sregex_iterator(); ++m)
                keys.insert({(*m)[1].str(), (*m)[2].matched ? (*m)[2].str() : (*m)[3].str()});
            for (auto m = std::sregex_iterator(source.begin(), source.end(), captions); m != std::sregex_iterator();
                 ++m) {
                const std::string pairs = (*m)[1].str();
                for (auto p = std::sregex_iterator(pairs.begin(), pairs.end(), captionPair);
                     p != std::sregex_iterator(); ++p)
                    keys.insert({"Texts", (*p)[1].str()});
            }
            for (auto m = std::sregex_iterator(source.begin(), source.end(), labelKey); m != std::sregex_iterator();
                 ++m)
                keys.insert({"", (*m)[1].str()});
            for (auto m = std::sregex_iterator(source.begin(), source.end(), keyWithEnglish);
                 m != std::sregex_iterator(); ++m)
                keys.insert({"", (*m)[1].str()});
            std::map<std::string, std::string> readers;
            for (auto m = std::sregex_iterator(source.begin(), source.end(), bound); m != std::sregex_iterator(); ++m) {
                const auto [at, added] = readers.insert({(*m)[1].str(), (*m)[2].str()});
                if (!added && at->second != (*m)[2].str())
                    at->second.clear();
            }
            for (auto m = std::sregex_iterator(source.begin(), source.end(), parameter); m != std::sregex_iterator();
                 ++m)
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
