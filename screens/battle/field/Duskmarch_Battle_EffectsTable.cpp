/*
 * Turns a folder of sectioned effect files into BattleEffectTable and ties spells and sounds to
 * it. LoadBattleEffectsFrom makes one entry per file and walks its sections: one that passes
 * EffectIsMeshPart becomes a part with its own mesh, and one tagged as a target fills the entry's
 * own fields. The sound adapter and the spells come last, since both work with indexes into the
 * finished table. Whatever reorders the table therefore has to run ApplySpellEffectIndexes again.
 */
#include "screens/battle/field/Duskmarch_Battle_EffectsTable_Private.h"

#include <cstdio>

#include "engine/QX9_Math.h"
#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/tables/Global.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_Base_Sound.h"

namespace {

// The sound library's view of the table: each effect's name and sound.
class TEffectTableSounds : public TBattleEffectSounds {
public:
    int32_t Count() const override { return static_cast<int32_t>(BattleEffectTable.size()); }
    // The table is consulted at each call, so the adapter follows a reload; an index outside it
    // gives an empty name here and is ignored by SetSound.
    std::string Name(int32_t index) const override
    {
        return index >= 0 && index < Count() ? BattleEffectTable[static_cast<size_t>(index)].Name : std::string();
    }
    void SetSound(int32_t index, int32_t soundSet) override
    {
        if (index >= 0 && index < Count())
            BattleEffectTable[static_cast<size_t>(index)].Sound = soundSet;
    }
};
TEffectTableSounds EffectTableSounds;

// Position of the word in the list, counted from 0. An empty or unknown word also gives 0, so each
// list has to begin with its default: "alpha-blend" gives 2, a misspelt word counts as "none".
int32_t EffectWordIndex(const std::string& word, std::initializer_list<const char*> words)
{
    int32_t i = 0;
    for (const char* w : words) {
        if (word == w)
            return i;
        ++i;
    }
    return 0;
}

// Two things qualify a visible section: both TransparencyShowTo and TransparencyHideTo above zero,
// or a named animation with alpha mode 2 or 3. An animated section with "alpha-test" (1) and no
// transparency values does not pass.
bool EffectIsMeshPart(TIniFile& ini)
{
    if (!ini.ReadBool("Visible", -1, false))
        return false;
    const int32_t alpha =
        EffectWordIndex(ini.ReadString("Alpha", -1), {"none", "alpha-test", "alpha-blend", "linear-add"});
    return (ini.ReadInteger("TransparencyShowTo", -1, 0) > 0 && ini.ReadInteger("TransparencyHideTo", -1, 0) > 0) ||
           (!ini.ReadString("Animation", -1).empty() && alpha > 1);
}

void ReadEffectPart(TIniFile& ini, TBattleEffectPart& p)
{
    // The reads name no section and rely on the one the loader selected last; a missing number or
    // flag becomes 0.
    auto integer = [&](const char* key) { return ini.ReadInteger(key, -1, 0); };
    auto flag = [&](const char* key) { return static_cast<uint8_t>(ini.ReadBool(key, -1, false) ? 1 : 0); };
    p.AnimationDelay = integer("AnimationDelay");
    p.Animation = ini.ReadString("Animation", -1);
    p.TransparencyShowFrom = integer("TransparencyShowFrom");
    p.TransparencyShowTo = integer("TransparencyShowTo");
    p.TransparencyHideFrom = integer("TransparencyHideFrom");
    p.TransparencyHideTo = integer("TransparencyHideTo");
    p.TextureModification = ini.ReadString("TextureModification", -1);
    p.TextureShowFrom = integer("TextureShowFrom");
    p.TextureHideFrom = integer("TextureHideFrom");
    p.TextureShowTo = integer("TextureShowTo");
    p.TextureHideTo = integer("TextureHideTo");
    p.BorderHardPercent = integer("BorderHardPercent");
    p.GlowBorder = flag("GlowBorder");
    p.GlowBorderStrength = integer("GlowBorderStrength");
    p.LightSource = flag("LightSource");
    p.LightSourcePercent = integer("LightSourcePercent");
    p.LightSourceColor = integer("LightSourceColor");
    p.LightDropShadow = flag("LightDropShadow");
    p.LightSourceStrength = integer("LightSourceStrength");
    p.TextureAnimationGridCol = integer("TextureAnimationGridCol");
    p.TextureAnimationGridRow = integer("TextureAnimationGridRow");
    p.TextureAnimationFrequency = integer("TextureAnimationFrequency");
    p.X = ini.ReadFloat("X", -1, 0);
    p.Y = ini.ReadFloat("Y", -1, 0);
    p.Z = ini.ReadFloat("Z", -1, 0);
    p.Scale = integer("Scale");
    // Scale is a percentage, so a missing or zero value means full size. A negative one is kept,
    // and MakeEffectPartMesh then leaves the mesh unscaled.
    if (p.Scale == 0)
        p.Scale = 100;
    p.Ambient = integer("Ambient");
    p.Occlusion = integer("Occlusion");
    p.Gamma = integer("Gamma");
    p.Specular = integer("Specular");
    p.Normal = integer("Normal");
    p.RotateG = integer("RotateG");
    p.RotateV = integer("RotateV");
    p.Alpha = EffectWordIndex(ini.ReadString("Alpha", -1), {"none", "alpha-test", "alpha-blend", "linear-add"});
    p.Sides = EffectWordIndex(ini.ReadString("Sides", -1), {"convex", "two sided", "concave"});
    p.Shadow = flag("Shadow");
    p.Colorization_Color = static_cast<uint32_t>(integer("Colorization_Color"));
    // Zero counts as a missing colour and turns into white, so a file cannot ask for black by
    // writing 0.
    if (p.Colorization_Color == 0)
        p.Colorization_Color = 0xFFFFFF;
    p.Colorization_Strength = integer("Colorization_Strength");
}

// The part's render mesh: geometry from the effects folder (".D3D", else
// ".DAE"), its clip named "anim", its textures, and the part's placement.
void MakeEffectPartMesh(const std::string& folder, const std::string& effect, int32_t n, TIniFile& ini,
                        TBattleEffectPart& p)
{
    const bool animated = !p.Animation.empty();
    // n is the number of parts the effect already has, which keeps the names distinct within it:
    // the first part of "fire" is "fire.MESH[0]".
    p.Mesh = MainRender->Mesh_Add(animated ? MESH_SKINNED : MESH_NORMALMAPPED,
                                  effect + ".MESH[" + std::to_string(n) + "]", 0);
    T3D_Mesh* mesh = MainRender->Mesh_Get(p.Mesh);
    if (mesh == nullptr)
        return;
    const std::string base = folder + ExtractBaseName(ini.ReadString("Name", -1));
    const std::string file = FileExistsMask(base + ".D3D") ? base + ".D3D" : base + ".DAE";
    MainRender->Mesh_Load(p.Mesh, file, ini.ReadString("MeshName", -1), 0);
    if (animated) {
        // A clip that came with the geometry is preferred to the separate animation file; either
        // way the clip ends up under the name "anim".
        if (mesh->Skin.Clips.empty())
            mesh->LoadAnimation(folder + ExtractNameStr(p.Animation), "anim");
        else
            mesh->Skin.Clips[0].Name = "anim";
    }
    const std::string texture = folder + ExtractBaseName(ini.ReadString("Texture", -1)) + ".TGA";
    if (FileExistsMask(texture))
        mesh->SetTexture(texture, 0, 0);
    const std::string modification = folder + ExtractBaseName(p.TextureModification) + ".TGA";
    // The name is tested as well as the file, since an empty one would still form a path to look
    // for.
    if (!p.TextureModification.empty() && FileExistsMask(modification))
        mesh->SetTexture(modification, 7, 0);
    // Placement starts from a reset matrix. Scale 50 becomes a factor of 0.5, RotateG 90 about
    // 1.571 radians, and a Y of 0 ends at height 0.1.
    mesh->ResetMatrix();
    if (p.Scale > 0)
        mesh->Scale(static_cast<float>(p.Scale) / 100.0f);
    constexpr float degree = 3.14159265358979f / 180.0f;
    if (p.RotateG != 0)
        mesh->Rotate(0, static_cast<float>(p.RotateG) * degree);
    if (p.RotateV != 0)
        mesh->Rotate(1, static_cast<float>(p.RotateV) * degree);
    mesh->Translate(p.X, p.Y + 0.1f, p.Z);
}

void ReadEffectTarget(const std::string& folder, TIniFile& ini, TBattleEffect& e)
{
    // These values belong to the effect, not to a part. With several target sections the last one
    // read decides the numbers, while an earlier texture stays if the later section loads none.
    e.TextureShowFrom = ini.ReadInteger("TextureShowFrom", -1, 0);
    e.TextureHideFrom = ini.ReadInteger("TextureHideFrom", -1, 0);
    e.TextureShowTo = ini.ReadInteger("TextureShowTo", -1, 0);
    e.TextureHideTo = ini.ReadInteger("TextureHideTo", -1, 0);
    e.BorderHardPercent = ini.ReadInteger("BorderHardPercent", -1, 0);
    e.GlowBorder = ini.ReadBool("GlowBorder", -1, false) ? 1 : 0;
    e.GlowBorderStrength = ini.ReadInteger("GlowBorderStrength", -1, 0);
    const std::string modification = ini.ReadString("TextureModification", -1);
    const std::string file = folder + ExtractBaseName(modification) + ".TGA";
    if (MainRender != nullptr && !modification.empty() && FileExistsMask(file))
        e.TargetTexture = MainRender->Texture_Load(file);
}

} // namespace

