// The tooltip of an item, as every hover over an inventory cell builds it:
// attach, clear, the item's description (name, kind, eight stat lines and two
// bonuses), the layout and one drawing update, on a device that only counts.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/ScreenBench.h"
#include "model/Support.h"
#include "model/tables/BonusType.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

// Rebuilds the main hint for one prepared item on every pass and times the whole rebuild.
// THintBench writes the item, its name and its two bonuses into global tables, and the loop then
// takes the hint through attaching, clearing, filling, pinning and updating, in that order. Since
// the loop works on that global state, the fixture has to live until the counters are read.
constexpr int32_t BenchItem = 1;

struct THintBench : TScreenBench {
    TGUI_Window* Window = nullptr;
    TIniFile Texts;

    THintBench() : TScreenBench(1000)
    {
        const int32_t font = Render->Font_Load(InterfaceFolder + "Common\\Fonts\\Candara_15px_white.ini");
        FontSlots[2] = FontSlots[26] = HintFont = font;
        Texts.Load(GameFolder + "Config\\Texts.ini");
        // The global only points at this member, so the destructor sets it back to null before
        // Texts goes away.
        TextsIni = &Texts;

        Window = Activate(new TGUI_Window(Render.get(), "bench"));
        GUI_Input.VirtualX = 400;
        GUI_Input.VirtualY = 300;

        CreateHintList();
        LoadStatIcons();
        TItems& item = ItemTable[BenchItem];
        item = TItems{};
        item.MainType = static_cast<uint8_t>(TItemType::Sword);
        item.Unique = 3;
        ItemNames[BenchItem].Name = u"Sword of the long march";
        for (int32_t stat = 1; stat <= 8; stat++)
            item.Abs[stat] = static_cast<int16_t>(stat);
        const uint8_t bonuses[2] = {bSwordDagger, bBow};
        for (int32_t i = 0; i < 2; i++) {
            item.Bonus[i + 1] = bonuses[i];
            // The pair holds the two subscripts into BonusTable: bSwordDagger gets {1, 1}, the
            // entry named Twin blades, and bBow gets {1, 2}, Long shot.
            BonusIndex[bonuses[i]] = {1, i + 1};
            BonusTable[1][i + 1].Name = i == 0 ? u"Twin blades" : u"Long shot";
            BonusTable[1][i + 1].Icon = KitState.StatIcons[i];
        }
    }
    ~THintBench()
    {
        // Both go while Render still exists, as the base class's members are destroyed only after
        // this body has run.
        FreeHintList();
        delete Window;
        TextsIni = nullptr;
    }
};

void BM_HintHover(benchmark::State& state)
{
    THintBench bench;
    for (auto _ : state) {
        THint& hint = MainHint();
        // The battle screen's attachment: no rule, the hint shows when pinned.
        hint.Attach(0x100, 0x100, nullptr, true, -1);
        hint.Clear(HintSmallFrame, 0);
        ShowItemHint(BenchItem);
        hint.Pin();
        Now++;
        hint.Update();
        // Emptied on every pass, so that one hover's drawing does not pile up on the next.
        bench.Scene->ClearDrawList();
    }
    state.counters["lines"] = static_cast<double>(MainHint().Lines.size());
    state.counters["sprites"] = static_cast<double>(bench.Render->SpriteCount);
}
BENCHMARK(BM_HintHover)->Unit(benchmark::kMicrosecond);

} // namespace
