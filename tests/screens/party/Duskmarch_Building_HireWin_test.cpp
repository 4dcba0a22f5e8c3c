// The Hire and Encounters tabs in the building window under the screen
// harness: the castle's cards bound to its offered slots, a purchase through
// the recruit button, the refusals, the hint of a card refused for gold, the
// wheel, and the tavern's encounter rows with their talk.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "model/Support.h"
#include "model/personage/Personage_Rules.h"
#include "model/ai/AIMain_Settings.h"
#include "model/save/BetaLog.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Records.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/story/StoryEvents.h"
#include "model/tables/BuildingType.h"
#include "model/tables/BonusType.h"
#include "model/tables/Global.h"
#include "model/tables/Global_Texts.h"
#include "model/world/Prices.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_PartyScreen.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/panels/Duskmarch_ArmyPanel.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_Base_Sound.h"
#include "screens/kit/Duskmarch_DragItem.h"
#include "screens/kit/panels/Duskmarch_InfoWindows.h"
#include "screens/kit/Duskmarch_Inventory.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/kit/panels/Duskmarch_PersPanels.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/events/Duskmarch_EventText.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/party/Duskmarch_Building_EncountersTab.h"
#include "screens/party/Duskmarch_Building_HireTab.h"
#include "tests/screens/ScreenHarness.h"
#include "tests/screens/party/BuildingWindowTest.h"
#include "tests/screens/party/InputRowTest.h"
#include "screens/map/events/Duskmarch_EventState.h"
#include "screens/kit/Duskmarch_SoundState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// Indexes into the building tables. Build prepares both buildings and puts the player's army into
// the one the test names.
constexpr int32_t HwTavern = 1;
constexpr int32_t HwCastle = 2;

// Filled by the stub that tests put in place of the event screen. It belongs to the namespace
// because the stub captures nothing, and it keeps its values between tests, so a test that reads
// it clears it first.
struct TTalkRequest {
    int32_t Calls = 0;
    int32_t Event = 0; // the story event the talk selects
    int32_t Partner = 0;
};
TTalkRequest TalkRequest;

std::u16string HwWide(const std::string& text)
{
    // Widens character by character, which is right for plain ASCII; it is used here for numbers
    // turned into text.
    return std::u16string(text.begin(), text.end());
}

// The hire window's cards, offers and rows: drawn on the small screen.
class BuildingHireWindowTest : public TBuildingWindowTest {
protected:
    explicit BuildingHireWindowTest(const TPlayScreen& screen = SmallScreen) : TBuildingWindowTest(screen) {}

    void TearDown() override
    {
        // The popup has to leave the list of open windows before it is freed, or the list would
        // keep a pointer to a freed window. The flag limits this to tests that created the popup.
        if (PopupCreated) {
            GUI_OpenWindows.erase(
                std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), PersonageInfoPopup.Window),
                GUI_OpenWindows.end());
            PersonageInfoScreen_Free(PersonageInfoPopup);
            PopupCreated = false;
        }
        ActionEvents.clear();
        // What this fixture changed outside the harness's world goes back.
        if (Saved) {
            // Done only if Build has saved the old values; otherwise the empty defaults of the
            // fixture would be written over the real tables.
            MapBuildings[HwTavern] = SavedBuildings[0];
            MapBuildings[HwCastle] = SavedBuildings[1];
            for (int32_t type = 1; type <= 4; type++)
                UnitTypeNames[type] = SavedNames[type - 1];
            UnitTypeCount = SavedTypeCount;
            // Back to one blank entry each: the story tables count from 1, so entry 0 is a filler
            // and a count of 0 means no events.
            StoryEvents.assign(1, TStoryEvent{});
            StoryEventCalk.assign(1, TStoryEventCalkData{});
            GameEvents.assign(1, TGameEvent{});
            FollowUpEvents.assign(1, TIntArray{});
            StoryEventTexts.assign(1, TStoryEventText{});
            StoryEventCount = 0;
            for (int32_t army = 1; army <= 3; army++)
                ArmyTexts[army] = TTextInfo{};
            Saved = false;
        }
        BetaLogReset();
        // Removes the talk stub before the base class takes down the window and the world, so the
        // next test starts with the usual services.
        ResetPlayServices();
        EventState.PartnerArmy = 0;
        EventState.CurrentStoryEvent = 0;
        TBuildingWindowTest::TearDown();
    }

    // The harness world with the portraits of its four unit types, the
    // castle's hire (a recruit with stock 3, a mercenary with stock 2, a
    // sold-out random pool, a recruit with stock 1, and a slot closed to the
    // player) and the tavern.
    bool Build(int32_t building)
    {
        // Saved before Start, and the flag set as well, so TearDown restores these tables even
        // when Start fails and the rest of Build is skipped.
        SavedBuildings[0] = MapBuildings[HwTavern];
        SavedBuildings[1] = MapBuildings[HwCastle];
        for (int32_t type = 1; type <= 4; type++)
            SavedNames[type - 1] = UnitTypeNames[type];
        SavedTypeCount = UnitTypeCount;
        Saved = true;
        if (!Start())
            return false;
        LoadBonuses();
        LoadSpells();
        LoadItems();
        LoadIconSprites();
        LoadInventorySprites();
        LoadPanelSprites();
        // Goods in the army's bag, which the Hire tab lists beside the cards.
        TIntArray& bag = ArmyItems[PlayerArmy];
        // Entry 0 is a filler and goods count from 1, which is why ItemCount is the size less one.
        // The loop stops at seven entries, giving the six goods that the castle test expects in
        // the list.
        bag = {0};
        for (int32_t item = 1; item <= ItemCount && bag.size() <= 6; item++)
            if (ItemTable[item].Image >= 1 && GetItemCategory(item) != CategoryOther)
                bag.push_back(item);
        GameArmies[PlayerArmy].ItemCount = static_cast<int32_t>(bag.size()) - 1;
        static const char* const portraits[] = {"Knight02", "LevyArcher01", "Pikeman01", "Healer01"};
        for (int32_t type = 1; type <= 4; type++) {
            // The portraits are loaded as sprites and given one common size. Their numbers go into
            // the unit types, from which the army's existing units get them further down.
            const int32_t sprite =
                LoadSprite(InterfaceFolder + "Common\\Icons\\Personages\\" + portraits[type - 1] + ".DDS", 1);
            if (T3D_Sprite* portrait = MainRender->Sprite_Get(sprite))
                portrait->SetSize(-1, 104, 88);
            UnitTypes[type].Icons[1] = sprite;
            UnitTypes[type].Cost = 100 * type;
        }
        // Skills and a few listed bonuses that have icons, for the cards.
        int32_t listed = 0;
        // Takes the first four bonuses that are their own mode and have an icon. Health and the
        // range from swords to heavy armour are left out, so the icons these add to a card do not
        // mix with the ones that stand for equipment. All four unit types get the same set.
        for (int32_t b = 1; b <= 104 && listed < 4; b++) {
            TBonusTTX entry;
            GetBonusTTX(static_cast<uint8_t>(b), entry);
            if (entry.Mode == b && entry.Icon > 0 && b != bHealthy && (b < bSword || b > bHeavyArmor)) {
                for (int32_t type = 1; type <= 4; type++)
                    UnitTypes[type].BonusSet.Include(static_cast<uint8_t>(b));
                listed++;
            }
        }
        // The names a preamble tag is matched against.
        static const char16_t* const names[] = {u"Knight", u"Archer", u"Spearman", u"Healer"};
        // These give the preambles something to match: the tag "knight" finds the first unit type,
        // so a row that bears it is a talk with that unit's portrait.
        for (int32_t type = 1; type <= 4; type++)
            UnitTypeNames[type].Name = names[type - 1];
        UnitTypeCount = std::max(UnitTypeCount, 4);
        // Type 2 is the candidate of the castle's first slot, so the first card has dagger, armour
        // and shield icons besides its listed bonuses.
        UnitTypes[2].Dagger = 1;
        UnitTypes[2].Armor = 3;
        UnitTypes[2].Shield = 2;
        // The army's units are copies made before the portraits were loaded, so each takes the
        // icon of its own type here.
        for (int32_t slot = 1; slot <= 4; slot++)
            ArmyUnits[PlayerArmy][slot].Icons[1] = UnitTypes[ArmyUnits[PlayerArmy][slot].UnitType].Icons[1];
        RecruitHiring = 100;
        MercenaryHiring = 150;

        TMapBuilding& castle = MapBuildings[HwCastle];
        castle.HasHire = 1;
        GameBuildings[HwCastle].HireOpen = 1;
        struct TSlot {
            int16_t MapType, Type, Stock;
            uint8_t Kind, Open;
        };
        // Each row is the map's type, the game's type, stock, kind and whether the player may
        // hire. The two types agree except in the third row, the sold-out pool whose card shows
        // just a picture. The fifth row has stock but is closed, so it checks that stock alone
        // does not put a slot on offer.
        const TSlot slots[5] = {{2, 2, 3, 0, 1}, {3, 3, 2, 1, 1}, {250, 2, 0, 0, 1}, {4, 4, 1, 0, 1}, {1, 1, 2, 0, 0}};
        for (int32_t s = 1; s <= 5; s++) {
            const TSlot& slot = slots[s - 1];
            castle.HireSlots[s].UnitType = slot.MapType;
            castle.HireSlots[s].HireKind = slot.Kind;
            castle.HireSlots[s].PlayerMayHire = slot.Open;
            GameBuildings[HwCastle].HireSlots[s].UnitType = slot.Type;
            GameBuildings[HwCastle].HireSlots[s].Stock = slot.Stock;
        }
        BuildingTexts[HwCastle].Name = u"Greywatch";
        BuildingTexts[HwCastle].Description = u"A stone keep above the pass.";

        // With its shop closed the tavern has nothing but encounters to offer, and those come from
        // AddTavernEvents, which a test calls after Build and before it opens the window.
        MapBuildings[HwTavern].BuildingType = static_cast<uint8_t>(TBuildingType::Tavern);
        MapBuildings[HwTavern].HasShop = 0;
        GameBuildings[HwTavern].ShopOpen = 0;
        BuildingTexts[HwTavern].Name = u"The Lantern";
        BuildingTexts[HwTavern].Description = u"Smoke, song and rumours.";

        GameArmies[PlayerArmy].Building = building;
        GameArmies[PlayerArmy].Gold = 1000;
        GameArmies[PlayerArmy].SupportLimit = 10;
        GameClock = int64_t{12} * 60 * 10000;

        // Comes last because the window is made over the world as it stands by then.
        return CreateBuildingWindow();
    }

    // Two events due in the tavern (or another building) (one whose
    // preamble names the knight, one without a preamble) and army 1 standing
    // there with a talk due; with more armies, armies 2.. join the world and
    // the building, each with its talk.
    void AddTavernEvents(int32_t armies = 1, int32_t building = HwTavern)
    {
        // The armies are added before their talks, because each talk's rule names its army by
        // number and the loop below then puts that army into the building.
        if (armies > 1)
            AddWorldArmies(armies - 1);
        // The tables run in parallel, one index for one event. All are cut back to the filler at
        // index 0, so the first event added is number 1.
        StoryEvents.assign(1, TStoryEvent{});
        StoryEventCalk.assign(1, TStoryEventCalkData{});
        GameEvents.assign(1, TGameEvent{});
        FollowUpEvents.assign(1, TIntArray{});
        StoryEventTexts.assign(1, TStoryEventText{});
        // Appends the event, its running state and its texts together, which keeps the three
        // tables in step. The Uid is taken from the size before the append, so the first event
        // gets 100 + 1 = 101, and the state carries the same Uid as its event.
        const auto add = [](TStoryRequire rule, const std::u16string& title, const std::u16string& text) {
            TStoryEvent event{};
            event.Requires = {rule};
            event.RequireCount = 1;
            event.Stages.push_back(TStoryStage{});
            event.StageCount = 1;
            event.RepeatLimit = -1;
            event.TalkFlag = 1;
            event.Uid = 100 + static_cast<int32_t>(StoryEvents.size());
            StoryEvents.push_back(event);
            TGameEvent state{};
            state.Stage = -1;
            state.LastClock = -10000;
            state.ScheduledClock = InitialEventSchedule(event);
            state.EventUid = event.Uid;
            GameEvents.push_back(state);
            TStoryEventText texts;
            texts.Title = title;
            texts.Text = text;
            StoryEventTexts.push_back(texts);
            StoryEventCount = static_cast<int32_t>(StoryEvents.size()) - 1;
        };
        // These two rules name no army, so events 1 and 2 belong to the building. The rule of the
        // talk below ends in the army's number, which makes event 3 the talk with army 1.
        add(MakeStoryRule(12, 0, 0, 0, 0, 0), u"A knight at the fire",
            u"<preamb=Knight>A knight in dented mail waves you over.</preamb>Well met.");
        add(MakeStoryRule(12, 0, 0, 0, 0, 0), u"Dice", u"The dice rattle in a cup.");
        add(MakeStoryRule(3, 0, 0, 0, 0, 1), u"Talk", u"The captain waits.");
        static const char16_t* const companies[] = {u"Red Company", u"Grey Riders", u"Salt Wardens"};
        // Armies 2 and 3 get events 4 and 5, after the talk already added for army 1. The upper
        // limit of 3 matches the three company names.
        for (int32_t army = 1; army <= std::min(armies, 3); army++) {
            if (army > 1)
                add(MakeStoryRule(3, 0, 0, 0, 0, army), u"Talk", u"The sergeant waits.");
            GameArmies[static_cast<size_t>(army)].Building = building;
            ArmyTexts[army].Name = companies[army - 1];
            ArmyTexts[army].Suffix = u"";
        }
        // Run after the last event is added, since it derives its data from the whole event table;
        // the follow-up lists are then sized to the same count, entry 0 included.
        BuildStoryEventCalk();
        FollowUpEvents.assign(static_cast<size_t>(StoryEventCount) + 1, TIntArray{});
        // Lists the building's own events. The armies' talks are not in it, and the rows show them
        // nevertheless, after these two.
        ActionEvents = {1, 2};
    }

    // Armies join the world after its last army, each with one spearman; the
    // garrisons, which follow the armies, move up.
    static void AddWorldArmies(int32_t count)
    {
        // The first index after the armies, where the garrisons begin. Inserting there shifts the
        // garrisons up by count, so a garrison's index taken before this call no longer fits.
        const auto at = static_cast<std::ptrdiff_t>(ArmyCount) + 1;
        TGameArmy army{};
        army.Active = 1;
        army.WalkSpeed = 75000;
        army.PersonageCount = army.LivingCount = 1;
        TArmyUnits units;
        std::memset(static_cast<void*>(&units), 0, sizeof units);
        // Copies the spearman's type record as the unit and starts him at full health, his base
        // value.
        units[1] = UnitTypes[3];
        units[1].Hits = units[1].BaseStats[1];
        // Armies, units and goods are indexed alike, so all three tables must get the same number
        // of entries at the same place.
        GameArmies.insert(GameArmies.begin() + at, static_cast<size_t>(count), army);
        ArmyUnits.insert(ArmyUnits.begin() + at, static_cast<size_t>(count), units);
        ArmyItems.insert(ArmyItems.begin() + at, static_cast<size_t>(count), TIntArray{0});
        ArmyCount += count;
        MapArmies.Count = ArmyCount;
        // The moves form a square table, one entry for each pair of armies with index 0 counted
        // in. With more armies both sides grow, so the table is made anew instead of being
        // extended.
        ArmyMoves.assign(static_cast<size_t>(ArmyCount) + 1,
                         std::vector<TGameArmyMove>(static_cast<size_t>(ArmyCount) + 1));
    }

    // The texture a row's or card's own sprite shows, and the one a file
    // loads as.
    static int32_t SpriteTexture(int32_t sprite)
    {
        const T3D_Sprite* s = MainRender->Sprite_Get(sprite);
        // The -2 turns an unknown sprite into a failed comparison with the expected texture
        // instead of a read through a null pointer.
        return s != nullptr ? s->Texture : -2;
    }
    // Gives the number to compare a sprite's texture with. This works as long as loading a file
    // again yields the number it already has.
    static int32_t FileTexture(const std::string& file) { return MainRender->Texture_Load(file); }

    // The kind-44 records (army, unit type, price) in the telemetry log.
    static std::vector<std::array<int32_t, 3>> HireRecords()
    {
        std::vector<std::array<int32_t, 3>> found;
        // A record is a two-byte size that counts itself, one byte of kind and the data. A hire
        // record is thus 3 + 12 = 15 bytes, three numbers of four bytes. The walk needs a whole
        // header to go on, and it stops at a size under 3, which would otherwise keep it in place
        // or inside a header, or at one that runs past the end.
        for (uint32_t at = 0; at + 3 <= BetaLog.Size;) {
            uint16_t size = 0;
            std::memcpy(&size, BetaLog.Data.data() + at, 2);
            if (size < 3 || at + size > BetaLog.Size)
                break;
            if (BetaLog.Data[at + 2] == blkHire && size == 15) {
                std::array<int32_t, 3> fields{};
                // Copied rather than read through a pointer, since records follow one another
                // without padding and the numbers may lie at odd addresses.
                std::memcpy(fields.data(), BetaLog.Data.data() + at + 3, 12);
                found.push_back(fields);
            }
            at += size;
        }
        return found;
    }

    void Hover(const TGUI_Object* object)
    {
        // A fatal assertion in a helper leaves the helper alone, so after a null object the test
        // itself goes on with its next line.
        ASSERT_NE(object, nullptr);
        MoveOver(*object);
        // The pointer's move is seen in a frame step, so some frames must pass before the hint is
        // read.
        WaitFrames(3);
    }

    std::string HintText()
    {
        // Joins the texts of all lines without separators. Characters are cut to one byte, which
        // garbles letters beyond Latin-1, but expected texts are cut the same way and so still
        // compare.
        std::string text;
        for (const THintLine& line : MainHint().Lines)
            if (line.List != nullptr)
                for (int32_t i = 0; i < line.List->Count; i++) {
                    const std::u16string& t = line.List->Texts[static_cast<size_t>(i)];
                    text += std::string(t.begin(), t.end());
                }
        return text;
    }

    static std::string Text(const TGUI_Label* label)
    {
        // A label that does not exist reads as "?", which fails against an expected text such as
        // "x3" without stopping the test.
        if (label == nullptr)
            return "?";
        const std::u16string& t = label->GetText();
        return std::string(t.begin(), t.end());
    }

    static int32_t Living()
    {
        // Counts the occupied slots of the player's army. Four after Build, so a successful hire
        // makes it five and a refused one leaves it.
        int32_t n = 0;
        for (int32_t s = 1; s <= 15; s++)
            n += ArmyUnits[PlayerArmy][s].UnitType != 0 ? 1 : 0;
        return n;
    }

    // Set once Build has copied the tables below. TearDown restores them on this flag and clears
    // it.
    bool Saved = false;
    // Set by a test right after it creates the personage popup, so that TearDown removes and frees
    // it.
    bool PopupCreated = false;
    // The tavern at index 0 and the castle at index 1, as Build and TearDown both take them.
    TMapBuilding SavedBuildings[2]{};
    TNamesLang SavedNames[4];
    int32_t SavedTypeCount = 0;
};

