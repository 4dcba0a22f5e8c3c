/*
 * Turns the light lists of the map options into stored light sets and blends two of them into the
 * light of a given minute of the day. LoadMapEditOptions has to run first, because it fills
 * MapLightSets and forgets the remembered phase. After that UpdateDaylight reduces the clock to a
 * minute, finds its row in DaylightPhases and passes that row's two sets and blend factor to
 * InterpolateDaylight. The result goes into the shared LightSet, the camera's light position and
 * the clear colour of the "MAIN" pass. DaylightStepClock changes none of this state; it only
 * rounds a clock down so that a caller can hold one light for several minutes.
 */
#include "scenes/terrain/Landscape_Daylight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "render/QX9_Render_Passes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Pipeline.h"

float DefBuildingScale = 0;
float DefObjectScale = 0;
float DefTreeScale = 0;
float DefArmyScale = 0;

// Indexed by TMapLightKey. LoadMapEditOptions fills 0 to 5 and 18 and does not touch the entries
// between.
std::array<TMapLightSet, MapLightSetCount> MapLightSets;

const std::array<int32_t, MapLightItemCount> MapLightItemDefaults = {
    0xCAFFFF, 100, 30,  45,  100, 0xFFD0B7, 0xFFFFFF, 0,   2,   50,  50,  50,  0xFFFFB7, 0xFFFFB7,
    0,        40,  200, 100, 100, 100,      100,      100, 100, 100, 100, 100, 100,      100,
    100,      100, 100, 100, 100, 100,      100,      100, 100, 100, 100, 100, 100,      100};

// The rows cover minutes 0 to 1439 without gap or overlap, and each row starts from the set the
// row before it ended on, so colours and numbers run on smoothly. The mirror flags differ at
// minutes 1260 and 360, where the light's position swings to the opposite side while its colours
// stay continuous.
const std::array<TDaylightPhase, 6> DaylightPhases = {{
    {420, 779, SunMD, SunDD, false, false},
    {780, 1199, SunDD, SunED, false, false},
    {1200, 1259, SunED, SunEN, false, false},
    {1260, 1439, SunEN, SunNN, true, false},
    {0, 359, SunNN, SunMN, false, true},
    {360, 419, SunMN, SunMD, false, false},
}};

namespace {

constexpr float SunDistance = 2000000.0f;

// The remembered phase; -1 after the options are read.
int32_t CurrentPhase = -1;

// The order must match the key-time values 0 to 5 of TMapLightKey, since the loader uses one index
// for both.
const char* const MapLightKeys[] = {"SunMD", "SunDD", "SunED", "SunEN", "SunNN", "SunMN"};

TVec3 ScaledTo(const TVec3& v, float length)
{
    TVec3 unit;
    Vec3Normalize(v, unit);
    TVec3 out;
    Vec3Scale(unit, length, out);
    return out;
}

// Mirroring negates x and z, a half turn about the vertical axis that keeps the sun's height.
TVec3 SunOf(const TMapLightSet& set, bool mirror)
{
    TVec3 sun = set.SunPosition;
    if (mirror) {
        sun.x = -sun.x;
        sun.z = -sun.z;
    }
    return sun;
}

float Blend(float a, float b, float t)
{
    return (1 - t) * a + t * b;
}

void BlendNumbers(const TLightSetNumbers& a, const TLightSetNumbers& b, float t, TLightSetNumbers& out)
{
    out.SunPower = Blend(a.SunPower, b.SunPower, t);
    for (int i = 1; i <= 4; i++)
        out.Specular[i] = Blend(a.Specular[i], b.Specular[i], t);
    out.ShadowSoftness = Blend(a.ShadowSoftness, b.ShadowSoftness, t);
    out.TintStrength = Blend(a.TintStrength, b.TintStrength, t);
    out.FogTintStrength = Blend(a.FogTintStrength, b.FogTintStrength, t);
    for (int i = 1; i <= 3; i++)
        out.Fog[i] = Blend(a.Fog[i], b.Fog[i], t);
    for (int i = 0; i < 6; i++) {
        out.TerrainFactors[i] = Blend(a.TerrainFactors[i], b.TerrainFactors[i], t);
        out.PlantFactors[i] = Blend(a.PlantFactors[i], b.PlantFactors[i], t);
        out.ModelFactors[i] = Blend(a.ModelFactors[i], b.ModelFactors[i], t);
        out.ArmyFactors[i] = Blend(a.ArmyFactors[i], b.ArmyFactors[i], t);
    }
}

} // namespace