void ApplySpellEffectIndexes()
{
    for (int32_t s = 1; s <= SpellCount; ++s) {
        TSpell& spell = SpellTable[s];
        if (spell.VideoEffect.empty())
            continue;
        // The comparison is exact and the table's names are lower-cased on loading, so a spell's
        // name matches only in lower case. There is no early exit, which is what lets a later
        // duplicate win.
        for (size_t e = 0; e < BattleEffectTable.size(); ++e)
            if (BattleEffectTable[e].Name == spell.VideoEffect)
                spell.VideoEffectIndex = static_cast<int32_t>(e);
    }
}

void LoadBattleEffectsFrom(const std::string& folder)
{
    TStringArray files;
    ListFiles(folder + "*.qxs", files, false);
    // Replaces the old contents. The order of ListFiles becomes the order of the table, and so the
    // index that spells and sounds use.
    BattleEffectTable.assign(files.size(), TBattleEffect{});
    for (size_t f = 0; f < files.size(); ++f) {
        TBattleEffect& effect = BattleEffectTable[f];
        effect.Name = LowerCaseStr(ExtractBaseName(files[f]));
        TIniFile ini;
        ini.Load(folder + files[f]);
        for (int32_t s = 1; s < ini.SectionCount(); ++s) {
            ini.SelectSectionIndex(s);
            // The part test comes first: a section that passes it is not read as a target even if
            // tagged so, while an invisible section can still be one.
            if (EffectIsMeshPart(ini)) {
                TBattleEffectPart part;
                ReadEffectPart(ini, part);
                if (MainRender != nullptr)
                    MakeEffectPartMesh(folder, effect.Name, static_cast<int32_t>(effect.Parts.size()), ini, part);
                // Stored only after the mesh is made, because the table keeps a copy and that copy
                // must carry the mesh index.
                effect.Parts.push_back(part);
            } else if (LowerCaseStr(ini.ReadString("Tags", -1)).find("target") != std::string::npos) {
                ReadEffectTarget(folder, ini, effect);
            }
        }
    }
    InstallBattleEffectSounds(&EffectTableSounds);
    ApplySpellEffectIndexes();
}

void LoadBattleEffects()
{
    LoadBattleEffectsFrom(GameFolder + "Effects\\");
}