TEST_F(BuildingHireWindowTest, CastleCardsAndRecruit)
{
    ASSERT_TRUE(Build(HwCastle));
    // Enough for the first recruit twice over, not for the mercenary.
    const int32_t price1 = GetHirePrice(HwCastle, 1, PlayerArmy);
    // The premise of the test: type 3 costs 300 at 150 percent against 200 at 100 percent for type
    // 2. Gold for two recruits must fall short of one mercenary, or the second card would not be
    // refused.
    const int32_t price2 = GetHirePrice(HwCastle, 2, PlayerArmy);
    ASSERT_GT(price1, 0);
    ASSERT_GT(price2, 2 * price1);
    GameArmies[PlayerArmy].Gold = 2 * price1;
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.Window->State, GUI_STATE_ACTIVE);
    ASSERT_EQ(BuildingState.CurrentTab, TabHire);

    // The four offered slots bound to cards 1..4 in order; the closed slot
    // is not offered. Three cards fit; the fourth lies below the band.
    ASSERT_EQ(BuildingState.HireOfferedCount, 4);
    // Cards count from 0 and slots from 1. For a hire card the portrait's Army field holds the
    // building, as the candidate stands in no army yet.
    for (int32_t k = 0; k < 4; k++) {
        EXPECT_EQ(BuildingState.HireListState.Slots[k], k + 1) << k;
        EXPECT_EQ(BuildingState.HireCards[k].Portrait.Slot, k + 1) << k;
        EXPECT_EQ(BuildingState.HireCards[k].Portrait.Army, HwCastle) << k;
    }
    EXPECT_EQ(BuildingState.Window->GetValue("Hire.count"), 4);
    // Unscrolled, cards 1 to 3 fill the band. The fifth card has no slot behind it and stays
    // hidden at any position.
    EXPECT_TRUE(BuildingState.HireCards[0].Shown && BuildingState.HireCards[1].Shown && BuildingState.HireCards[2].Shown);
    EXPECT_FALSE(BuildingState.HireCards[3].Shown);
    EXPECT_FALSE(BuildingState.HireCards[4].Shown);
    EXPECT_EQ(Text(BuildingState.HireCards[0].StockLabel), "x3");
    EXPECT_EQ(Text(BuildingState.HireCards[1].StockLabel), "x2");
    EXPECT_EQ(Text(BuildingState.HireCards[0].PriceLabel), std::to_string(price1));
    // Candidates are indexed by slot, cards by place, so the card at index 0 shows the candidate
    // at index 1.
    EXPECT_EQ(BuildingState.HireCards[0].Props[0].Value->GetText(), HwWide(std::to_string(BuildingState.HireCandidates[1].Stats[statHits])));
    // The sold-out random pool shows only its picture, 70 x 80.
    EXPECT_EQ(BuildingState.HireCards[2].RandomPortrait, 1);
    // A pool card that is sold out has no candidate to describe, so its button, stats, icons and
    // labels are all hidden although the card itself counts as shown.
    EXPECT_EQ(BuildingState.HireCards[2].Button->Visible, 0);
    EXPECT_EQ(BuildingState.HireCards[2].Props[0].Icon->Visible, 0);
    {
        const THireUnit& pool = BuildingState.HireCards[2];
        EXPECT_TRUE(pool.Shown);
        EXPECT_EQ(SpriteTexture(pool.Portrait.Portrait),
                  FileTexture(InterfaceFolder + "Common\\Icons\\Personages\\Random.DDS"));
        EXPECT_NE(SpriteTexture(BuildingState.HireCards[0].Portrait.Portrait), SpriteTexture(pool.Portrait.Portrait));
        // The size is read from the sprite and then held to the constants, and these to their
        // numbers, so a change on either side shows up.
        const T3D_Sprite* picture = MainRender->Sprite_Get(pool.Portrait.Portrait);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Width, HireRandomWidth);
        EXPECT_EQ(picture->Height, HireRandomHeight);
        EXPECT_EQ(HireRandomWidth, 70);
        EXPECT_EQ(HireRandomHeight, 80);
        for (const TOneProp& prop : pool.Props) {
            EXPECT_EQ(prop.Icon->Visible, 0);
            EXPECT_EQ(prop.Value->Visible, 0);
        }
        for (const TSignEntry& sign : pool.Bonuses)
            EXPECT_EQ(sign.Object->Visible, 0);
        for (const TGUI_Label* label : {pool.Caption, pool.PriceLabel, pool.StockLabel})
            EXPECT_EQ(label->Visible, 0);
    }
    EXPECT_EQ(BuildingState.HireCards[0].Button->Visible, 1);
    // One code for each reason on a single screen: the recruit can be paid, the mercenary costs
    // more than the gold at hand, and the pool has no stock.
    EXPECT_EQ(BuildingState.HireListState.Codes[0], HireAllowed);
    EXPECT_EQ(BuildingState.HireListState.Codes[1], HireNoGold);
    EXPECT_EQ(BuildingState.HireListState.Codes[2], HireNoneLeft);
    // Card 1's six lines and its icons stand where the card puts them.
    EXPECT_EQ(BuildingState.HireCards[0].Props[0].Icon->X, GetHireListX() + 99);
    EXPECT_EQ(BuildingState.HireCards[0].Props[3].Icon->X, GetHireListX() + 182);
    EXPECT_GT(BuildingState.HireCards[0].UsedIcons, 0);
    EXPECT_EQ(BuildingState.HireCards[0].Bonuses[0].Object->X, GetHireListX() + 265);
    // The army's goods beside the cards: every category ("cb_All" ticked) in
    // plain cells, rows of 96 without prices or trade buttons.
    const TInventoryList& goods = BuildingState.ArmyItems;
    EXPECT_EQ(goods.Shown, 1);
    EXPECT_TRUE(goods.PlainCells);
    EXPECT_EQ(goods.Category, CategoryAll);
    EXPECT_EQ(goods.X, BuildingState.Window->GetValue("_Army_Items.X"));
    // The six goods Build put into the bag, without its filler entry.
    ASSERT_EQ(goods.Buckets[CategoryAll].Items.size(), 6u);
    ASSERT_GE(goods.Cells.size(), 6u);
    // Cell 4 is the first of the second row, so a row holds four cells and the next one lies
    // exactly one row height lower.
    EXPECT_EQ(goods.Cells[4]->Y, goods.Y + BagRowHeight);
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(goods.Cells[i]->Object->Height, BagRowHeight) << i;
        // Either form will do: a cell without a trade button or with a hidden one. What matters is
        // that goods cannot be sold from the Hire tab.
        EXPECT_TRUE(goods.Cells[i]->TradeButton == nullptr || goods.Cells[i]->TradeButton->Visible == 0) << i;
    }
    const auto* all = dynamic_cast<const TGUI_CheckBox*>(Control(*BuildingState.Window, "cb_All"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->Checked, 1);
    EXPECT_EQ(all->Visible, 1);
    WaitFrames(2);
    Shot("building_hire");
    // The first goods cell's slot picture stands where the empty well was:
    // more than the well's dark brown, in the middle of a cell.
    const auto lit = [](uint32_t c) { return ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) > 240; };
    // Counts the bright pixels within the first cell, 4 in from its edges. A pixel counts when its
    // three channels sum to more than 240, and the limit of 200 is converted for the size the
    // screen is drawn at.
    EXPECT_GT(CountInterface(goods.X + 4, goods.Y + 4, goods.X + 92, goods.Y + 92, lit),
              TestScreen.InterfaceCount(200));

    // The mercenary's button, refused for gold, tells why.
    Hover(BuildingState.HireCards[1].Button);
    EXPECT_EQ(MainHint().Owner, BuildingState.HireCards[1].Button);
    // The selected section belongs to the shared text file, so it is set to the hints for this one
    // lookup and put back to "Texts" right after it.
    TextsIni->SelectSection("Hints");
    const std::u16string noMoney = GetLocalizedText(*TextsIni, "PersHire_NotEnoughMoney");
    TextsIni->SelectSection("Texts");
    EXPECT_EQ(HintText(), std::string(noMoney.begin(), noMoney.end()));
    // Its click takes nothing.
    ClickObject(BuildingState.HireCards[1].Button);
    // The button of a refused card is visible and takes the click, so gold and army are checked to
    // show that the refusal holds at the purchase and not just in the card's look.
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, 2 * price1);
    EXPECT_EQ(Living(), 4);

    // A wheel turn toward the player brings card 4 into view and card 1 out.
    Hover(BuildingState.HireArea);
    // With four slots one step is the whole range, so a single wheel event is enough to reach the
    // end.
    Wheel(-1);
    WaitFrames(2);
    EXPECT_TRUE(BuildingState.HireCards[3].Shown);
    EXPECT_FALSE(BuildingState.HireCards[0].Shown);
    // 380 + 3 * 150 = 830 below the window's top: the fourth card's own place at 980 less the 150
    // scrolled.
    EXPECT_EQ(BuildingState.Window->GetValue("sh4_Pers.Y"), BuildingState.Window->GetValue("Window.Y") + 380 + 3 * 150);
    // The step moved the cards alone: the whole window laid out again
    // moves, shows or hides nothing more.
    const auto objects = [] {
        // Records place, width, visibility and enabled state of every object in the window, so two
        // layouts can be compared as a whole instead of card by card.
        std::vector<std::array<int32_t, 5>> all;
        for (const TGUI_Object* object : BuildingState.Window->Objects)
            if (object != nullptr)
                all.push_back({object->X, object->Y, object->Width, object->Visible, object->Enabled});
        return all;
    };
    const std::vector<std::array<int32_t, 5>> stepped = objects();
    // A wheel step lays out the cards, this call everything. Equal records before and after mean
    // the quicker step left nothing in an outdated place.
    LayoutHireCards(nullptr);
    EXPECT_EQ(objects(), stepped);
    Wheel(1);
    WaitFrames(2);
    EXPECT_TRUE(BuildingState.HireCards[0].Shown);

    // Card 1's recruit: the gold drops by its price, the army gains the
    // candidate in its first free slot, the stock label shows the rest.
    const int32_t type = BuildingState.HireCandidates[1].UnitType;
    // The candidate's type was noted before the click, because the purchase may fill the slot's
    // candidate anew. Afterwards one price of the two is left, stock goes from 3 to 2, and the
    // first free army slot after the four personages is 5.
    ClickObject(BuildingState.HireCards[0].Button);
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, price1);
    EXPECT_EQ(GameBuildings[HwCastle].HireSlots[1].Stock, 2);
    EXPECT_EQ(ArmyUnits[PlayerArmy][5].UnitType, type);
    EXPECT_EQ(Living(), 5);
    EXPECT_EQ(Text(BuildingState.HireCards[0].StockLabel), "x2");
    EXPECT_EQ(BuildingState.CurrentTab, TabHire);
    Advance(200);
    WaitFrames(1);
    Shot("hire_slide");

    // Scrolled to the end, left and entered again: the first cards show.
    Hover(BuildingState.HireArea);
    Wheel(-1);
    WaitFrames(2);
    ASSERT_FALSE(BuildingState.HireCards[0].Shown);
    // Escape acts as the leave button's click, which comes with the key's release. Frames must
    // pass both while it is down and after it, and then the flight back has to end before the
    // window is closed.
    KeyDown(HotkeyEscape);
    WaitFrames(2);
    KeyUp(HotkeyEscape);
    WaitFrames(2);
    Advance(BuildingFlightMs + 10);
    WaitFrames(3);
    ASSERT_FALSE(IsOpen(BuildingState.Window));
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabHire);
    // The second opening starts at the top again: the scroll position of the first visit is not
    // carried over, although the window is the same object.
    EXPECT_TRUE(BuildingState.HireCards[0].Shown);
    EXPECT_FALSE(BuildingState.HireCards[3].Shown);

    // Short of gold now for anything but the same recruit once more.
    GameArmies[PlayerArmy].Gold = price1 - 1;
    // One gold under the price, so the click tests the limit itself. The stock of 2 and the five
    // personages from the first purchase must stay.
    ClickObject(BuildingState.HireCards[0].Button);
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, price1 - 1);
    EXPECT_EQ(GameBuildings[HwCastle].HireSlots[1].Stock, 2);
    EXPECT_EQ(Living(), 5);
}