// The quarter turn taken off the azimuth makes 0 degrees point along negative z and 90 along
// positive x. Elevation 30 with azimuth 90 gives about (1732051, 1000000, 0).
TVec3 SunPositionOf(float elevationDegrees, float azimuthDegrees)
{
    const float e = elevationDegrees * static_cast<float>(M_PI) / 180.0f;
    const float a = azimuthDegrees * static_cast<float>(M_PI) / 180.0f;
    const float half = static_cast<float>(M_PI) / 2;
    const TVec3 direction{std::cos(e) * std::cos(a - half) * SunDistance, std::sin(e) * SunDistance,
                          std::cos(e) * std::sin(a - half) * SunDistance};
    return ScaledTo(direction, SunDistance);
}

// Reads from the section the caller has selected. List items count from 1 and are mostly stored in
// hundredths, so item 16 at its default of 40 becomes a Fog[3] of 0.4; SunPower is in tenths,
// while the angles, Fog[1] and Fog[2] are taken whole.
void ReadMapLightSet(TIniFile& ini, const std::string& key, TMapLightSet& set)
{
    int32_t item[MapLightItemCount + 1];
    for (int32_t n = 1; n <= MapLightItemCount; n++)
        item[n] = ini.ReadInteger(key, n, MapLightItemDefaults[n - 1]);
    // The mask keeps the low 24 bits, so anything above the three colour bytes in an item is
    // dropped.
    auto color = [&](int n) { return ColorFromRGB(static_cast<uint32_t>(item[n]) & 0xFFFFFFu); };
    set = TMapLightSet{};
    set.LightColor = color(1);
    set.SunPower = item[2] / 10.0f;
    set.SunPosition = SunPositionOf(static_cast<float>(item[3]), static_cast<float>(item[4]));
    set.Specular[1] = item[5] / 100.0f;
    set.ShadowColor = color(6);
    set.TintColor = color(7);
    set.TintStrength = item[8] / 100.0f;
    set.ShadowSoftness = item[9] / 100.0f;
    for (int i = 2; i <= 4; i++)
        set.Specular[i] = item[8 + i] / 100.0f;
    set.FogColor = color(13);
    set.FogTintColor = color(14);
    set.FogTintStrength = item[15] / 100.0f;
    set.Fog[3] = item[16] / 100.0f;
    set.Fog[2] = static_cast<float>(item[17]);
    for (int i = 0; i < 6; i++) {
        set.TerrainFactors[i] = item[18 + i] / 100.0f;
        set.PlantFactors[i] = item[24 + i] / 100.0f;
        set.ModelFactors[i] = item[30 + i] / 100.0f;
        set.ArmyFactors[i] = item[37 + i] / 100.0f;
    }
    // Item 36 sits between the model factors (30 to 35) and the army factors (37 to 42), which is
    // why the army items start at 37.
    set.Fog[1] = static_cast<float>(item[36]);
}

void LoadMapEditOptions()
{
    TIniFile ini;
    ini.Load(GameFolder + "Options_MapEdit.ini");
    ini.SelectSection("Option");
    struct {
        const char* Key;
        float* Scale;
    } const scales[] = {{"DefBuildingScale", &DefBuildingScale},
                        {"DefObjectScale", &DefObjectScale},
                        {"DefTreeScale", &DefTreeScale},
                        {"DefArmyScale", &DefArmyScale}};
    for (const auto& scale : scales) {
        *scale.Scale = ini.ReadFloat(scale.Key, -1, 0);
        // Models at scale 0 are placed but never seen: say so once.
        if (*scale.Scale == 0)
            std::fprintf(stderr, "LoadMapEditOptions: %s is 0; those map models will be invisible\n", scale.Key);
    }
    ini.SelectSection("MapLight");
    for (int32_t k = 0; k < 6; k++)
        ReadMapLightSet(ini, MapLightKeys[k], MapLightSets[k]);
    ReadMapLightSet(ini, "MiniMap", MapLightSets[MiniMapLightSet]);
    // Makes the next UpdateDaylight look its phase up afresh; the newly read sets don't reach
    // LightSet until then.
    CurrentPhase = -1;
}

// Both ends of a phase count, so t reaches exactly 1 on its last minute: 779 gives 1 and 780 gives
// 0 of the next phase, both meaning SunDD. A minute outside the day falls back to phase 0 with t
// 0.
int32_t DaylightPhaseOf(int32_t minute, float& t)
{
    for (int32_t p = 0; p < static_cast<int32_t>(DaylightPhases.size()); p++) {
        const TDaylightPhase& phase = DaylightPhases[p];
        if (minute < phase.First || minute > phase.Last)
            continue;
        t = static_cast<float>(minute - phase.First) / static_cast<float>(phase.Last - phase.First);
        return p;
    }
    t = 0;
    return 0;
}

