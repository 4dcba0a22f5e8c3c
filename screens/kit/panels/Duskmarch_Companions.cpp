/*
 * Fills a fixed row of portrait and name objects from the carried items of the player's army and
 * shows or hides it in a window. Create must run first: it makes the objects hidden, and Refresh
 * does nothing without them. Refresh collects the items, fills the first slots, sets the window's
 * variables and then places the portraits and names. HideAll hides the row and brings the open
 * button back, leaving the objects for the next Refresh. The hint handler finds a name through the
 * portrait's Tag, so Names and Portraits share one index.
 */
#include "screens/kit/panels/Duskmarch_Companions.h"

#include "model/Support.h"
#include "model/personage/Personage_Rules.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "platform/os/OS.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_SharedTables.h"
#include "screens/kit/Duskmarch_Base_Hints.h"

TAdditionalPersonage AdditionalPersonage;

namespace {

constexpr int32_t NameListCapacity = 12;

// The render-state field of a sprite's texture sampling.
constexpr int32_t PortraitSamplerField = 768;

// Slots count from 0 and the window's anchors from 1, so slot 0 gives "s_Companion1" and slot 8
// gives "s_Companion9".
std::string AnchorName(int32_t i)
{
    return "s_Companion" + std::to_string(i + 1);
}

} // namespace

std::vector<int32_t> CollectCompanions()
{
    std::vector<int32_t> found;
    if (ArmyItems.empty() || GameArmies.empty())
        return found;
    const TIntArray& items = ArmyItems[PlayerArmy];
    const int32_t count = GameArmies[PlayerArmy].ItemCount;
    // Carried items count from 1, so entry 0 is passed over. The array's size is tested as well,
    // so a count larger than the array does not read past its end.
    for (int32_t j = 1; j <= count && static_cast<size_t>(j) < items.size(); j++) {
        if (ItemMainType(items[static_cast<size_t>(j)]) != static_cast<int32_t>(TItemType::NPC))
            continue;
        // Tested before the push, so the result fits the slots Refresh indexes without a further
        // check.
        if (found.size() == static_cast<size_t>(CompanionSlots))
            break;
        found.push_back(items[static_cast<size_t>(j)]);
    }
    return found;
}

void TAdditionalPersonage::Create(TGUI_GraphicWindow* window)
{
    Window = window;
    Portraits.assign(CompanionSlots, nullptr);
    NameLists.assign(CompanionSlots, nullptr);
    Names.assign(CompanionSlots, std::u16string());
    for (int32_t i = 0; i < CompanionSlots; i++) {
        auto* portrait = new TGUI_Object(MainRender);
        portrait->Visible = 0;
        portrait->Enabled = 0;
        portrait->X = 100;
        // Above the window's top edge until Refresh gives it a place.
        portrait->Y = -200;
        // Without a renderer the sprite is -1, which Destroy takes as nothing to free.
        portrait->Sprite = MainRender != nullptr ? NewInterfaceSprite() : -1;
        portrait->OnEnter = CompanionHint;
        portrait->Tag = i;
        // Two lines show; the capacity takes a name of any length wrapped to
        // the narrow width, which would otherwise overflow the list.
        auto* list = new TGUI_StringList(MainRender, NameListCapacity);
        list->Visible = 0;
        list->Enabled = 0;
        list->X = portrait->X;
        list->Y = portrait->Y;
        list->Width = 78;
        list->Blending = 2;
        list->SetHeight(80);
        Portraits[static_cast<size_t>(i)] = portrait;
        NameLists[static_cast<size_t>(i)] = list;
        // A null window is allowed: the objects then exist on their own and Refresh fills them
        // without placing them.
        if (window != nullptr) {
            window->AddObject(portrait, "", 0);
            window->MoveObjectFirst(portrait);
            window->AddObject(list, "", 0);
        }
    }
}