TEST_F(BuildingHireWindowTest, LastUnitKeepsTheOfferUntilTheArmyChanges)
{
    ASSERT_TRUE(Build(HwCastle));
    // Only slot 4 has stock: one recruit left.
    GameBuildings[HwCastle].HireSlots[1].Stock = 0;
    // Slot 3 has no stock from the start, so with slots 1 and 2 emptied the one unit in slot 4 is
    // the whole offer, and buying it leaves the building with nothing to hire.
    GameBuildings[HwCastle].HireSlots[2].Stock = 0;
    const int32_t price = GetHirePrice(HwCastle, 4, PlayerArmy);
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabHire);
    // The fourth card is decided although it lies below the band; its code does not depend on
    // whether the card is in view.
    ASSERT_EQ(BuildingState.HireListState.Codes[3], HireAllowed);
    Hover(BuildingState.HireArea);
    Wheel(-1);
    WaitFrames(2);
    ASSERT_TRUE(BuildingState.HireCards[3].Shown);
    ASSERT_EQ(ArmyUnits[PlayerArmy][5].UnitType, 0);
    // Clears the log just before the purchase, so that the single record expected below can come
    // only from this click.
    BetaLogReset();
    ClickObject(BuildingState.HireCards[3].Button);
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, 1000 - price);
    EXPECT_EQ(GameBuildings[HwCastle].HireSlots[4].Stock, 0);
    EXPECT_EQ(Text(BuildingState.HireCards[3].StockLabel), "x0");
    // The army gains the one personage in its first free slot, and one
    // kind-44 record tells who was hired for what.
    EXPECT_EQ(ArmyUnits[PlayerArmy][5].UnitType, 4);
    EXPECT_EQ(Living(), 5);
    const std::vector<std::array<int32_t, 3>> records = HireRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (std::array<int32_t, 3>{PlayerArmy, 4, price}));
    // The purchase does not decide the offer again.
    EXPECT_EQ(BuildingState.CurrentTab, TabHire);
    // The code already says none left, yet the tab is still open: the purchase updates the codes
    // and keeps the offer, as DecideHireCard does with keep set.
    EXPECT_EQ(BuildingState.HireListState.Codes[3], HireNoneLeft);
    // A change of the army through its panel does: nothing is left to hire.
    ASSERT_NE(CurrentArmyPanelHooks().Dismissed, nullptr);
    // Calls the hook that the army panel uses after a dismissal, without dismissing anyone. That
    // is enough to have the offer decided afresh, and with no stock left the tab goes away.
    CurrentArmyPanelHooks().Dismissed(BuildingState.ArmyPanel);
    EXPECT_NE(BuildingState.CurrentTab, TabHire);
    EXPECT_EQ(BuildingState.Window->GetValue("Folder_Hire.vis"), 0);
    for (const THireUnit& card : BuildingState.HireCards)
        EXPECT_FALSE(card.Shown);
}

TEST_F(BuildingHireWindowTest, ClosedHireShowsNoStockAndSellsNothing)
{
    ASSERT_TRUE(Build(HwCastle));
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabHire);
    // The building's hire closes while the tab is open; the tab filled again.
    GameBuildings[HwCastle].HireOpen = 0;
    // Showing the same tab again fills it anew from the tables, which is how the open window
    // learns of the closed hire.
    BuildingScreen_ShowTab(TabHire);
    ASSERT_EQ(BuildingState.CurrentTab, TabHire);
    // The labels follow the building's state and not the stock in the records, which is still 3,
    // 2, 0 and 1 for these slots.
    for (int32_t k = 0; k < 4; k++) {
        EXPECT_EQ(Text(BuildingState.HireCards[k].StockLabel), "x0") << k;
        EXPECT_EQ(BuildingState.HireListState.Codes[k], HireNoneLeft) << k;
    }
    ClickObject(BuildingState.HireCards[0].Button);
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, 1000);
    // The closed building must keep its stock as well, so the purchase has to check the hire's
    // state and not merely the slot's count.
    EXPECT_EQ(GameBuildings[HwCastle].HireSlots[1].Stock, 3);
    EXPECT_EQ(Living(), 4);
    // Leaving the tab hides every card and keeps the army's goods.
    TIntArray before = ArmyItems[PlayerArmy];
    // Sorted copies on both sides: the window may return the goods in another order, and the test
    // asks only that the same items come back.
    std::sort(before.begin(), before.end());
    ClickObject(FindBuildingObject("b_Exit"));
    Advance(BuildingFlightMs + 10);
    WaitFrames(3);
    EXPECT_FALSE(IsOpen(BuildingState.Window));
    TIntArray after = ArmyItems[PlayerArmy];
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

TEST_F(BuildingHireWindowTest, OfferedSlotsTwoAndSevenBindCardsOneAndTwo)
{
    ASSERT_TRUE(Build(HwCastle));
    // Only slots 2 and 7 are open to the player; slot 1 keeps its stock.
    struct TOffer {
        // One offer: the slot in the castle's tables, the unit type and how many are left. The
        // type goes into both the map's and the game's record, so neither card is a random pool.
        int32_t Slot;
        int16_t Type;
        int16_t Stock;
    };
    const TOffer offers[2] = {{2, 3, 4}, {7, 4, 1}};
    TMapBuilding& castle = MapBuildings[HwCastle];
    // Takes away the permission and nothing else, so slot 1 keeps its stock of 3 and can show
    // below that the purchase did not touch it.
    for (int32_t s = 1; s <= HireCardCount; s++)
        castle.HireSlots[s].PlayerMayHire = 0;
    for (const TOffer& offer : offers) {
        castle.HireSlots[offer.Slot] = TMapHireSlot{};
        castle.HireSlots[offer.Slot].UnitType = offer.Type;
        castle.HireSlots[offer.Slot].PlayerMayHire = 1;
        GameBuildings[HwCastle].HireSlots[offer.Slot].UnitType = offer.Type;
        GameBuildings[HwCastle].HireSlots[offer.Slot].Stock = offer.Stock;
    }
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabHire);
    ASSERT_EQ(BuildingState.HireOfferedCount, 2);
    for (int32_t k = 0; k < 2; k++) {
        const TOffer& offer = offers[k];
        const THireUnit& card = BuildingState.HireCards[k];
        EXPECT_EQ(BuildingState.HireListState.Slots[k], offer.Slot) << k;
        EXPECT_EQ(card.Portrait.Slot, offer.Slot) << k;
        // The portrait points into the candidates by slot number. Card 1 must show candidate 2 and
        // card 2 candidate 7, where using the card's own number would show the wrong personage.
        EXPECT_EQ(card.Portrait.Personage, &BuildingState.HireCandidates[offer.Slot]) << k;
        EXPECT_EQ(card.UnitType, offer.Type) << k;
        EXPECT_EQ(Text(card.StockLabel), "x" + std::to_string(offer.Stock)) << k;
        EXPECT_EQ(Text(card.PriceLabel), std::to_string(GetHirePrice(HwCastle, offer.Slot, PlayerArmy))) << k;
        EXPECT_EQ(BuildingState.HireListState.Codes[k], HireAllowed) << k;
        EXPECT_TRUE(card.Shown) << k;
    }
    // The first entry after the offered ones is 0, the mark for a card without a slot, and its
    // card stays hidden.
    EXPECT_EQ(BuildingState.HireListState.Slots[2], 0);
    EXPECT_FALSE(BuildingState.HireCards[2].Shown);
    // Card 2's recruit buys from slot 7, and from nowhere else.
    const int32_t price = GetHirePrice(HwCastle, 7, PlayerArmy);
    // The click on card 2 must be carried back to slot 7. The stock there goes from 1 to 0, while
    // slots 1 and 2 keep 3 and 4.
    ClickObject(BuildingState.HireCards[1].Button);
    EXPECT_EQ(GameArmies[PlayerArmy].Gold, 1000 - price);
    EXPECT_EQ(GameBuildings[HwCastle].HireSlots[7].Stock, 0);
    EXPECT_EQ(GameBuildings[HwCastle].HireSlots[2].Stock, 4);
    EXPECT_EQ(GameBuildings[HwCastle].HireSlots[1].Stock, 3);
    EXPECT_EQ(ArmyUnits[PlayerArmy][5].UnitType, 4);
    EXPECT_EQ(Text(BuildingState.HireCards[1].StockLabel), "x0");
}

TEST_F(BuildingHireWindowTest, RightPressOnACardShowsItsCandidate)
{
    ASSERT_TRUE(Build(HwCastle));
    // The popup is a window of its own, which the building window shows but does not create. The
    // flag set next tells TearDown to free it.
    PersonageInfoScreen_Create(PersonageInfoPopup);
    PopupCreated = true;
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabHire);
    // Card index 1 belongs to slot 2, so the popup must point to candidate 2, the very object in
    // the state and not a copy of it.
    const TGUI_Object* portrait = BuildingState.HireCards[1].Portrait.GuiObject;
    Hover(portrait);
    Press(true);
    WaitFrames(2);
    EXPECT_EQ(PersonageInfoPopup.Shown, &BuildingState.HireCandidates[2]);
    EXPECT_TRUE(IsOpen(PersonageInfoPopup.Window));
    // The button is let go before the test ends, so that the window is not taken down with a press
    // still held.
    Release(true);
    WaitFrames(2);
}