namespace {

// The minute of the day a clock names (a clock before the epoch too).
int32_t MinuteOfDay(int64_t clock)
{
    // The remainder keeps the sign of the clock, so a clock of -600000 gives -60, which the
    // correction turns into minute 1380.
    int64_t minute = (clock / 10000) % 1440;
    if (minute < 0)
        minute += 1440;
    return static_cast<int32_t>(minute);
}

} // namespace

int64_t DaylightStepClock(int64_t clock)
{
    const int32_t m = MinuteOfDay(clock);
    float t = 0;
    const TDaylightPhase& phase = DaylightPhases[static_cast<size_t>(DaylightPhaseOf(m, t))];
    // Phases of 360 minutes get steps of 6 and those of 60 get steps of 1. The lower bound keeps
    // the division below from dividing by zero if a phase shorter than 60 minutes is added.
    const int32_t step = std::max(1, (phase.Last - phase.First + 1) / 60);
    // The inner division drops the remainder: for clock 4375000, m is 437 in the phase from 420,
    // 17 / 6 * 6 is 12, so held is 432 and the result is 4320000.
    const int32_t held = phase.First + (m - phase.First) / step * step;
    // Whole minutes back from the start of the clock's own minute, within
    // its day.
    return clock / 10000 * 10000 - int64_t{m - held} * 10000;
}

void UpdateDaylight(int64_t clock)
{
    const int32_t m = MinuteOfDay(clock);
    float t = 0;
    const int32_t found = DaylightPhaseOf(m, t);
    // As the phases don't overlap, a remembered phase that still contains m is the one just found,
    // so t always belongs to it.
    if (CurrentPhase < 0 || m < DaylightPhases[CurrentPhase].First || m > DaylightPhases[CurrentPhase].Last)
        CurrentPhase = found;
    const TDaylightPhase& phase = DaylightPhases[CurrentPhase];
    InterpolateDaylight(phase.From, phase.To, phase.MirrorFrom, phase.MirrorTo, t);
}

// Works from LightSet alone, so the blended colours and fog numbers must be stored there before
// the call. The fog colour is tinted, drawn back towards its untinted self by Fog[3], then given
// the fog tint.
uint32_t MapClearColor()
{
    T3D_Color c = ScaleColorByMidLevel(ColorFromRGB(LightSet.FogColor),
                                       NormalizeColor(ColorFromRGB(LightSet.TintColor)), LightSet.TintStrength);
    c = LerpColor(c, ColorFromRGB(LightSet.FogColor), LightSet.Fog[3]);
    c = ScaleColorByMidLevel(c, NormalizeColor(ColorFromRGB(LightSet.FogTintColor)), LightSet.FogTintStrength);
    std::swap(c.r, c.b);
    return ColorToRGB(c);
}

// An index out of range returns before anything is written, leaving the previous light in place.
void InterpolateDaylight(int32_t from, int32_t to, bool mirrorFrom, bool mirrorTo, float t)
{
    if (from < 0 || from >= MapLightSetCount || to < 0 || to >= MapLightSetCount)
        return;
    const TMapLightSet& a = MapLightSets[from];
    const TMapLightSet& b = MapLightSets[to];

    // Positions are blended along a straight line, which passes nearer the origin than either end,
    // so the result is scaled back out to SunDistance.
    const TVec3 sunA = SunOf(a, mirrorFrom), sunB = SunOf(b, mirrorTo);
    const TVec3 sun{Blend(sunA.x, sunB.x, t), Blend(sunA.y, sunB.y, t), Blend(sunA.z, sunB.z, t)};
    // Opposite suns blend to (nearly) nothing half-way: keep the last sun
    // rather than normalise a zero vector.
    if (Vec3Length(sun) >= 1.0f)
        MapCamera.LightPosition = ScaledTo(sun, SunDistance);

    LightSet.LightColor = ColorToRGB(LerpColor(a.LightColor, b.LightColor, t));
    LightSet.ShadowColor = ColorToRGB(LerpColor(a.ShadowColor, b.ShadowColor, t));
    LightSet.TintColor = ColorToRGB(LerpColor(a.TintColor, b.TintColor, t));
    LightSet.FogColor = ColorToRGB(LerpColor(a.FogColor, b.FogColor, t));
    LightSet.FogTintColor = ColorToRGB(LerpColor(a.FogTintColor, b.FogTintColor, t));
    BlendNumbers(a, b, t, LightSet);

    if (T3D_RenderPass* main = MapPass("MAIN")) {
        // With EarlyZ on, this pass clears only the colour target and leaves the depth buffer's
        // contents as they are.
        const uint32_t flags = RenderSettings.EarlyZ != 0 ? D3DCLEAR_TARGET : D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
        main->SetClear(flags, MapClearColor(), 1.0f);
    }
    LightSet.Changed = 1;
}