void TAdditionalPersonage::Refresh()
{
    // True before Create and after Destroy, when there are no objects to fill.
    if (Portraits.size() != static_cast<size_t>(CompanionSlots))
        return;
    std::vector<bool> taken(CompanionSlots, false);
    const std::vector<int32_t> companions = CollectCompanions();
    for (size_t i = 0; i < companions.size(); i++) {
        const int32_t item = companions[i];
        // Companions fill the slots from the front without gaps: with three of them, slots 0 to 2
        // are taken and the rest are hidden below.
        taken[i] = true;
        TGUI_Object* portrait = Portraits[i];
        portrait->Visible = 1;
        if (MainRender != nullptr) {
            T3D_Sprite* sprite = MainRender->Sprite_Get(portrait->Sprite);
            const TItems* entry = FindItem(item);
            if (sprite != nullptr && entry != nullptr && entry->Image > 0 &&
                entry->Image < static_cast<int32_t>(ItemIconSprites.size()))
                if (const T3D_Sprite* icon = MainRender->Sprite_Get(ItemIconSprites[static_cast<size_t>(entry->Image)]))
                    sprite->SetTexture(icon->Texture, 0);
            if (sprite != nullptr)
                sprite->SetRenderState(PortraitSamplerField, 2);
        }
        const TItems* entry = FindItem(item);
        Names[i] = entry != nullptr ? OS_AnsiToWide(entry->Name) : std::u16string();
        TGUI_StringList* list = NameLists[i];
        // Cleared first, or each refresh would add the name below the earlier one.
        list->Clear();
        list->AddText(Names[i], FontSlots[16], FontSlots[16], 2, 0xFFFFFFFFu, -1000);
    }
    if (Window == nullptr)
        return;
    // The spacing comes from the first two anchors. With them at X 20 and 100 the step is 80 and
    // the start 23, so the third portrait stands at 2 * 80 + 23 = 183.
    const int32_t step = Window->GetValue("s_Companion2.X") - Window->GetValue("s_Companion1.X");
    const int32_t start = Window->GetValue("s_Companion1.X") + 3;
    // The frame stands behind the portraits while there are any.
    Window->SetVariable("frame.Visible", companions.empty() ? "0" : "1", true);
    // The open button gives way while the panel is open; HideAll shows it again.
    Window->SetVariable("b_Companions.Visible", "0", true);
    for (int32_t i = 0; i < CompanionSlots; i++) {
        TGUI_Object* portrait = Portraits[static_cast<size_t>(i)];
        Window->SetVariable(AnchorName(i) + ".Visible", taken[static_cast<size_t>(i)] ? "1" : "0", true);
        if (taken[static_cast<size_t>(i)]) {
            portrait->X = step * i + start;
            portrait->Y = 10;
        } else {
            portrait->X = 0;
            portrait->Y = 0;
            portrait->Visible = 0;
        }
    }
    Window->Arrange();
    // A second pass after Arrange, because each name takes its place from its portrait's final
    // coordinates.
    for (int32_t i = 0; i < CompanionSlots; i++) {
        const bool on = taken[static_cast<size_t>(i)];
        TGUI_Object* portrait = Portraits[static_cast<size_t>(i)];
        TGUI_StringList* list = NameLists[static_cast<size_t>(i)];
        portrait->Enabled = on ? 1 : 0;
        list->Visible = on ? 1 : 0;
        list->Enabled = on ? 1 : 0;
        if (on) {
            // The name stands under the portrait.
            list->X = portrait->X;
            list->Y = portrait->Y + 80;
            Window->MoveObjectFirst(portrait);
        }
    }
}

void TAdditionalPersonage::HideAll()
{
    if (Window != nullptr)
        Window->SetVariable("b_Companions.Visible", "1", true);
    // Runs over the portraits that exist, so a call before Create touches none.
    for (size_t i = 0; i < Portraits.size(); i++) {
        Portraits[i]->Visible = Portraits[i]->Enabled = 0;
        NameLists[i]->Visible = NameLists[i]->Enabled = 0;
    }
    if (Window == nullptr)
        return;
    for (int32_t i = 0; i < CompanionSlots; i++)
        Window->SetVariable(AnchorName(i) + ".Visible", "0", true);
    Window->SetVariable("frame.Visible", "0", true);
    Window->Arrange();
}

void TAdditionalPersonage::Destroy()
{
    for (size_t i = 0; i < Portraits.size(); i++) {
        if (Window != nullptr) {
            // Both leave the window before they are deleted, so it keeps no pointer to freed
            // objects.
            Window->RemoveObject(Portraits[i]);
            Window->RemoveObject(NameLists[i]);
        }
        // The sprite goes before the portrait, which holds its number.
        if (Portraits[i]->Sprite >= 0 && MainRender != nullptr)
            MainRender->Sprite_Free(Portraits[i]->Sprite);
        delete Portraits[i];
        delete NameLists[i];
    }
    // Empty vectors make Refresh and the hint handler return early, and a second Destroy finds
    // nothing to free.
    Portraits.clear();
    NameLists.clear();
    Names.clear();
    Window = nullptr;
}

void CompanionHint(TGUI_Object* portrait)
{
    // Tag is the slot number set in Create. The size test covers a panel that is not built, where
    // Names has no entry to read.
    if (portrait == nullptr || portrait->Tag < 0 || portrait->Tag >= CompanionSlots ||
        AdditionalPersonage.Names.size() != static_cast<size_t>(CompanionSlots))
        return;
    THint& hint = MainHint();
    hint.Attach(HintCloseAwayFromOwner, HintOpenOverOwner, portrait, true, -1);
    hint.Clear(HintSmallFrame, 0);
    hint.NewLine();
    if (TGUI_StringList* list = hint.GetLineList())
        list->AddText(AdditionalPersonage.Names[static_cast<size_t>(portrait->Tag)], HintFont, HintFont, 1,
                      HintTextColour, -1000);
    hint.Layout();
}

void ShowCompanionsPanel(TGUI_Object*)
{
    AdditionalPersonage.Refresh();
}

void HideCompanionsPanel(TGUI_Object*)
{
    AdditionalPersonage.HideAll();
}