TEST_F(BuildingHireWindowTest, TavernEncounterRowsAndTalk)
{
    ASSERT_TRUE(Build(HwTavern));
    AddTavernEvents();
    TalkRequest = {};
    // Stands in for opening the event screen: it records which event and partner were set at the
    // moment of the call, and the building window stays in front for the next click.
    PlayServices.EventScreen_OpenNextEvent = [] {
        TalkRequest.Calls++;
        TalkRequest.Event = EventState.CurrentStoryEvent;
        TalkRequest.Partner = EventState.PartnerArmy;
    };
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.Window->State, GUI_STATE_ACTIVE);
    // Encounters come first when offered.
    ASSERT_EQ(BuildingState.CurrentTab, TabEncounters);
    ASSERT_EQ(BuildingState.ArmiesInBuilding.size(), 1u);
    // Two events of the building and one army with a talk due, in that order. A building's row has
    // army 0, and the army's row carries both its number and its event.
    ASSERT_EQ(BuildingState.EncounterShownRows, 3);
    const TEncounterEntry& knight = *BuildingState.EncounterEntries[0];
    const TEncounterEntry& dice = *BuildingState.EncounterEntries[1];
    const TEncounterEntry& army = *BuildingState.EncounterEntries[2];
    EXPECT_EQ(knight.Event, 1);
    EXPECT_EQ(dice.Event, 2);
    EXPECT_EQ(army.Event, 3);
    EXPECT_EQ(army.Army, 1);
    EXPECT_EQ(knight.Army, 0);
    // The knight's preamble names a unit type: "Talk" and its text; no
    // preamble at all: "Listen" and an empty list.
    TextsIni->SelectSection("Texts");
    // The event's title does not matter for the caption: "sTalk" comes from the tag matching a
    // unit's name, "sListen" from having no tag.
    EXPECT_EQ(knight.Label->GetText(), GetLocalizedText(*TextsIni, "sTalk"));
    EXPECT_EQ(dice.Label->GetText(), GetLocalizedText(*TextsIni, "sListen"));
    ASSERT_GE(knight.Preamble->Count, 1);
    // Preamble texts are wrapped into lines, so the check looks for two words that stand early
    // enough to be in the first one.
    EXPECT_NE(knight.Preamble->Texts[0].find(u"dented mail"), std::u16string::npos);
    EXPECT_EQ(dice.Preamble->Count, 0);
    // The army without a second text is addressed by its log name.
    ASSERT_GE(army.Preamble->Count, 1);
    EXPECT_EQ(army.Preamble->Texts[0].find(u"<MetArmy>"), std::u16string::npos);
    // Rows 160 apart from the list's top.
    const int32_t listY = BuildingState.Window->GetValue("_Enc_List.Y");
    // Within a row the preamble starts 28 below the top and the button 115 below it, so the second
    // row's button lies at 160 + 115 = 275.
    EXPECT_EQ(knight.Button->Y, listY + 115);
    EXPECT_EQ(dice.Button->Y, listY + 160 + 115);
    EXPECT_EQ(knight.Preamble->Y, listY + 28);
    WaitFrames(2);
    Shot("building_encounters");

    // Each caption the talk button shows, in either language, stands on the
    // button's face clear of its right end (centred on its place).
    const std::string saved[3] = {KitState.LanguageName, LanguageCode, LanguageSuffix};
    const struct {
        const char *Name, *Code, *Suffix;
    } languages[] = {{"eng", "EN", "_Eng"}, {"rus", "RU", "_Rus"}};
    for (const auto& language : languages) {
        // Three values choose the language and are changed together, so that a text lookup sees
        // one language throughout.
        KitState.LanguageName = language.Name;
        LanguageCode = language.Code;
        LanguageSuffix = language.Suffix;
        for (const char* key : {"sTalk", "sListen", "sEvent"}) {
            knight.Label->SetText(GetLocalizedText(*TextsIni, "Texts", key));
            ASSERT_FALSE(knight.Label->GetText().empty()) << key;
            // A label's X is its centre, so its right edge is X - Width / 2 + Width. Writing it
            // this way keeps the odd pixel: a width of 41 reaches 20 to the left and 21 to the
            // right. The caption must end 6 before the button does.
            EXPECT_LE(knight.Label->X - knight.Label->Width / 2 + knight.Label->Width,
                      knight.Button->X + knight.Button->Width - 6)
                << language.Name << " " << key;
        }
    }
    // The rest of the test reads texts in the language it began with, so all three values go back,
    // and the row gets its own caption again.
    KitState.LanguageName = saved[0];
    LanguageCode = saved[1];
    LanguageSuffix = saved[2];
    knight.Label->SetText(GetLocalizedText(*TextsIni, "Texts", "sTalk"));

    // The army row's talk asks the event screen for its event directly,
    // with the army as partner, and empties the tab.
    ClickObject(army.Button);
    // The event is passed negated, as StartEncounterTalk does it, and the army's number becomes
    // the partner. Both are read inside the call, so they must be set before the event screen is
    // asked to open.
    EXPECT_EQ(TalkRequest.Calls, 1);
    EXPECT_EQ(TalkRequest.Event, -3);
    EXPECT_EQ(TalkRequest.Partner, 1);
    EXPECT_EQ(BuildingState.Window->GetValue("Enc.vis"), 0);
    // A building event's row talks without a partner.
    FillBuildingEncounterList();
    // The talk has emptied the tab, so the list was filled again first. The reference to the row
    // taken at the start is still used here, which relies on the refill keeping the row objects.
    ClickObject(knight.Button);
    EXPECT_EQ(TalkRequest.Calls, 2);
    EXPECT_EQ(TalkRequest.Event, -1);
    EXPECT_EQ(TalkRequest.Partner, 0);
}

TEST_F(BuildingHireWindowTest, TwoEventsAndThreeArmiesGiveFiveRowsEventsFirst)
{
    ASSERT_TRUE(Build(HwTavern));
    AddTavernEvents(3);
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.Window->State, GUI_STATE_ACTIVE);
    ASSERT_EQ(BuildingState.CurrentTab, TabEncounters);
    ASSERT_EQ(BuildingState.EncounterShownRows, 5);
    ASSERT_GE(BuildingState.EncounterEntries.size(), 5u);
    // The building's two events, then the three armies with their talks.
    const int32_t events[5] = {1, 2, 3, 4, 5};
    const int32_t armies[5] = {0, 0, 1, 2, 3};
    for (size_t k = 0; k < 5; k++) {
        const TEncounterEntry& row = *BuildingState.EncounterEntries[k];
        EXPECT_EQ(row.Shown, 1) << k;
        EXPECT_EQ(row.Event, events[k]) << k;
        EXPECT_EQ(row.Army, armies[k]) << k;
        // The tag holds the row's index, which is how one click handler can tell which of the
        // buttons was pressed.
        EXPECT_EQ(row.Button->Tag, static_cast<int32_t>(k)) << k;
    }
    // Scrolled to the end the list has moved by 5 * 160 - 480: the fifth
    // row stands on the last visible one, the first above the list.
    const int32_t listY = BuildingState.Window->GetValue("_Enc_List.Y");
    // Before scrolling, a row's offset is simply its index times 160, so the fifth begins at 640,
    // below the 480 that the list shows.
    EXPECT_EQ(BuildingState.EncounterEntries[0]->Offset, 0);
    EXPECT_EQ(BuildingState.EncounterEntries[4]->Offset, 4 * 160);
    const auto bar = dynamic_cast<TGUI_ScrollBar*>(FindBuildingObject("sb_eBar"));
    ASSERT_NE(bar, nullptr);
    // The bar's position is set directly and the list laid out by hand after it, so the check does
    // not depend on how a drag moves the slider.
    bar->SetPosition(1.0f);
    LayoutEncounterList(nullptr);
    EXPECT_EQ(BuildingState.EncounterEntries[0]->Offset, -(5 * 160 - 480));
    EXPECT_EQ(BuildingState.EncounterEntries[4]->Offset, 4 * 160 - (5 * 160 - 480));
    // 4 * 160 - 320 = 320, the third place in view, and the button 115 below the row's top.
    EXPECT_EQ(BuildingState.EncounterEntries[4]->Button->Y, listY + 320 + 115);
    EXPECT_EQ(BuildingState.EncounterEntries[0]->Button->Visible, 0);
    EXPECT_EQ(BuildingState.EncounterEntries[4]->Button->Visible, 1);
    // The fifth row's talk asks for army 3's event.
    TalkRequest = {};
    PlayServices.EventScreen_OpenNextEvent = [] {
        TalkRequest.Calls++;
        TalkRequest.Event = EventState.CurrentStoryEvent;
        TalkRequest.Partner = EventState.PartnerArmy;
    };
    ClickObject(BuildingState.EncounterEntries[4]->Button);
    EXPECT_EQ(TalkRequest.Calls, 1);
    // Clicking after the scroll shows that the button carries its row with it: the fifth row's
    // event and army, not those of the row that stood in this place before.
    EXPECT_EQ(TalkRequest.Event, -5);
    EXPECT_EQ(TalkRequest.Partner, 3);
}

TEST_F(BuildingHireWindowTest, EventRowPortraits)
{
    ASSERT_TRUE(Build(HwTavern));
    AddTavernEvents();
    // Texts whose preamble names no unit: the pictures a tag may and may not
    // name under "Building\".
    const std::u16string texts[] = {
        u"<preamb=Knight>A knight in dented mail.</preamb>",
        u"<preamb>Only the noise of the inn.</preamb>",
        u"<preamb=slot_talk.dds>A quiet corner.</preamb>",
        u"<preamb=slot_talk.dds..>A quiet corner.</preamb>",
        u"<preamb=..>A quiet corner.</preamb>",
        u"<preamb=.>A quiet corner.</preamb>",
    };
    // Events 1 and 2 exist already and get just new texts. The other four texts need events of
    // their own, which the loop appends as 4 to 7, after the army's talk at 3.
    StoryEventTexts[1].Text = texts[0];
    StoryEventTexts[2].Text = texts[1];
    for (size_t i = 2; i < std::size(texts); i++) {
        // Copies event 2, a building event, so the new ones come due under the same rule. Each
        // gets a fresh Uid from 202 up, clear of 101 to 103, and its state must be given the same
        // one.
        StoryEvents.push_back(StoryEvents[2]);
        StoryEvents.back().Uid = 200 + static_cast<int32_t>(i);
        GameEvents.push_back(GameEvents[2]);
        GameEvents.back().EventUid = StoryEvents.back().Uid;
        TStoryEventText text = StoryEventTexts[2];
        text.Text = texts[i];
        StoryEventTexts.push_back(text);
    }
    // The count, the derived data and the follow-up lists were made for three events, so all of
    // them are brought up to the new table before the window opens.
    StoryEventCount = static_cast<int32_t>(StoryEvents.size()) - 1;
    BuildStoryEventCalk();
    FollowUpEvents.assign(static_cast<size_t>(StoryEventCount) + 1, TIntArray{});
    // Event 3 is left out because it is the army's talk and not an event of the building. The six
    // listed ones fill the first six rows in this order, and the talk follows them.
    ActionEvents = {1, 2, 4, 5, 6, 7};
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabEncounters);
    ASSERT_GE(BuildingState.EncounterShownRows, 6);
    const std::string building = WindowsFolder + "Building\\";
    // The picture a row falls back to when its tag names neither a unit nor a picture in the
    // building's folder.
    const int32_t beer = FileTexture(building + "Beer.DDS");
    const int32_t talkSlot = FileTexture(building + "slot_talk.DDS");
    const T3D_Sprite* knight = MainRender->Sprite_Get(UnitTypes[1].Icons[1]);
    ASSERT_NE(knight, nullptr);
    TextsIni->SelectSection("Texts");
    struct TCase {
        int32_t Texture;
        const char* Caption;
    };
    // The rows match the texts above one to one. The caption and the picture are decided
    // separately: the last three have a tag, so they read "sEvent", but it names no usable
    // picture, so they show the same picture as the row without a tag.
    const TCase cases[] = {
        {knight->Texture, "sTalk"}, // the tag names the knight
        {beer, "sListen"},          // ">" alone: no tag
        {talkSlot, "sEvent"},       // a picture of the folder
        {beer, "sEvent"},           // ".." names no picture
        {beer, "sEvent"},           // nor does the folder above
        {beer, "sEvent"},           // nor the folder itself
    };
    for (size_t k = 0; k < std::size(cases); k++) {
        const TEncounterEntry& row = *BuildingState.EncounterEntries[k];
        EXPECT_EQ(row.HasPortrait, 1) << k;
        EXPECT_EQ(SpriteTexture(row.Portrait), cases[k].Texture) << k;
        EXPECT_EQ(row.Label->GetText(), GetLocalizedText(*TextsIni, cases[k].Caption)) << k;
    }
    ASSERT_GE(BuildingState.EncounterEntries[1]->Preamble->Count, 1);
    EXPECT_NE(BuildingState.EncounterEntries[1]->Preamble->Texts[0].find(u"noise"), std::u16string::npos);
}

// A tavern offers only encounters, and the Encounters tab does not draw the
// army panel: at the sizes the layouts are made for, in either language,
// neither the panel's heading nor its dismiss button stands over the empty
// place, while a tab that draws the panel shows both.
class TavernArmyHeadingTest : public BuildingHireWindowTest,
                              public ::testing::WithParamInterface<std::tuple<TPlayScreen, const char*>> {
protected:
    // The screen size must reach the harness while the base classes are being constructed.
    // GetParam is static, and gtest sets the parameter before it constructs the fixture, so it can
    // be read this early.
    TavernArmyHeadingTest() : BuildingHireWindowTest(std::get<0>(GetParam())) {}
};

