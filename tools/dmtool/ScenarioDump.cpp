/*
 * Dumps a scenario file as text for reading and comparing. DumpScenario lists the sections
 * straight from the file, then loads the scenario into the program's global tables, prints them,
 * builds the terrain and ends with a checksum of the tables. DumpScenarioHeader reads just the
 * preview of a header and shares PrintHeader with the full dump. The printing functions take their
 * data from those globals, so loading has to succeed before they run. Lines gather in Out and
 * reach stdout when Flush is called.
 */
#include "tools/dmtool/ScenarioDump.h"

#include <cstdio>
#include <cstring>

#include "engine/QX9_System.h"
#include "engine/files/QX9_System_DatFile.h"
#include "model/ai/AIMain_Settings.h"
#include "model/tables/BuildingType.h"
#include "model/tables/Global.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/SceneHooks.h"
#include "model/Support.h"
#include "model/scenario/Terrain.h"
#include "tools/dmtool/ToolOutput.h"

namespace {

// Shared by the functions below; both dumps clear it first, so text of an earlier dump can't get
// into the next.
std::string Out;

void Line(const std::string& text)
{
    Out += text;
    Out += '\n';
}

// A text on one line: UTF-8, with its line breaks shown as \r and \n.
std::string Text(const std::u16string& text)
{
    std::string out;
    // Testing single bytes after the conversion is sound, because in UTF-8 the bytes of a
    // multi-byte character are never equal to \r or \n.
    for (const char c : OS_WideToMultiByte(CP_UTF8, text)) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Two decimals, so 1.5 prints as "1.50".
std::string Fixed(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

std::string Cell(const TMapCellXZ& cell)
{
    return Num(cell.X) + "," + Num(cell.Z);
}

// An occupied slot prints as type x count / hire kind, so type 12, count 30, hire kind 1 gives
// "12x30/h1". Empty slots (type 0) are skipped without a mark, so the output doesn't show which
// position a unit stands in. "-" means that no slot is occupied.
std::string Slots(const TRangeArray<TMapArmySlot, 0, 6>& slots)
{
    std::string out;
    for (int s = 0; s <= 6; s++)
        if (slots[s].UnitType != 0)
            out += (out.empty() ? "" : " ") + Num(slots[s].UnitType) + "x" + Num(slots[s].Count) + "/h" +
                   Num(slots[s].HireKind);
    return out.empty() ? "-" : out;
}

// Days count from 0 and have 1440 minutes. 1530 minutes leave 90 after one day, which gives "day 1
// 01:30 (1530)".
std::string Date(int32_t minutes)
{
    char text[64];
    std::snprintf(text, sizeof text, "day %d %02d:%02d (%d)", minutes / 1440, minutes % 1440 / 60, minutes % 60,
                  minutes);
    return text;
}

// Takes the header as a parameter because it serves both the loaded MapStory and MapStoryPreview.
void PrintHeader(const TMapStoryData& h)
{
    static const char* const sizeNames[5] = {"512x512", "640x640", "768x768", "1024x1024", "1280x1280"};
    Line("name: " + Text(h.Name));
    Line("title: " + (h.HasTitle ? Text(h.Title) : std::string("-")));
    Line("description: " + Text(h.Description));
    // The class comes from the file, so it is checked against the five names before it is used as
    // an index.
    Line("size class: " + Num(h.SizeClass) + " (" + (h.SizeClass < 5 ? sizeNames[h.SizeClass] : "?") + ")");
    Line("start date: " + Date(h.StartDate));
    std::string heroes;
    for (int k = 1; k <= 6; k++)
        if (h.HeroAvailable[k])
            heroes += " " + Num(k);
    Line("hero kinds:" + (heroes.empty() ? std::string(" -") : heroes));
    for (int k = 1; k <= 6; k++) {
        const TMapHero& hero = h.Heroes[k];
        // The first slot decides whether a hero is set up; one with an empty first slot is left
        // out even if the list above offers its kind.
        if (hero.Slots[0].UnitType == 0)
            continue;
        Line("hero " + Num(k) + ": gold " + Num(hero.Gold) + ", support " + Num(hero.SupportBase) + ", income " +
             Num(hero.DailyIncome) + ", banner " + Num(hero.Banner) + ", slots " + Slots(hero.Slots));
    }
    std::string next;
    // A next scenario counts only when an event is tied to it. The entry reads number, name and
    // event, as in "1:Name@event4".
    for (int n = 1; n <= 3; n++)
        if (h.NextEvent[n] > 0)
            next += " " + Num(n) + ":" + Text(h.NextScenario[n]) + "@event" + Num(EventOfReference(h.NextEvent[n]));
    Line("events: victory " + Num(EventOfReference(h.VictoryEvent)) + ", end " + Num(EventOfReference(h.EndEvent)) +
         ", next" + (next.empty() ? std::string(" -") : next));
    Line("lists: unlisted " + Num(h.Unlisted) + ", group " + Num(h.ListGroup) + ", not ready " + Num(h.NotReady) +
         ", flag " + Num(h.ListFlag) + ", tutorial " + Num(h.Tutorial) + ", language " +
         (h.Language < LanguageCount ? LanguageNames[h.Language] : "?"));
    Line("carry-over: recruits " + Num(h.KeepRecruits) + ", companions " + Num(h.KeepCompanions) + ", equipment " +
         Num(h.KeepEquipment) + ", inventory " + Num(h.KeepInventory) + ", experience " + Num(h.KeepExperience) +
         ", gold " + Num(h.KeepGold) + ", followers " + Num(h.KeepFollowers) + ", priceless " +
         Num(h.KeepPricelessItems) + ", days between " + Num(h.DaysBetween));
    for (size_t g = 0; g < h.GroupNames.size(); g++) {
        std::string row;
        // The names and the attitude rows are separate arrays, so a group without a row still
        // prints, with nothing behind the bar.
        if (g < h.GroupRelations.size())
            for (const int32_t attitude : h.GroupRelations[g])
                row += " " + Num(attitude);
        Line("group " + Num(static_cast<int64_t>(g)) + ": " + Text(h.GroupNames[g]) + " |" + row);
    }
}

// Works on the directory of the opened file alone, so the list is there even when the loader
// refuses the scenario afterwards.
void PrintSections(TDatFile& map)
{
    Line("sections:");
    for (const TDatEntry& entry : map.Entries)
        Line("  " + DatEntryName(entry) + " " + Num(entry.ElementSize) + " x " + Num(entry.ElementCount));
}

void PrintScenarioTables()
{
    // Narrows the global to its TMapStory part, the plain numbers without the texts.
    const TMapStory& h = MapStory;
    Line("rules: player exp " + Num(h.PlayerExpPercent) + ", hourly exp " + Num(h.HourlyExpArmy) + "/" +
         Num(h.HourlyExpGarrison) + "/" + Num(h.HourlyExpPlayerGarrison) + ", hero level " + Num(h.HeroLevelLimit) +
         ", unit level " + Num(h.UnitLevelLimit) + ", support cap " + Num(h.SupportCap) + ", price divisor " +
         Num(h.PriceDivisor) + ", treasury mode " + Num(h.TreasuryMode) + ", save mark " + Num(h.SaveMark));
    // The stored value is the highest cell index, so 512 stands for a map of 513 x 513 cells.
    Line("map: " + Num(MapInit.MapSizeMinus1 + 1) + " x " + Num(MapInit.MapSizeMinus1 + 1) + ", save stamp " +
         Num(MapInit.SaveStamp) + ", ford threshold " + Num(MapInit.ShallowLimit) + ", heights " +
         Fixed(TerrainHeightMin) + ".." + Fixed(TerrainHeightMax));
    // Totals of the lists as loaded; the event lines further down print the counts kept in each
    // event's record instead.
    size_t requirements = 0, stages = 0, results = 0;
    for (int32_t e = 1; e <= StoryEventCount; e++) {
        requirements += StoryEvents[static_cast<size_t>(e)].Requires.size();
        stages += StoryEvents[static_cast<size_t>(e)].Stages.size();
        for (const TStoryStage& stage : StoryEvents[static_cast<size_t>(e)].Stages)
            results += stage.Results.size();
    }
    Line("counts: trees " + Num(MapTrees.Count) + ", buildings " + Num(MapBuildings.Count) + ", objects " +
         Num(MapObjects.Count) + ", armies " + Num(MapArmies.Count) + ", points " + Num(MapPoints.Count) + ", events " +
         Num(StoryEventCount) + " (requirements " + Num(static_cast<int64_t>(requirements)) + ", stages " +
         Num(static_cast<int64_t>(stages)) + ", results " + Num(static_cast<int64_t>(results)) + "), sounds " +
         Num(static_cast<int64_t>(MapSounds.size())) + ", variables " + Num(ScenarioVariableCount) + ", NPC types " +
         Num(NpcTypeCount) + ", image bytes " + Num(static_cast<int64_t>(MapStoryImage.size())));

    // Records and texts sit in parallel tables numbered from 1, so one index must serve both. Type
    // and model are checked before the name lookup and show "?" when out of range. The two limits
    // differ: a type must be below its count, while a model may equal its count.
    for (int32_t b = 1; b <= MapBuildings.Count; b++) {
        const TMapBuilding& r = MapBuildings[b];
        const TTextInfo& t = BuildingTexts[b];
        Line("building " + Num(b) + " uid " + Num(r.Uid) + " type " +
             (r.BuildingType < BuildingTypeCount ? BuildingTypeNames[r.BuildingType] : "?") + " model " +
             (r.Model >= 0 && r.Model <= BuildingModelCount ? BuildingModelNames[r.Model] : "?") + " cell " +
             Cell(r.Cell) + " angle " + Fixed(r.Angle) + " owner " + Num(r.OwnerArmy) + "/" + Num(r.OwnerGroup) +
             " garrison " + Slots(r.Garrison) + ": " + Text(t.Name) + " / " + Text(t.Suffix) + " | " +
             Text(t.Description));
    }
    for (int32_t a = 1; a <= MapArmies.Count; a++) {
        const TMapArmy& r = MapArmies[a];
        const TTextInfo& t = ArmyTexts[a];
        // As with buildings, a behaviour outside the name table prints "?" and the line still
        // comes out.
        Line("army " + Num(a) + " uid " + Num(r.Uid) + " behaviour " +
             (r.Behavior < ArmyBehaviorCount ? ArmyBehaviorNames[r.Behavior] : "?") + " group " + Num(r.Group) +
             " active " + Num(r.Active) + " speed " + Num(r.SpeedPercent) + " banner " + Num(r.Banner) + " slots " +
             Slots(r.Slots) + ": " + Text(t.Name) + " / " + Text(t.Suffix) + " | " + Text(t.Description));
    }
    for (int32_t p = 1; p <= MapPoints.Count; p++) {
        const TMapPoint& r = MapPoints[p];
        Line("point " + Num(p) + " uid " + Num(r.Uid) + " kind " + Num(r.Kind) + " cell " + Cell(r.Cell) + " radius " +
             Num(r.Radius) + " closed " + Num(r.ClosedAtStart) + ": " + Text(PointTexts[p]));
    }
    for (int32_t e = 1; e <= StoryEventCount; e++) {
        const TStoryEvent& r = StoryEvents[static_cast<size_t>(e)];
        const TStoryEventText& t = StoryEventTexts[static_cast<size_t>(e)];
        Line("event " + Num(e) + " uid " + Num(r.Uid) + " form " + Num(r.Form) + " requirements " +
             Num(r.RequireCount) + " stages " + Num(r.StageCount) + " has text " + Num(r.HasText) + ": " +
             Text(t.Title) + " | " + Text(t.Text));
        // Unlike the events themselves, the three text lists of an event are numbered from 0, and
        // each is walked by its own length.
        for (size_t s = 0; s < t.StageTexts.size(); s++)
            Line("  stage text " + Num(static_cast<int64_t>(s)) + ": " + Text(t.StageTexts[s]));
        for (size_t s = 0; s < t.Captions.size(); s++)
            Line("  caption " + Num(static_cast<int64_t>(s)) + ": " + Text(t.Captions[s]));
        for (size_t s = 0; s < t.JournalTexts.size(); s++)
            Line("  journal " + Num(static_cast<int64_t>(s)) + ": " + Text(t.JournalTexts[s]));
    }
    for (int32_t v = 1; v <= ScenarioVariableCount; v++)
        Line("variable " + Num(v) + ": " + Text(ScenarioVariableNames[static_cast<size_t>(v)]));
    for (int32_t i = 1; i <= NpcTypeCount; i++) {
        // The scenario's own NPC types occupy the negative indices of UnitTypes: the first is at
        // -1, the second at -2. The printed number is that index, the one by which the table is
        // addressed.
        const TPersonage& r = UnitTypes[-i];
        std::string bonuses;
        // A zero marks an unused bonus place and is skipped. Entries of BonusAdd get a "+" to keep
        // them apart from those of Bonus.
        for (int b = 1; b <= 8; b++)
            if (r.Bonus[b] != 0)
                bonuses += " " + std::string(BonusNames[r.Bonus[b]]);
        for (int b = 1; b <= 8; b++)
            if (r.BonusAdd[b] != 0)
                bonuses += " +" + std::string(BonusNames[r.BonusAdd[b]]);
        Line("NPC type " + Num(-i) + " uid " + Num(r.Uid) + " tag " + r.TagName.Str() + " base " + Num(r.UnitType) +
             " attack mode " + Num(r.AttackMode) + " wound limit " + Num(r.WoundLimit) + " bonuses" +
             (bonuses.empty() ? std::string(" -") : bonuses) + ": " + Text(UnitTypeNames[-i].Name) + " | " +
             Text(UnitTypeNames[-i].Descript));
    }
}

void PrintTerrain()
{
    const int32_t n = MapInit.MapSizeMinus1;
    // Reset here so that the progress steps printed below are those of this build and not left
    // over from earlier loading.
    LoadingProgress = 0;
    // The vertices read below are results of this build, so the counting has to come after it.
    SceneHooks().BuildTerrainModel(true);
    SceneHooks().UpdateMapChunks({});
    // On larger maps the passable count leaves out a border of 128 cells on each side. With n =
    // 512 the square runs from 128 to 384, which is 257 x 257 = 66049 cells; with n = 255 it is
    // the whole map, 0 to 255.
    const int32_t lo = n >= 256 ? 128 : 0, hi = n >= 256 ? n - 128 : n;
    int64_t classes[14] = {};
    int64_t passable = 0, square = 0, covered = 0, trees = 0;
    for (int32_t x = 0; x <= n; x++)
        for (int32_t z = 0; z <= n; z++) {
            const TTerrainVertex& v = TerrainVertex(x, z);
            // A class of 14 or more is counted under 0 to stay inside the array, and 0 is not
            // among the printed classes. Classes, cover and trees are counted over the whole map,
            // the passable cells only inside the square.
            classes[v.GroundClass < 14 ? v.GroundClass : 0]++;
            covered += v.Cover != 0;
            trees += v.Tree != 0;
            if (x >= lo && x <= hi && z >= lo && z <= hi) {
                square++;
                passable += v.Cost != 0;
            }
        }
    std::string ground;
    for (int c = 1; c <= 13; c++)
        ground += " " + Num(c) + ":" + Num(classes[c]);
    Line("terrain: chunks " + Num(Chunks64PerSide) + " a side, passable " + Num(passable) + " of " + Num(square) +
         " in " + Num(lo) + ".." + Num(hi) + ", covered " + Num(covered) + ", tree anchors " + Num(trees) +
         ", progress steps " + Num(LoadingProgress));
    Line("ground classes:" + ground);
}

// Closes each text with a 0xFF byte, so the borders between texts count too: "ab" followed by "c"
// gives another checksum than "a" followed by "bc", and an empty text still leaves its mark.
uint32_t TextCrc(uint32_t crc, const std::u16string& text)
{
    crc = Crc(crc, text.data(), text.size() * sizeof(char16_t));
    return Crc32Update(0xFF, crc);
}

// One number for the loaded tables, to show whether two loads gave the same content. The order of
// the steps is part of the result: moving, adding or dropping one changes the checksum of every
// scenario, and numbers noted earlier no longer compare.
uint32_t TablesCrc()
{
    uint32_t crc = 0xFFFFFFFFu;
    // Only the TMapStory part is taken as raw bytes. The strings and arrays beside it hold
    // pointers, which differ from run to run, so their contents are added one by one below.
    crc = Crc(crc, static_cast<const TMapStory*>(&MapStory), sizeof(TMapStory));
    crc = TextCrc(crc, MapStory.Name);
    crc = TextCrc(crc, MapStory.Description);
    crc = TextCrc(crc, MapStory.Title);
    for (const std::u16string& name : MapStory.GroupNames)
        crc = TextCrc(crc, name);
    for (const TIntArray& row : MapStory.GroupRelations)
        crc = Crc(crc, row.data(), row.size() * 4);
    for (int n = 1; n <= 3; n++)
        crc = TextCrc(crc, MapStory.NextScenario[n]);
    crc = Crc(crc, &MapInit, sizeof MapInit);
    // One run of cells for each x, since z is the inner index; nothing is assumed about how one
    // run follows another in memory.
    for (int32_t x = 0; x <= MapInit.MapSizeMinus1; x++)
        crc = Crc(crc, &MapCell(x, 0), sizeof(TMapCell) * static_cast<size_t>(MapInit.MapSizeMinus1 + 1));
    // These tables count from 1, so the bytes start at element 1 and element 0 stays out. A count
    // of 0 makes the length zero and adds nothing.
    crc = Crc(crc, &MapTrees[1], sizeof(TMapTree) * static_cast<size_t>(MapTrees.Count));
    crc = Crc(crc, &MapBuildings[1], sizeof(TMapBuilding) * static_cast<size_t>(MapBuildings.Count));
    crc = Crc(crc, &MapObjects[1], sizeof(TMapObject) * static_cast<size_t>(MapObjects.Count));
    crc = Crc(crc, &MapArmies[1], sizeof(TMapArmy) * static_cast<size_t>(MapArmies.Count));
    crc = Crc(crc, &MapPoints[1], sizeof(TMapPoint) * static_cast<size_t>(MapPoints.Count));
    for (int32_t b = 1; b <= MapBuildings.Count; b++)
        crc = TextCrc(TextCrc(TextCrc(crc, BuildingTexts[b].Name), BuildingTexts[b].Suffix),
                      BuildingTexts[b].Description);
    for (int32_t a = 1; a <= MapArmies.Count; a++)
        crc = TextCrc(TextCrc(TextCrc(crc, ArmyTexts[a].Name), ArmyTexts[a].Suffix), ArmyTexts[a].Description);
    for (int32_t p = 1; p <= MapPoints.Count; p++)
        crc = TextCrc(crc, PointTexts[p]);
    for (int32_t e = 1; e <= StoryEventCount; e++) {
        const TStoryEvent& event = StoryEvents[static_cast<size_t>(e)];
        // The same split as for the header: the plain base record goes in as bytes, the lists that
        // the event owns are added by content. The stages below are handled alike.
        crc = Crc(crc, static_cast<const TStoryEventStart*>(&event), sizeof(TStoryEventStart));
        crc = Crc(crc, event.Requires.data(), event.Requires.size() * sizeof(TStoryRequire));
        for (const TStoryStage& stage : event.Stages) {
            crc = Crc(crc, static_cast<const TSelect*>(&stage), sizeof(TSelect));
            crc = Crc(crc, stage.Results.data(), stage.Results.size() * sizeof(TStoryResult));
        }
        // ArmyNumbers belongs to a table beside the events, so it is fetched by the same event
        // number.
        crc = Crc(crc, StoryEventCalk[static_cast<size_t>(e)].ArmyNumbers.data(),
                  StoryEventCalk[static_cast<size_t>(e)].ArmyNumbers.size() * 4);
        const TStoryEventText& text = StoryEventTexts[static_cast<size_t>(e)];
        crc = TextCrc(TextCrc(crc, text.Title), text.Text);
        for (const TWideStringArray* list : {&text.StageTexts, &text.Captions, &text.JournalTexts})
            for (const std::u16string& item : *list)
                crc = TextCrc(crc, item);
    }
    crc = Crc(crc, MapSounds.data(), MapSounds.size() * sizeof(TMapSound));
    // Runs over the whole array, element 0 included, while the printed list starts at 1.
    for (const std::u16string& name : ScenarioVariableNames)
        crc = TextCrc(crc, name);
    // Visited one at a time from -1 downwards, so the checksum takes them in the order in which
    // they are printed.
    for (int32_t i = 1; i <= NpcTypeCount; i++) {
        crc = Crc(crc, &UnitTypes[-i], sizeof(TPersonage));
        crc = TextCrc(TextCrc(crc, UnitTypeNames[-i].Name), UnitTypeNames[-i].Descript);
    }
    return crc ^ 0xFFFFFFFFu;
}

// Writes everything in one go and empties Out. The fflush pushes the text out of the stdio buffer,
// and its outcome is what the dumps return.
bool Flush()
{
    std::fwrite(Out.data(), 1, Out.size(), stdout);
    Out.clear();
    return std::fflush(stdout) == 0;
}

} // namespace

// A file that can't be opened yields only the error text. One that opens but is refused still
// prints its name, its sections and the reasons, which helps to find the bad part.
bool DumpScenario(const std::string& file, std::string& error)
{
    Out.clear();
    TDatFile map;
    map.Init();
    if (!map.Open(file)) {
        error = "can't open " + OS_ShownPath(OS_ToProgramPath(file)) + " as a scenario file (missing, or a record runs past its end)";
        return false;
    }
    Line("file: " + ExtractNameStr(OS_ToProgramPath(file)));
    PrintSections(map);
    // The directory is no longer needed, and LoadScenarioMap is given the file name, not this
    // object, so the file is let go first.
    map.Done();
    // The unit types are checked only after a successful load. If either step fails, the tables
    // aren't printed and ScenarioLoadErrors holds the reasons.
    if (!LoadScenarioMap(file) || !CheckScenarioUnitTypes(file)) {
        for (const std::string& line : ScenarioLoadErrors)
            Line("refused: " + line);
        Flush();
        error = WithScenarioRefusal("the scenario file was refused");
        return false;
    }
    PrintHeader(MapStory);
    PrintScenarioTables();
    // The report is UTF-8 while Text expects UTF-16; the detour through Text keeps it on one line,
    // with its line breaks shown as \r and \n.
    if (!ScenarioLocalizationReport.empty())
        Line("localisation: " + Text(OS_MultiByteToWide(CP_UTF8, ScenarioLocalizationReport)));
    // The same list that holds the refusals above; after a successful load its lines are shown as
    // repairs.
    for (const std::string& line : ScenarioLoadErrors)
        Line("repair: " + line);
    PrintTerrain();
    char crc[16];
    // Eight upper-case digits with leading zeros, so the line has the same width for each
    // scenario.
    std::snprintf(crc, sizeof crc, "%08X", TablesCrc());
    Line(std::string("tables crc32: ") + crc);
    return Flush();
}

// Doesn't load the map: the values come from MapStoryPreview and the preview's army count, and
// neither tables nor terrain are printed. When the header can't be read, nothing goes to stdout
// and the reason is in error alone.
bool DumpScenarioHeader(const std::string& file, std::string& error)
{
    Out.clear();
    if (!ReadScenarioHeader(file)) {
        error = WithScenarioRefusal("the header of " + file + " can't be read");
        return false;
    }
    Line("file: " + ExtractNameStr(OS_ToProgramPath(file)));
    PrintHeader(MapStoryPreview);
    Line("armies: " + Num(PreviewArmyCount) + ", loading estimate " + Num(EstimateScenarioLoading()));
    for (const std::string& line : ScenarioLoadErrors)
        Line("repair: " + line);
    return Flush();
}