TEST_P(TavernArmyHeadingTest, NoArmyHeadingOverTheEncounters)
{
    const char* language = std::get<1>(GetParam());
    // The game in that language from its start: the window's captions are
    // read when it is made.
    Language = language;
    // The language is set ahead of Build, which creates the window and with it the captions.
    ASSERT_TRUE(Build(HwTavern));
    // Two companies: the first addressed by its log name, the second by the
    // part of its name after the "/".
    AddTavernEvents(2);
    // Gives the second army the name its talk must use; the first keeps an empty suffix and so is
    // named by its log name. The loop over the rows checks both ways.
    ArmyTexts[2].Suffix = u"Captain Aldo";
    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.CurrentTab, TabEncounters);
    TGUI_Object* heading = Control(*BuildingState.Window, "c_Army");
    TGUI_Object* dismiss = Control(*BuildingState.Window, "b_Dismiss");
    ASSERT_NE(heading, nullptr);
    ASSERT_NE(dismiss, nullptr);
    const auto* label = dynamic_cast<const TGUI_Label*>(heading);
    ASSERT_NE(label, nullptr);
    // Tells a hidden heading from one that was never given a text, since hiding is what the next
    // two checks are about.
    EXPECT_FALSE(label->GetText().empty()) << "the heading has its text, only hidden";
    EXPECT_EQ(heading->Visible, 0);
    EXPECT_EQ(dismiss->Visible, 0);
    // The tab and the way out read in the shot's language, as a player of
    // that language sees them.
    TextsIni->SelectSection("Texts");
    // Pairs the name of a caption in the window with the key of its text, so both captions go
    // through the same lookup in the current language.
    for (const auto& [caption, key] : {std::pair{"c_EncTab", "Build_Encounters"}, std::pair{"c_Exit", "ButtonLeave"}}) {
        const auto* text = dynamic_cast<const TGUI_Label*>(Control(*BuildingState.Window, caption));
        ASSERT_NE(text, nullptr) << caption;
        EXPECT_EQ(text->GetText(), GetLocalizedText(*TextsIni, key)) << caption;
    }
    // Every card as a player reads it: the title on the card's band, the
    // preamble across the card up to its rim with no empty part after it,
    // the talk button on the card.
    const T3D_Texture* card = MainRender->Textures[static_cast<size_t>(FileTexture(WindowsFolder + "Building\\slot_talk.DDS"))];
    ASSERT_NE(card, nullptr);
    // Measures on the card's picture, counted from its left edge: the rim kept free, the centre of
    // the title and the column where the text begins.
    constexpr int32_t Rim = 12, TitleCentre = 238, TextLeft = 100;
    const int32_t cardWidth = card->ImageWidth;
    const int32_t listX = BuildingState.Window->GetValue("_Enc_List.X");
    ASSERT_GE(BuildingState.EncounterShownRows, 2);
    for (int32_t k = 0; k < BuildingState.EncounterShownRows; k++) {
        const TEncounterEntry& row = *BuildingState.EncounterEntries[static_cast<size_t>(k)];
        SCOPED_TRACE("row " + std::to_string(k));
        // Taken relative to the list's left edge, so it can be compared with the card's width
        // whatever the screen size.
        const int32_t textRight = row.Preamble->X - listX + row.Preamble->Width;
        EXPECT_EQ(row.Preamble->X - listX, TextLeft);
        EXPECT_LE(textRight, cardWidth - Rim) << "the preamble over the card's rim";
        // Together with the check before it, the text column must end between 36 and 12 short of
        // the card's edge: not over the rim, and not so narrow that a strip stays empty.
        EXPECT_LE(cardWidth - Rim - textRight, 24) << "an empty strip after the preamble";
        const T3D_Sprite* title = MainRender->Sprite_Get(row.Title);
        ASSERT_NE(title, nullptr);
        // Titles are centred on 238, so half the width decides both sides. To stay clear of the
        // portrait's column at 100 a title may reach at most 138 to the left.
        const int32_t half = static_cast<int32_t>(title->Width) / 2;
        EXPECT_GE(TitleCentre - half, TextLeft) << "the title over the portrait";
        EXPECT_LE(TitleCentre + half, cardWidth - Rim) << "the title past the card";
        EXPECT_LE(row.Button->X - listX + row.Button->Width, cardWidth - Rim) << "the talk button off the card";
        // The button stands under the portrait, left of the text's column:
        // a long text's last line runs beside it, not under it.
        EXPECT_LE(row.Button->X + row.Button->Width, row.Preamble->X) << "the talk button under the text";
        // A company's row says whom the talk is with.
        if (row.Army != 0) {
            // The lines are joined with spaces because wrapping may part a name such as "Captain
            // Aldo" between two lines; joined without them it would not be found.
            std::u16string text;
            for (int32_t line = 0; line < row.Preamble->Count; line++)
                text += row.Preamble->Texts[static_cast<size_t>(line)] + u" ";
            const std::u16string& second = ArmyTexts[row.Army].Suffix;
            // The expected name follows the same choice as the talk: the suffix if there is one,
            // otherwise the log name converted from UTF-8.
            const std::u16string whom =
                second.empty() ? OS_MultiByteToWide(CP_UTF8, GetArmyLogName(row.Army)) : second;
            EXPECT_NE(text.find(whom), std::u16string::npos)
                << "the talk names nobody: " << OS_WideToMultiByte(CP_UTF8, text);
        }
    }
    // Each caption a row's button may show stands on the button's light
    // face (from 4 to 91 of the button) with room to spare on either side.
    TEncounterEntry& first = *BuildingState.EncounterEntries[0];
    ASSERT_NE(first.Label, nullptr);
    // Kept so that the row can show its own caption again before the screen is captured.
    const std::u16string shown = first.Label->GetText();
    for (const char* key : {"sTalk", "sEvent", "sListen"}) {
        first.Label->SetText(InterfaceTexts()(key));
        // The left edge of the caption measured from the button's: the label's X is its centre, so
        // half the width comes off. With 4 to spare inside the face from 4 to 91, the caption must
        // lie between 8 and 87.
        const int32_t captionLeft = first.Label->X - first.Label->Width / 2 - first.Button->X;
        EXPECT_GE(captionLeft, 4 + 4) << key << ": the caption past the button's left";
        EXPECT_LE(captionLeft + first.Label->Width, 91 - 4) << key << ": the caption past the button's right";
    }
    first.Label->SetText(shown);
    // The column of cards with its scroll bar beside it, in the middle of
    // the 1400-wide window, under the building's description: no scroll bar
    // far off across an empty half of the tab.
    const TGUI_Object* bar = Control(*BuildingState.Window, "sb_eBar");
    ASSERT_NE(bar, nullptr);
    // The gap between the cards' right edge and the bar. At most 12 keeps the two together as one
    // column.
    EXPECT_LE(bar->X - (listX + cardWidth), 12) << "the scroll bar apart from the cards";
    const int32_t windowMiddle = BuildingState.Window->GetValue("Window.X") + 1400 / 2;
    // The column runs from the list's left edge to the bar's right edge. Its middle may lie up to
    // 20 to either side of the window's, which is 700 from the window's left.
    EXPECT_LE(std::abs((listX + bar->X + bar->Width) / 2 - windowMiddle), 20) << "the column off the window's middle";
    WaitFrames(2);
    // Language and screen width are part of the name, so the runs of this test do not write over
    // one another's pictures.
    Shot(std::string("tavern_encounters_") + language + "_" + std::to_string(Width));
    // The list scrolled to its end shows the second company's row.
    auto* scroll = dynamic_cast<TGUI_ScrollBar*>(Control(*BuildingState.Window, "sb_eBar"));
    ASSERT_NE(scroll, nullptr);
    // Five hundred pixels of list would not show the last row at once, so the bar goes to its end;
    // the position set in code is followed by a layout call, as in the test with five rows.
    scroll->SetPosition(1);
    LayoutEncounterList(scroll);
    WaitFrames(2);
    Shot(std::string("tavern_encounters_end_") + language + "_" + std::to_string(Width));

    // The tab without its own content draws the panel again, heading and all.
    BuildingScreen_ShowTab(TabNone);
    WaitFrames(1);
    // The same two controls, found while hidden, must come back by changing the tab alone. This
    // rules out that they were hidden for good when the window was made.
    EXPECT_EQ(heading->Visible, 1);
    EXPECT_EQ(dismiss->Visible, 1);
}

// Runs the test for the layout sizes in both languages, with LayoutCaseName giving each
// combination its own test name.
INSTANTIATE_TEST_SUITE_P(LayoutSizes, TavernArmyHeadingTest,
                         LayoutCasesInBothLanguages(), LayoutCaseName);

} // namespace

// ---------------------------------------------------------------------------
// Every input the building window takes, row by row as the player gives it:
// one castle that offers every tab (talks, hire, a shop, treatment and its
// garrison), one window, the rows in the order a visit meets them. Each row
// is its input and what the screen must do with it.

namespace {

// The window asked for the sound since the log was last cleared.
bool InputHeard(int32_t sound)
{
    // The log grows until it is cleared, so a row that checks for a sound clears it just before
    // its click; otherwise an earlier request for the same sound would satisfy it.
    const std::vector<int32_t>& asked = SoundState.ScreenSoundsAsked;
    return std::find(asked.begin(), asked.end(), sound) != asked.end();
}

// Adds to the hire fixture what the long input test needs to read lists, panels and hints. The
// castle, its cards and the tavern's events come from the base fixture, and the rows are run
// through RunInputRows.
class BuildingInputTest : public TInputRowTest<BuildingHireWindowTest> {
protected:
    static std::string Hint(const char* key)
    {
        // Looks up a hint and cuts it to one byte a character just as HintText does, so the two
        // can be compared directly.
        const std::u16string text = GetLocalizedText(*TextsIni, "Hints", key);
        return std::string(text.begin(), text.end());
    }

    static int32_t ListCount(const TInventoryList& list, int32_t item)
    {
        // Sums over all buckets, so the answer does not depend on which one holds the item. The
        // rows compare counts before and after an action and expect them to differ by one.
        int32_t n = 0;
        for (const TItemBucket& bucket : list.Buckets)
            n += static_cast<int32_t>(std::count(bucket.Items.begin(), bucket.Items.end(), item));
        return n;
    }

    static int32_t ListSize(const TInventoryList& list)
    {
        // The size of the whole list, again over all buckets. Rows that should change nothing
        // compare it before and after.
        int32_t n = 0;
        for (const TItemBucket& bucket : list.Buckets)
            n += static_cast<int32_t>(bucket.Items.size());
        return n;
    }

    static int32_t IconOfSlot(const TArmyPanel& panel, int32_t slot)
    {
        // A panel has two numberings: the icon's place in the panel and the army slot of the
        // personage shown there. This turns a slot into an icon. An empty icon is skipped before
        // its slot is read, and -1 means that the slot is shown nowhere.
        for (int32_t n = 0; n < PanelIconCount; n++)
            if (panel.Icons[n].Personage != nullptr && panel.Icons[n].Slot == slot)
                return n;
        return -1;
    }

    // An equipment cell of the building and an item of the army's goods
    // that the hero takes there (refused false) or refuses there (true).
    static std::pair<int32_t, int32_t> EquipmentPair(bool refused)
    {
        const TPersonage& hero = ArmyUnits[PlayerArmy][1];
        // Takes just the goods cells in view and enabled, since the rows go on to drag the item
        // with the pointer from there.
        for (auto& cell : BuildingState.ArmyItems.Cells) {
            if (cell->Item == 0 || cell->Shown == 0 || cell->Object->Enabled == 0)
                continue;
            // The target cell must be visible, enabled and empty, so a refusal comes from the item
            // itself and an acceptance does not push another item back into the goods.
            for (int32_t c = 0; c < 14; c++) {
                const TInventoryCell& target = BuildingState.EquipmentCells[c];
                if (target.Object == nullptr || target.Object->Enabled == 0 || target.Object->Visible == 0 ||
                    target.Item != 0)
                    continue;
                // Cells and equipment slots are numbered differently, so the slot is worked out
                // from the cell's kind. A kind with slot 0 takes no equipment and is passed over.
                const uint8_t slot = GetCellEquipSlot(target.Kind, false);
                if (slot == 0)
                    continue;
                // A refusal with a reason to show.
                const uint8_t refusal = GetItemEquipRefusal(hero, cell->Item, slot);
                // For a refusal the reason must have a text, because the row compares it with the
                // hint shown; for an acceptance the refusal code must be 0.
                if (refused ? !GetEquipRefusalText(refusal).empty() : refusal == 0)
                    return {c, cell->Item};
            }
        }
        // No pair found. The rows assert that the first value is not negative before they index
        // the equipment cells with it.
        return {-1, 0};
    }
};

} // namespace

TEST_F(BuildingInputTest, EveryRowOfTheBuildingWindow)
{
    ASSERT_TRUE(Build(HwCastle));
    PersonageInfoScreen_Create(PersonageInfoPopup);
    PopupCreated = true;
    // The castle offers every tab: its talks, its hire, a shop, treatment
    // for the wounded archer, and a garrison of its owner, the player.
    AddTavernEvents(3, HwCastle);
    TalkRequest = {};
    PlayServices.EventScreen_OpenNextEvent = [] {
        TalkRequest.Calls++;
        TalkRequest.Event = EventState.CurrentStoryEvent;
        TalkRequest.Partner = EventState.PartnerArmy;
    };
    // MakeTradingBuilding fills in the trade tables and the building's place on the map; the shop,
    // the garrison and the service are then switched on in the map's record, and opened in the
    // game's record further down.
    TMapBuilding& castle = MapBuildings[HwCastle];
    MakeTradingBuilding(castle);
    castle.HasShop = 1;
    castle.HasGarrison = 1;
    castle.ServiceC = 1;
    GameBuildings[HwCastle].ShopOpen = 1;
    GameBuildings[HwCastle].OwnerArmy = PlayerArmy;
    GameBuildings[HwCastle].HealingOpen = 1;
    // Equal prices for the three kinds of healing, a full percentage and no minimum leave
    // treatment with a plain cost, which the action row reads from the action itself.
    PeasantHealing = RecruitHealing = NobleHealing = 40;
    HealingCostPercent = 100;
    UnitLevelPercent = 0;
    MinHealingCost = 0;
    // The spearman in a cell of the panel's (the screen world stands him
    // where no icon shows).
    GameArmies[PlayerArmy].Formation[1][0] = 0;
    // Formation cells hold army slots. Slot 3, the spearman, goes into a cell that the panel
    // shows, since many of the rows below pick him up there.
    GameArmies[PlayerArmy].Formation[0][2] = 3;
    TPersonage& archer = ArmyUnits[PlayerArmy][2];
    // Half of his health, so that treatment is offered, but at least 2: a value of 1 is what the
    // row on the wounded portrait uses to bring up the hint that he cannot fight.
    archer.Hits = static_cast<int16_t>(std::max(2, archer.BaseStats[1] / 2));
    archer.Stats[statHits] = static_cast<int16_t>(archer.BaseStats[1]);
    // Goods of every category, enough for the list to scroll, and a shop of
    // a few.
    TIntArray& bag = ArmyItems[PlayerArmy];
    bag = {0};
    // Up to four goods of each category, costing 10 or more. The filter rows need every category
    // present, and the wheel and scroll bar rows need more goods than the list can show.
    for (int32_t category = CategoryWeapons; category <= CategoryHorses; category++) {
        int32_t taken = 0;
        for (int32_t item = 1; item <= ItemCount && taken < 4; item++)
            if (ItemTable[item].Image >= 1 && ItemTable[item].Cost >= 10 && GetItemCategory(item) == category) {
                bag.push_back(item);
                taken++;
            }
    }
    GameArmies[PlayerArmy].ItemCount = static_cast<int32_t>(bag.size()) - 1;
    // The shop gets the first eight goods of the bag, past its filler. The bag was filled category
    // by category, so these come from its beginning.
    for (int32_t i = 1; i <= 8; i++)
        GameBuildings[HwCastle].ShopItems[i] = bag[static_cast<size_t>(i)];
    GameArmies[PlayerArmy].Gold = 5000;
    SoundState.ScreenSoundsAsked.clear();

    OpenBuildingWindowActive();
    ASSERT_EQ(BuildingState.Window->State, GUI_STATE_ACTIVE);
    ASSERT_EQ(BuildingState.CurrentTab, TabEncounters);
    TGUI_Object* exitButton = FindBuildingObject("b_Exit");
    ASSERT_NE(exitButton, nullptr);
    // Clicks a control by its name and lets the window settle. The rows use it for the tabs as
    // well as for the filter boxes.
    const auto tab = [&](const char* name) {
        ClickObject(FindBuildingObject(name));
        WaitFrames(2);
    };
    const auto hoverOver = [&](const TGUI_Object* object) {
        // Being in a lambda, this assertion ends the lambda alone; the row that called it goes on
        // to its own checks.
        ASSERT_NE(object, nullptr);
        MoveOver(*object);
        WaitFrames(3);
    };

    // The rows share one window and one world and run in this order, so each starts from what the
    // ones before it left: the open tab, the gold, the selection, who is in the army. A row that
    // changes something later rows count on puts it back before it ends, and moving or removing a
    // row can change the start of those after it.
    const TInputRow rows[] = {
        {"building.hover.tab-button",
         [&] {
             // The tab is hovered and not pressed, so its hint appears while the Encounters tab
             // stays open for the talk rows.
             const TGUI_Object* button = FindBuildingObject("b_Hire");
             hoverOver(button);
             EXPECT_EQ(MainHint().Owner, button);
             EXPECT_EQ(HintText(), Hint("BuildingButtonHint2"));
         }},
        {"building.hover.leave-button",
         [&] {
             hoverOver(exitButton);
             EXPECT_EQ(MainHint().Owner, exitButton);
             EXPECT_EQ(HintText(), Hint("BuildingButtonHint0"));
         }},
        {"building.hover.nothing",
         [&] {
             // Off every control, on the building's picture: the hint of
             // the button left behind closes.
             MoveToInterface(BuildingState.WinX + 700, BuildingState.WinY + 200);
             WaitFrames(3);
             // A hint does not close at the instant the pointer leaves, so time is advanced before
             // its state is read.
             Advance(400);
             WaitFrames(3);
             EXPECT_NE(MainHint().State, HintShown);
         }},
        {"building.left-click.talk",
         [&] {
             ASSERT_GE(BuildingState.EncounterShownRows, 3);
             // Row 2 is the first army's talk, after the building's two events. It is the first
             // call of the stub, which counts on through the following row.
             ClickObject(BuildingState.EncounterEntries[2]->Button);
             EXPECT_EQ(TalkRequest.Calls, 1);
             EXPECT_EQ(TalkRequest.Event, -3);
             EXPECT_EQ(TalkRequest.Partner, 1);
         }},
        {"building.left-click.talk.event",
         [&] {
             // A building's own event talks without a partner.
             FillBuildingEncounterList();
             // The talk before this emptied the tab, so the list is filled and drawn again to have
             // a button to click. It is filled once more at the end, because the scroll bar row
             // needs all five rows.
             WaitFrames(1);
             ClickObject(BuildingState.EncounterEntries[0]->Button);
             EXPECT_EQ(TalkRequest.Calls, 2);
             EXPECT_EQ(TalkRequest.Event, -1);
             EXPECT_EQ(TalkRequest.Partner, 0);
             FillBuildingEncounterList();
             WaitFrames(1);
         }},
        {"building.drag.encounter-scroll-bar",
         [&] {
             // Five rows, three in view: the bar carries the rows up.
             ASSERT_EQ(BuildingState.EncounterShownRows, 5);
             auto* bar = dynamic_cast<TGUI_ScrollBar*>(FindBuildingObject("sb_eBar"));
             ASSERT_NE(bar, nullptr);
             // The button's place is noted before the drag and must rise by more than 160, a whole
             // row, so that a slight shift of the list would not pass.
             const int32_t top = BuildingState.EncounterEntries[0]->Button->Y;
             DragSlider(*bar);
             EXPECT_LT(BuildingState.EncounterEntries[0]->Button->Y, top - 160);
         }},
        {"building.left-press.tab",
         [&] {
             // The tab opens on the press, before the button is let go.
             hoverOver(FindBuildingObject("b_Trade"));
             // The tab is checked between press and release: a tab that opened on the completed
             // click would still be the old one here. It also leaves the Trade tab open for the
             // rows on goods.
             Press();
             WaitFrames(2);
             EXPECT_EQ(BuildingState.CurrentTab, TabTrade);
             Release();
             WaitFrames(2);
         }},
        {"building.hover.goods-cell",
         [&] {
             TInventoryCell* cell = ListCell(BuildingState.ArmyItems);
             ASSERT_NE(cell, nullptr);
             hoverOver(cell->Object);
             EXPECT_EQ(MainHint().Owner, cell->Object);
             EXPECT_FALSE(HintText().empty());
             // The lowest bit of the cell's flags is set while the pointer is over it.
             EXPECT_EQ(cell->Flags & 1, 1);
         }},
        {"building.hover.filter-box",
         [&] {
             const TGUI_Object* box = FindBuildingObject("cb_Weapon");
             hoverOver(box);
             EXPECT_EQ(MainHint().Owner, box);
             EXPECT_EQ(HintText(), Hint("InventoryButtonHint1"));
         }},
        {"building.left-click.goods-filter",
         [&] {
             // The filter is checked by what the cells show and not just by the list's category.
             // "cb_All" ends the row, as the later rows look for goods of any kind.
             tab("cb_Weapon");
             EXPECT_EQ(BuildingState.ArmyItems.Category, CategoryWeapons);
             for (auto& cell : BuildingState.ArmyItems.Cells)
                 if (cell->Item != 0 && cell->Shown != 0) {
                     EXPECT_EQ(GetItemCategory(cell->Item), CategoryWeapons);
                 }
             tab("cb_All");
             EXPECT_EQ(BuildingState.ArmyItems.Category, CategoryAll);
         }},
        {"building.left-click.shop-filter",
         [&] {
             // The shop has filter boxes of its own, so this must change the shop's category; it
             // too returns to all goods.
             tab("cb_tArmor");
             EXPECT_EQ(BuildingState.MarketItems.Category, CategoryArmour);
             tab("cb_tAll");
             EXPECT_EQ(BuildingState.MarketItems.Category, CategoryAll);
         }},
        {"building.wheel.goods-list",
         [&] {
             TInventoryCell* cell = ListCell(BuildingState.ArmyItems);
             ASSERT_NE(cell, nullptr);
             ExpectWheelScrolls(BuildingState.ArmyItems, *cell->Object);
         }},
        {"building.wheel.trade-button",
         [&] {
             // Over a cell's trade button the wheel scrolls its list too.
             TInventoryCell* cell = ListCell(BuildingState.ArmyItems);
             ASSERT_NE(cell, nullptr);
             ASSERT_NE(cell->TradeButton, nullptr);
             // The button lies over the cell and is the object that the pointer hits, so it has to
             // pass the wheel on to the list.
             ExpectWheelScrolls(BuildingState.ArmyItems, *cell->TradeButton);
         }},
        {"building.drag.goods-scroll-bar",
         [&] {
             TGUI_ScrollBar* bar = BuildingState.ArmyItems.ScrollBar;
             ASSERT_NE(bar, nullptr);
             DragSlider(*bar);
             EXPECT_GT(BuildingState.ArmyItems.ScrollOffset, 0);
             // The list goes back to its top and is laid out again, so that the cells picked by
             // the next rows are in view and match their items.
             bar->SetPosition(0);
             BuildingState.ArmyItems.LayoutCells(true);
             WaitFrames(1);
         }},
        {"building.left-click.sell",
         [&] {
             TInventoryCell* cell = ListCell(BuildingState.ArmyItems);
             ASSERT_NE(cell, nullptr);
             // The item, its price and the counts are read before the click, since the cell may
             // hold another item once the sold one has left the list.
             const int32_t item = cell->Item;
             const int32_t price = GetItemTradePrice(TradeSell, item, PlayerArmy, HwCastle);
             ASSERT_GT(price, 0);
             const int32_t gold = GameArmies[PlayerArmy].Gold;
             const int32_t shop = ListCount(BuildingState.MarketItems, item);
             SoundState.ScreenSoundsAsked.clear();
             ClickObject(cell->TradeButton);
             // Both sides of the trade are checked: the army gets the price and the shop's list
             // gains one piece. The sound log was cleared just before, so the sound belongs to
             // this sale.
             EXPECT_EQ(GameArmies[PlayerArmy].Gold, gold + price);
             EXPECT_EQ(ListCount(BuildingState.MarketItems, item), shop + 1);
             EXPECT_TRUE(InputHeard(SoundState.Library.Screen.InvSell));
         }},
        {"building.left-click.buy",
         [&] {
             TInventoryCell* cell = ListCell(BuildingState.MarketItems);
             ASSERT_NE(cell, nullptr);
             const int32_t item = cell->Item;
             // The price is asked for with TradeBuy here, so buying and selling the same item need
             // not cost the same.
             const int32_t price = GetItemTradePrice(TradeBuy, item, PlayerArmy, HwCastle);
             const int32_t gold = GameArmies[PlayerArmy].Gold;
             const int32_t own = ListCount(BuildingState.ArmyItems, item);
             SoundState.ScreenSoundsAsked.clear();
             ClickObject(cell->TradeButton);
             EXPECT_EQ(GameArmies[PlayerArmy].Gold, gold - price);
             EXPECT_EQ(ListCount(BuildingState.ArmyItems, item), own + 1);
             EXPECT_TRUE(InputHeard(SoundState.Library.Screen.InvBuy));
         }},
        {"building.left-click.buy.unaffordable",
         [&] {
             // The gold is changed behind the window's back, so the trade flags must be refreshed
             // by hand for the buttons to follow. The same is done at the end with the gold
             // restored.
             GameArmies[PlayerArmy].Gold = 0;
             RefreshTradeFlags();
             WaitFrames(1);
             TInventoryCell* cell = ListCell(BuildingState.MarketItems);
             ASSERT_NE(cell, nullptr);
             const int32_t market = ListSize(BuildingState.MarketItems);
             ClickObject(cell->TradeButton);
             EXPECT_EQ(GameArmies[PlayerArmy].Gold, 0);
             EXPECT_EQ(ListSize(BuildingState.MarketItems), market);
             GameArmies[PlayerArmy].Gold = 5000;
             RefreshTradeFlags();
             WaitFrames(1);
         }},
        {"building.press-move.shop-cell",
         [&] {
             // Goods on sale are bought with their button, never dragged.
             TInventoryCell* cell = ListCell(BuildingState.MarketItems);
             ASSERT_NE(cell, nullptr);
             const int32_t market = ListSize(BuildingState.MarketItems);
             // A press and a move of 20 both ways would start a drag on the army's goods. On the
             // shop's cell no drag may begin, neither while the button is held nor after it is let
             // go.
             MoveOver(*cell->Object);
             WaitFrames(2);
             Press();
             WaitFrames(1);
             MoveOver(*cell->Object, 20, 20);
             WaitFrames(2);
             EXPECT_EQ(DragItem.Active, 0);
             Release();
             WaitFrames(2);
             EXPECT_EQ(ListSize(BuildingState.MarketItems), market);
         }},
        {"building.press-move-2px.goods-cell",
         [&] {
             TInventoryCell* cell = ListCell(BuildingState.ArmyItems);
             ASSERT_NE(cell, nullptr);
             const int32_t goods = ListSize(BuildingState.ArmyItems);
             // The helper reports whether a drag began. A shake of two pixels during a click must
             // not count as one, and the list stays whole.
             EXPECT_FALSE(PressAndNudge(*cell->Object));
             EXPECT_EQ(ListSize(BuildingState.ArmyItems), goods);
         }},
        {"building.release.item-nowhere",
         [&] {
             TInventoryCell* cell = ListCell(BuildingState.ArmyItems);
             ASSERT_NE(cell, nullptr);
             const int32_t item = cell->Item;
             const int32_t goods = ListSize(BuildingState.ArmyItems);
             // Out of the list while it is carried, back when let go.
             EXPECT_TRUE(DragToNothing(*cell->Object, BuildingState.WinX + 700, BuildingState.WinY + 200,
                                       [&] { EXPECT_EQ(ListSize(BuildingState.ArmyItems), goods - 1); }));
             // By now the item has been let go over the building's picture, where nothing accepts
             // it. The drag must be over and the item back, so the size is the one from before.
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(ListSize(BuildingState.ArmyItems), goods);
             EXPECT_GE(ListCount(BuildingState.ArmyItems, item), 1);
         }},
        {"building.drag.goods-to-shop",
         [&] {
             // Goods are sold with their button: released over the shop
             // they go back, the shop takes nothing and pays nothing.
             TInventoryCell* cell = ListCell(BuildingState.ArmyItems);
             TInventoryCell* shop = ListCell(BuildingState.MarketItems);
             // Both cells are needed, and either pointer may be null when its list has nothing in
             // view.
             ASSERT_TRUE(cell != nullptr && shop != nullptr);
             const int32_t goods = ListSize(BuildingState.ArmyItems), market = ListSize(BuildingState.MarketItems);
             const int32_t gold = GameArmies[PlayerArmy].Gold;
             Drag(*cell->Object, *shop->Object);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(ListSize(BuildingState.ArmyItems), goods);
             EXPECT_EQ(ListSize(BuildingState.MarketItems), market);
             EXPECT_EQ(GameArmies[PlayerArmy].Gold, gold);
         }},
        {"building.hover.empty-equipment-cell",
         [&] {
             // The hero's left hand is empty: its name and "no item".
             const TInventoryCell& left = BuildingState.EquipmentCells[4];
             // The cell's index and its kind are separate numbers, 4 and 5 here. The row checks
             // the kind, so a changed order of cells fails at this point and not at the hint.
             ASSERT_EQ(left.Kind, 5);
             ASSERT_EQ(left.Item, 0);
             hoverOver(left.Object);
             EXPECT_EQ(MainHint().Owner, left.Object);
             const std::u16string name = GetLocalizedText(*TextsIni, "Texts", "icHandLeft");
             EXPECT_NE(HintText().find(std::string(name.begin(), name.end())), std::string::npos) << HintText();
         }},
        {"building.drag.goods-to-refusing-equipment",
         [&] {
             const auto [c, item] = EquipmentPair(true);
             ASSERT_GE(c, 0) << "no item the hero refuses";
             TInventoryCell* cell = ListCell(BuildingState.ArmyItems, item);
             ASSERT_NE(cell, nullptr);
             const int32_t goods = ListSize(BuildingState.ArmyItems);
             // The last argument keeps the button pressed at the target. The red flag and the
             // reason exist only while the item is held there, so they are read before Release.
             Drag(*cell->Object, *BuildingState.EquipmentCells[c].Object, false);
             EXPECT_EQ(BuildingState.EquipmentCells[c].Flags & 4, 4);
             // The reason is computed anew from the rules for this hero, item and slot, and the
             // hint must be its text word for word.
             const uint8_t refusal = GetItemEquipRefusal(ArmyUnits[PlayerArmy][1], item,
                                                         GetCellEquipSlot(BuildingState.EquipmentCells[c].Kind, false));
             const std::u16string text = GetEquipRefusalText(refusal);
             EXPECT_EQ(HintText(), std::string(text.begin(), text.end()));
             EXPECT_EQ(MainHint().State, HintShown);
             Shot("building_input_refused_cell");
             Release();
             WaitFrames(3);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(ListSize(BuildingState.ArmyItems), goods);
             // Looks through all fourteen places and not just the refusing one, as a refused item
             // must not end up anywhere else on the hero either.
             for (int32_t e = 1; e <= 14; e++)
                 EXPECT_NE(ArmyUnits[PlayerArmy][1].Equipment[e], item);
         }},
        {"building.drag.goods-to-equipment",
         [&] {
             const auto [c, item] = EquipmentPair(false);
             ASSERT_GE(c, 0) << "no item the hero takes";
             TInventoryCell* cell = ListCell(BuildingState.ArmyItems, item);
             ASSERT_NE(cell, nullptr);
             const int32_t count = ListCount(BuildingState.ArmyItems, item);
             // Equipment is indexed by the slot worked out from the cell's kind and not by the
             // cell's index, so the check below must use this value.
             const uint8_t slot = GetCellEquipSlot(BuildingState.EquipmentCells[c].Kind, false);
             Drag(*cell->Object, *BuildingState.EquipmentCells[c].Object);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(ArmyUnits[PlayerArmy][1].Equipment[slot], item);
             EXPECT_EQ(ListCount(BuildingState.ArmyItems, item), count - 1);
         }},
        {"building.drag.equipment-to-goods",
         [&] {
             TInventoryCell* worn = nullptr;
             // Takes the first worn item that can be picked up. The row before has just put one
             // on, so there is at least that one to find.
             for (int32_t c = 0; c < 14 && worn == nullptr; c++)
                 if (BuildingState.EquipmentCells[c].Item != 0 && BuildingState.EquipmentCells[c].Object->Enabled != 0)
                     worn = &BuildingState.EquipmentCells[c];
             ASSERT_NE(worn, nullptr);
             const int32_t item = worn->Item;
             const uint8_t slot = GetCellEquipSlot(worn->Kind, false);
             const int32_t count = ListCount(BuildingState.ArmyItems, item);
             TInventoryCell* goods = ListCell(BuildingState.ArmyItems);
             ASSERT_NE(goods, nullptr);
             Drag(*worn->Object, *goods->Object);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_NE(ArmyUnits[PlayerArmy][1].Equipment[slot], item);
             // Taken off, the item must both leave its slot and return to the goods; checking one
             // side alone would miss a lost or doubled item.
             EXPECT_EQ(ListCount(BuildingState.ArmyItems, item), count + 1);
         }},
        {"building.drag.goods-to-refusing-portrait",
         [&] {
             const TPersonage& heroRecord = ArmyUnits[PlayerArmy][1];
             TInventoryCell* cell = RefusedCell(BuildingState.ArmyItems, heroRecord, 0);
             ASSERT_NE(cell, nullptr);
             const int32_t item = cell->Item;
             const int32_t goods = ListSize(BuildingState.ArmyItems);
             // A real copy, since heroRecord is a reference to the live unit and would change
             // along with it. Comparing the two place by place shows that nothing was put on.
             const TPersonage before = heroRecord;
             const int32_t hero = IconOfSlot(BuildingState.ArmyPanel, 1);
             Drag(*cell->Object, *BuildingState.ArmyPanel.Icons[hero].GuiObject, false);
             EXPECT_EQ(BuildingState.ArmyPanel.HoverSlot, -1);
             EXPECT_EQ(BuildingState.ArmyPanel.Icons[hero].Flags & 4, 4);
             // Slot 0 asks about the item for the hero as a whole, which fits a drop on his
             // portrait, where no particular place has been chosen.
             const std::u16string text = GetEquipRefusalText(GetItemEquipRefusal(heroRecord, item, 0));
             EXPECT_EQ(HintText(), std::string(text.begin(), text.end()));
             EXPECT_EQ(MainHint().State, HintShown);
             Release();
             WaitFrames(3);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(ListSize(BuildingState.ArmyItems), goods);
             for (int32_t e = 1; e <= 14; e++)
                 EXPECT_EQ(heroRecord.Equipment[e], before.Equipment[e]) << e;
         }},
        {"building.drag.goods-to-portrait",
         [&] {
             // Looked up again because the goods and the worn items have changed since the earlier
             // row; the item must still have an empty place to go to.
             const auto [c, item] = EquipmentPair(false);
             ASSERT_GE(c, 0);
             TInventoryCell* cell = ListCell(BuildingState.ArmyItems, item);
             ASSERT_NE(cell, nullptr);
             const int32_t hero = IconOfSlot(BuildingState.ArmyPanel, 1);
             ASSERT_GE(hero, 0);
             const int32_t count = ListCount(BuildingState.ArmyItems, item);
             Drag(*cell->Object, *BuildingState.ArmyPanel.Icons[hero].GuiObject);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(ListCount(BuildingState.ArmyItems, item), count - 1);
             // On a portrait the game chooses the place itself, so the item may be in any of the
             // fourteen.
             bool worn = false;
             for (int32_t e = 1; e <= 14; e++)
                 worn = worn || ArmyUnits[PlayerArmy][1].Equipment[e] == item;
             EXPECT_TRUE(worn);
         }},
        {"building.left-press.portrait",
         [&] {
             const int32_t n = IconOfSlot(BuildingState.ArmyPanel, 3);
             ASSERT_GE(n, 0);
             hoverOver(BuildingState.ArmyPanel.Icons[n].GuiObject);
             Press();
             WaitFrames(2);
             Release();
             WaitFrames(2);
             // SelectedSlot holds the icon's place in the panel and not the army slot, so it is
             // compared with n and not with 3. With someone other than the hero selected, the
             // dismissal place is enabled.
             EXPECT_EQ(BuildingState.ArmyPanel.SelectedSlot, n);
             EXPECT_EQ(BuildingState.ArmyPanel.DropTarget->Enabled, 1);
         }},
        {"building.hover.portrait.wounded",
         [&] {
             TPersonage& spearman = ArmyUnits[PlayerArmy][3];
             // The health is kept and given back at the end, so the spearman is fit again for the
             // rows that move him.
             const int16_t hits = spearman.Hits;
             spearman.Hits = 1;
             // The pointer leaves the portrait first, since the row before ended on it and a hint
             // is decided anew when the pointer comes back.
             MoveToInterface(BuildingState.WinX + 700, BuildingState.WinY + 200);
             WaitFrames(2);
             const int32_t n = IconOfSlot(BuildingState.ArmyPanel, 3);
             hoverOver(BuildingState.ArmyPanel.Icons[n].GuiObject);
             EXPECT_EQ(MainHint().Owner, BuildingState.ArmyPanel.Icons[n].GuiObject);
             EXPECT_EQ(HintText(), Hint("NotFightInBattle_Wounded"));
             spearman.Hits = hits;
         }},
        {"building.right-press.portrait",
         [&] {
             const int32_t n = IconOfSlot(BuildingState.ArmyPanel, 2);
             hoverOver(BuildingState.ArmyPanel.Icons[n].GuiObject);
             Press(true);
             // The right button stays down at the end of this row, because the popup is shown
             // while it is held. The next row begins with the release.
             WaitFrames(2);
             EXPECT_TRUE(IsOpen(PersonageInfoPopup.Window));
             ASSERT_NE(PersonageInfoPopup.Shown, nullptr);
             EXPECT_EQ(PersonageInfoPopup.Shown->UnitType, ArmyUnits[PlayerArmy][2].UnitType);
         }},
        {"building.right-release.popup",
         [&] {
             // Completes the press of the row before it, so the two must stay together in this
             // order.
             Release(true);
             WaitFrames(3);
             EXPECT_FALSE(IsOpen(PersonageInfoPopup.Window));
         }},
        {"building.right-press.portrait.leave",
         [&] {
             ExpectPopupClosesOnLeaving(*BuildingState.ArmyPanel.Icons[IconOfSlot(BuildingState.ArmyPanel, 1)].GuiObject);
         }},
        {"building.right-press.empty-place",
         [&] {
             const int32_t n = FreeIcon(BuildingState.ArmyPanel);
             ASSERT_GE(n, 0);
             hoverOver(BuildingState.ArmyPanel.Icons[n].GuiObject);
             Press(true);
             WaitFrames(2);
             // An empty place has no personage to show, so the popup must stay closed while the
             // button is held down.
             EXPECT_FALSE(IsOpen(PersonageInfoPopup.Window));
             Release(true);
             WaitFrames(2);
         }},
        {"building.left-press.empty-place",
         [&] {
             const int32_t selected = BuildingState.ArmyPanel.SelectedSlot;
             ASSERT_GE(selected, 0);
             // Clicking an empty place must not drop the selection, which is why the row first
             // makes sure that somebody is selected.
             const int32_t n = FreeIcon(BuildingState.ArmyPanel);
             hoverOver(BuildingState.ArmyPanel.Icons[n].GuiObject);
             Press();
             WaitFrames(2);
             Release();
             WaitFrames(2);
             EXPECT_EQ(BuildingState.ArmyPanel.SelectedSlot, selected);
         }},
        {"building.drag.portrait-within-army",
         [&] {
             const int32_t from = IconOfSlot(BuildingState.ArmyPanel, 3);
             const int32_t to = FreeIcon(BuildingState.ArmyPanel);
             ASSERT_GE(from, 0);
             ASSERT_GE(to, 0);
             // The spearman goes to a free place in the formation. The army slot stays 3 and only
             // his icon changes, and the selection goes along to the new place.
             Drag(*BuildingState.ArmyPanel.Icons[from].GuiObject, *BuildingState.ArmyPanel.Icons[to].GuiObject);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(IconOfSlot(BuildingState.ArmyPanel, 3), to);
             EXPECT_EQ(BuildingState.ArmyPanel.SelectedSlot, to);
         }},
        {"building.release.portrait-nowhere",
         [&] {
             const int32_t from = IconOfSlot(BuildingState.ArmyPanel, 3);
             EXPECT_TRUE(DragToNothing(*BuildingState.ArmyPanel.Icons[from].GuiObject, BuildingState.WinX + 700, BuildingState.WinY + 200));
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(IconOfSlot(BuildingState.ArmyPanel, 3), from);
             // Let go where nothing accepts him, he is back at the icon he came from and still
             // selected there.
             EXPECT_EQ(BuildingState.ArmyPanel.SelectedSlot, from);
         }},
        {"building.hover.dismiss",
         [&] {
             hoverOver(BuildingState.ArmyPanel.DropTarget);
             EXPECT_EQ(MainHint().Owner, BuildingState.ArmyPanel.DropTarget);
             const std::u16string text = GetLocalizedText(*TextsIni, "Texts", "BanishCharacter");
             // This text is in the "Texts" section and not among the hints, so the Hint helper
             // cannot be used for it.
             EXPECT_EQ(HintText(), std::string(text.begin(), text.end()));
             EXPECT_EQ(MainHint().State, HintShown);
         }},
        {"building.left-click.dismiss.hero",
         [&] {
             // The hero selected, the place takes no click.
             const int32_t n = IconOfSlot(BuildingState.ArmyPanel, 1);
             ClickObject(BuildingState.ArmyPanel.Icons[n].GuiObject);
             WaitFrames(2);
             ASSERT_EQ(BuildingState.ArmyPanel.SelectedSlot, n);
             // The place is disabled while the hero is selected. The click is made all the same,
             // to show that nothing happens, and both his slot and the army's count are checked.
             EXPECT_EQ(BuildingState.ArmyPanel.DropTarget->Enabled, 0);
             const int32_t count = GameArmies[PlayerArmy].PersonageCount;
             ClickObject(BuildingState.ArmyPanel.DropTarget);
             WaitFrames(2);
             EXPECT_EQ(ArmyUnits[PlayerArmy][1].UnitType, 1);
             EXPECT_EQ(GameArmies[PlayerArmy].PersonageCount, count);
         }},
        {"building.left-click.dismiss",
         [&] {
             const int32_t n = IconOfSlot(BuildingState.ArmyPanel, 4);
             ASSERT_GE(n, 0);
             ClickObject(BuildingState.ArmyPanel.Icons[n].GuiObject);
             WaitFrames(2);
             ASSERT_EQ(BuildingState.ArmyPanel.SelectedSlot, n);
             ClickObject(BuildingState.ArmyPanel.DropTarget);
             WaitFrames(2);
             EXPECT_EQ(ArmyUnits[PlayerArmy][4].UnitType, 0);
             EXPECT_EQ(IconOfSlot(BuildingState.ArmyPanel, 4), -1);
             // Slot 4, the healer, leaves and the army goes from four to three. Slots are not
             // moved up: slot 4 is empty and the others keep their numbers, which the later rows
             // use.
             EXPECT_EQ(GameArmies[PlayerArmy].PersonageCount, 3);
         }},
        {"building.hover.recruit-refused",
         [&] {
             tab("b_Hire");
             ASSERT_EQ(BuildingState.CurrentTab, TabHire);
             GameArmies[PlayerArmy].Gold = 0;
             // Decided with keep set, so the refused card holds on to its button and there is
             // something to hover over. The gold returns at the end and the codes are decided once
             // more.
             UpdateHireAvailability(true);
             hoverOver(BuildingState.HireCards[0].Button);
             EXPECT_EQ(MainHint().Owner, BuildingState.HireCards[0].Button);
             EXPECT_EQ(HintText(), Hint("PersHire_NotEnoughMoney"));
             GameArmies[PlayerArmy].Gold = 5000;
             UpdateHireAvailability(true);
         }},
        {"building.hover.hire-stat",
         [&] {
             hoverOver(BuildingState.HireCards[0].Props[0].Icon);
             EXPECT_EQ(MainHint().Owner, BuildingState.HireCards[0].Props[0].Icon);
             // The stat's title leads its hint.
             const std::u16string title = GetLocalizedText(*TextsIni, "Hints", "Health");
             // The part of the text before the colon is the title; without a colon it would be the
             // whole text. The hint must begin with it, which is what rfind from position 0
             // checks.
             const std::string first(title.begin(), std::find(title.begin(), title.end(), u':'));
             ASSERT_FALSE(first.empty());
             EXPECT_EQ(HintText().rfind(first, 0), 0u) << HintText();
         }},
        {"building.hover.recruit-allowed",
         [&] {
             // A card that can be hired tells nothing.
             MoveToInterface(BuildingState.WinX + 700, BuildingState.WinY + 200);
             WaitFrames(2);
             // Closed by hand so that no hint is left over. Otherwise the owner checked below
             // could still be a control from an earlier row.
             MainHint().Close();
             WaitFrames(2);
             ASSERT_EQ(BuildingState.HireListState.Codes[1], HireAllowed);
             hoverOver(BuildingState.HireCards[1].Button);
             EXPECT_NE(MainHint().Owner, BuildingState.HireCards[1].Button);
         }},
        {"building.left-click.recruit",
         [&] {
             // The mercenary's card: he asks for no free support.
             ASSERT_EQ(BuildingState.HireListState.Codes[1], HireAllowed);
             const int32_t living = Living();
             // Price and stock are read before the purchase. The gold is 5000 at this point
             // because the row on the refused recruit set it back to that.
             const int32_t price = GetHirePrice(HwCastle, 2, PlayerArmy);
             const int32_t stock = GameBuildings[HwCastle].HireSlots[2].Stock;
             ClickObject(BuildingState.HireCards[1].Button);
             WaitFrames(2);
             EXPECT_EQ(Living(), living + 1);
             EXPECT_EQ(GameArmies[PlayerArmy].Gold, 5000 - price);
             EXPECT_EQ(GameBuildings[HwCastle].HireSlots[2].Stock, stock - 1);
         }},
        {"building.wheel.hire-area",
         [&] {
             hoverOver(BuildingState.HireArea);
             Wheel(-1);
             WaitFrames(2);
             EXPECT_TRUE(BuildingState.HireCards[3].Shown);
             EXPECT_FALSE(BuildingState.HireCards[0].Shown);
             // The list is wheeled back to the top, since the next rows work on the first card and
             // its icons.
             Wheel(1);
             WaitFrames(2);
             EXPECT_TRUE(BuildingState.HireCards[0].Shown);
         }},
        {"building.hover.hire-icon",
         [&] {
             // Makes sure the card has an icon at all; the ones behind UsedIcons are not in use.
             ASSERT_GT(BuildingState.HireCards[0].UsedIcons, 0);
             const TGUI_Object* icon = BuildingState.HireCards[0].Bonuses[0].Object;
             hoverOver(icon);
             EXPECT_EQ(MainHint().Owner, icon);
             EXPECT_FALSE(HintText().empty());
         }},
        {"building.wheel.hire-icon",
         [&] {
             // Over a card's bonus icon the wheel scrolls the cards too.
             ASSERT_GT(BuildingState.HireCards[0].UsedIcons, 0);
             // The icon lies over the hire area and gets the wheel event first, so it has to hand
             // it on to the cards.
             hoverOver(BuildingState.HireCards[0].Bonuses[0].Object);
             Wheel(-1);
             WaitFrames(2);
             EXPECT_TRUE(BuildingState.HireCards[3].Shown);
             EXPECT_FALSE(BuildingState.HireCards[0].Shown);
             // The icon moved away with its card, so the pointer goes to the area itself before
             // the wheel is turned back.
             hoverOver(BuildingState.HireArea);
             Wheel(1);
             WaitFrames(2);
             EXPECT_TRUE(BuildingState.HireCards[0].Shown);
         }},
        {"building.drag.hire-scroll-bar",
         [&] {
             ASSERT_NE(BuildingState.HireScrollBar, nullptr);
             ASSERT_EQ(BuildingState.HireScrollBar->Visible, 1);
             // Drags the slider as a player would instead of setting the position; with one card
             // beyond the three in view this must bring the list to its last cards.
             DragSlider(*BuildingState.HireScrollBar);
             EXPECT_TRUE(BuildingState.HireCards[3].Shown);
             EXPECT_FALSE(BuildingState.HireCards[0].Shown);
             hoverOver(BuildingState.HireArea);
             Wheel(1);
             WaitFrames(2);
         }},
        {"building.right-press.hire-portrait",
         [&] {
             hoverOver(BuildingState.HireCards[1].Portrait.GuiObject);
             Press(true);
             WaitFrames(2);
             EXPECT_TRUE(IsOpen(PersonageInfoPopup.Window));
             // The same object as the candidate of slot 2, so the popup shows the very personage
             // that this card would hire.
             EXPECT_EQ(PersonageInfoPopup.Shown, &BuildingState.HireCandidates[2]);
             Release(true);
             WaitFrames(3);
             EXPECT_FALSE(IsOpen(PersonageInfoPopup.Window));
         }},
        {"building.left-click.action",
         [&] {
             tab("b_Actions");
             ASSERT_EQ(BuildingState.CurrentTab, TabActions);
             ASSERT_FALSE(BuildingState.Actions.empty());
             ASSERT_EQ(BuildingState.Actions[0].Kind, ActionTreatAll);
             // Cost and gold are noted before the click, because the treated army is no longer in
             // need and the actions may be listed anew.
             const int32_t cost = BuildingState.Actions[0].Value;
             const int32_t gold = GameArmies[PlayerArmy].Gold;
             ClickObject(FindBuildingObject("b_acAction1"));
             WaitFrames(2);
             EXPECT_EQ(GameArmies[PlayerArmy].Gold, gold - cost);
             // Treatment brings the archer to his full health, the value set for him at the start,
             // and takes exactly the cost shown.
             EXPECT_EQ(ArmyUnits[PlayerArmy][2].Hits, ArmyUnits[PlayerArmy][2].Stats[statHits]);
         }},
        {"building.drag.hero-to-garrison",
         [&] {
             tab("b_Garrison");
             ASSERT_EQ(BuildingState.CurrentTab, TabGarrison);
             const int32_t hero = IconOfSlot(BuildingState.ArmyPanel, 1);
             const int32_t to = FreeIcon(BuildingState.GarrisonPanel);
             ASSERT_GE(to, 0);
             // Held over the garrison's place without letting go, since the refusal and its reason
             // are shown only during the drag.
             Drag(*BuildingState.ArmyPanel.Icons[hero].GuiObject, *BuildingState.GarrisonPanel.Icons[to].GuiObject, false);
             EXPECT_EQ(HintText(), Hint("PersMove_Hero"));
             EXPECT_EQ(BuildingState.GarrisonPanel.HoverSlot, -1);
             Release();
             WaitFrames(3);
             EXPECT_EQ(DragItem.Active, 0);
             // After the release the hero is at the same icon and in the same slot: the garrison
             // may hold anyone from the army but him.
             EXPECT_EQ(IconOfSlot(BuildingState.ArmyPanel, 1), hero);
             EXPECT_EQ(ArmyUnits[PlayerArmy][1].UnitType, 1);
         }},
        {"building.drag.portrait-to-garrison",
         [&] {
             const int32_t garrison = GetGarrisonArmyIndex(HwCastle);
             const int32_t from = IconOfSlot(BuildingState.ArmyPanel, 2);
             const int32_t to = FreeIcon(BuildingState.GarrisonPanel);
             ASSERT_GE(from, 0);
             // The type is noted first, for the drag empties his army slot and the archer must
             // then be found in the garrison by his type.
             const int32_t type = ArmyUnits[PlayerArmy][2].UnitType;
             Drag(*BuildingState.ArmyPanel.Icons[from].GuiObject, *BuildingState.GarrisonPanel.Icons[to].GuiObject);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(ArmyUnits[PlayerArmy][2].UnitType, 0);
             ASSERT_NE(BuildingState.GarrisonPanel.Icons[to].Personage, nullptr);
             EXPECT_EQ(BuildingState.GarrisonPanel.Icons[to].Personage->UnitType, type);
             // The panel shows the garrison as an army of its own, under the index that
             // GetGarrisonArmyIndex gives for the building.
             EXPECT_EQ(BuildingState.GarrisonPanel.Army, garrison);
         }},
        {"building.right-press.garrison-portrait",
         [&] {
             int32_t n = -1;
             // Any occupied icon will do. The loop stops at the first, and the panel has at least
             // the archer, moved there by the row before.
             for (int32_t i = 0; i < PanelIconCount && n < 0; i++)
                 if (BuildingState.GarrisonPanel.Icons[i].Personage != nullptr)
                     n = i;
             ASSERT_GE(n, 0);
             // The pointer goes off all controls first, so that coming to the portrait is a fresh
             // hover even if it was there already.
             MoveToInterface(BuildingState.WinX + 700, BuildingState.WinY + 200);
             WaitFrames(2);
             hoverOver(BuildingState.GarrisonPanel.Icons[n].GuiObject);
             Press(true);
             WaitFrames(2);
             EXPECT_TRUE(IsOpen(PersonageInfoPopup.Window));
             ASSERT_NE(PersonageInfoPopup.Shown, nullptr);
             EXPECT_EQ(PersonageInfoPopup.Shown->UnitType, BuildingState.GarrisonPanel.Icons[n].Personage->UnitType);
             Release(true);
             WaitFrames(3);
             EXPECT_FALSE(IsOpen(PersonageInfoPopup.Window));
         }},
        {"building.drag.garrison-onto-hero",
         [&] {
             // Nobody takes the hero's place from the garrison.
             int32_t from = -1;
             for (int32_t n = 0; n < PanelIconCount && from < 0; n++)
                 if (BuildingState.GarrisonPanel.Icons[n].Personage != nullptr)
                     from = n;
             ASSERT_GE(from, 0);
             const int32_t hero = IconOfSlot(BuildingState.ArmyPanel, 1);
             const int32_t type = BuildingState.GarrisonPanel.Icons[from].Personage->UnitType;
             // The other direction of the rule about the hero: a drop on his place would exchange
             // the two, so it is refused with a hint of its own and the place is not lit.
             Drag(*BuildingState.GarrisonPanel.Icons[from].GuiObject, *BuildingState.ArmyPanel.Icons[hero].GuiObject, false);
             EXPECT_EQ(BuildingState.ArmyPanel.HoverSlot, -1);
             EXPECT_EQ(HintText(), Hint("PersExchange_Hero"));
             Release();
             WaitFrames(3);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(ArmyUnits[PlayerArmy][1].UnitType, 1);
             ASSERT_NE(BuildingState.GarrisonPanel.Icons[from].Personage, nullptr);
             EXPECT_EQ(BuildingState.GarrisonPanel.Icons[from].Personage->UnitType, type);
         }},
        {"building.drag.garrison-to-army",
         [&] {
             // The archer back from the garrison onto the spearman's place:
             // the two change places.
             const int32_t garrison = GetGarrisonArmyIndex(HwCastle);
             int32_t from = -1;
             // Finds the archer by his type, as the garrison has others besides him and his slot
             // there is not known to this row.
             for (int32_t n = 0; n < PanelIconCount; n++)
                 if (BuildingState.GarrisonPanel.Icons[n].Personage != nullptr &&
                     BuildingState.GarrisonPanel.Icons[n].Personage->UnitType == 2)
                     from = n;
             ASSERT_GE(from, 0);
             const int32_t to = IconOfSlot(BuildingState.ArmyPanel, 3);
             ASSERT_GE(to, 0);
             ASSERT_EQ(ArmyUnits[PlayerArmy][3].UnitType, 3);
             // The place is taken, so the drop exchanges the two: the archer gets army slot 3 and
             // the spearman the archer's place in the garrison.
             Drag(*BuildingState.GarrisonPanel.Icons[from].GuiObject, *BuildingState.ArmyPanel.Icons[to].GuiObject);
             EXPECT_EQ(DragItem.Active, 0);
             EXPECT_EQ(ArmyUnits[PlayerArmy][3].UnitType, 2);
             ASSERT_NE(BuildingState.ArmyPanel.Icons[to].Personage, nullptr);
             EXPECT_EQ(BuildingState.ArmyPanel.Icons[to].Personage->UnitType, 2);
             ASSERT_NE(BuildingState.GarrisonPanel.Icons[from].Personage, nullptr);
             EXPECT_EQ(BuildingState.GarrisonPanel.Icons[from].Personage->UnitType, 3);
             int32_t spearmen = 0;
             for (int32_t slot = 1; slot <= 15; slot++)
                 spearmen += ArmyUnits[static_cast<size_t>(garrison)][slot].UnitType == 3 ? 1 : 0;
             // One spearman has just come in, so the count of two says that another was there
             // already and that the exchange neither lost nor doubled anyone.
             EXPECT_EQ(spearmen, 2);
         }},
        {"building.left-click.garrison-dismiss",
         [&] {
             // A garrison's personage selected and dismissed at the
             // garrison's own place: the garrison is one short.
             const int32_t garrison = GetGarrisonArmyIndex(HwCastle);
             int32_t n = -1;
             for (int32_t i = 0; i < PanelIconCount && n < 0; i++)
                 if (BuildingState.GarrisonPanel.Icons[i].Personage != nullptr)
                     n = i;
             ASSERT_GE(n, 0);
             // The slot is noted before the dismissal, since afterwards the icon may be empty or
             // show somebody else.
             const int32_t slot = BuildingState.GarrisonPanel.Icons[n].Slot;
             const auto living = [&] {
                 int32_t count = 0;
                 for (int32_t s = 1; s <= 15; s++)
                     count += ArmyUnits[static_cast<size_t>(garrison)][s].UnitType != 0 ? 1 : 0;
                 return count;
             };
             // Both armies are counted, the garrison by the lambda and the player's by the
             // fixture. The dismissal must take one from the first and none from the second.
             const int32_t before = living(), army = Living();
             ClickObject(BuildingState.GarrisonPanel.Icons[n].GuiObject);
             WaitFrames(2);
             ASSERT_EQ(BuildingState.GarrisonPanel.SelectedSlot, n);
             ASSERT_NE(BuildingState.GarrisonPanel.DropTarget, nullptr);
             EXPECT_EQ(BuildingState.GarrisonPanel.DropTarget->Enabled, 1);
             ClickObject(BuildingState.GarrisonPanel.DropTarget);
             WaitFrames(2);
             EXPECT_EQ(living(), before - 1);
             EXPECT_EQ(Living(), army);
             // Either the icon is empty now or another personage has moved up into it; both are
             // right as long as the dismissed one is gone.
             EXPECT_TRUE(BuildingState.GarrisonPanel.Icons[n].Personage == nullptr ||
                         BuildingState.GarrisonPanel.Icons[n].Slot != slot);
         }},
        {"building.left-click.leave",
         [&] {
             ClickObject(exitButton);
             // Leaving has two steps: the building is given up at once, while the window stays in
             // its closing state until the camera has flown back, and closes after that.
             EXPECT_EQ(BuildingState.OpenBuilding, 0);
             EXPECT_EQ(BuildingState.Window->State, BuildingStateOutro);
             Advance(BuildingFlightMs + 10);
             WaitFrames(3);
             EXPECT_FALSE(IsOpen(BuildingState.Window));
         }},
        {"building.key.escape",
         [&] {
             // The row before closed the window, so it is opened again and its flight is waited
             // out before the key is pressed.
             OpenBuildingWindowActive();
             ASSERT_EQ(BuildingState.Window->State, GUI_STATE_ACTIVE);
             KeyDown(HotkeyEscape);
             WaitFrames(2);
             // Leaving is the button's click: it waits for the key's release.
             EXPECT_EQ(BuildingState.OpenBuilding, HwCastle);
             // Nothing may happen between press and release; from here on the key must do all that
             // the click on the leave button did, in the same two steps.
             KeyUp(HotkeyEscape);
             WaitFrames(2);
             EXPECT_EQ(BuildingState.OpenBuilding, 0);
             EXPECT_EQ(BuildingState.Window->State, BuildingStateOutro);
             Advance(BuildingFlightMs + 10);
             WaitFrames(3);
             EXPECT_FALSE(IsOpen(BuildingState.Window));
         }},
    };
    // Runs the table from top to bottom. The lambdas refer to locals of this test, so they must be
    // used before it returns.
    RunInputRows(rows);
}
