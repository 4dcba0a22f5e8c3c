// QX9_Particles: loading, spawning, moving and drawing particle effects.
#include "render/QX9_Particles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "engine/QX9_Math.h"
#include "engine/QX9_System_Script.h"
#include "platform/os/OS.h"
#include "render/QX9_Render_Sprites.h"
#include "render/QX9_Render_StateKey.h"
#include "render/resources/QX9_Render_Textures.h"

namespace {

// The render that effects get their sprites from, set by SetParticleRender and not owned here. It
// may be null: loading then still reads the keys but makes no sprites or pools, and updating draws
// nothing.
T3D_Render* ParticleRender = nullptr;
// State of the one random sequence that all effects share. Each draw moves it on, so the result of
// a draw depends on how many were made before it.
uint32_t ParticleSeed = 1;

constexpr float Pi = 3.14159265358979f;

// Degrees of the file to radians; negative, so that with sine for x and
// cosine for y a direction of 0 goes down the screen and 90 to the left.
float Rad(float degrees)
{
    return degrees * -0.017453292f;
}

// Scatter and the curves can carry a channel outside a byte. The colour is packed by shifting, so
// a value of 300 or -5 left as it is would spill into the neighbouring channels.
int32_t Clamp255(int32_t value)
{
    return std::clamp(value, 0, 255);
}

// Middle times divide the interpolations: kept strictly inside the life.
int32_t MiddleTime(uint8_t use, int32_t time)
{
    // Without a middle key the time is 50 and the callers use the mean of start and end as the
    // middle value, which makes the two halves one straight line: from 0 to 200 it passes 100 at
    // half life. With a key, 1 to 99 keeps both divisors of the curves, m and 100 - m, above zero.
    return use != 0 ? std::clamp(time, 1, 99) : 50;
}

using TIntKey = int32_t TParticleSystem::*;
using TBoolKey = uint8_t TParticleSystem::*;

// Ties a key name to the field it fills. Exactly one of the two member pointers is set in a row,
// and ReadSystem tells numbers from switches by that, so a new row has to leave the other one
// null.
struct TKey {
    const char* Name;
    TIntKey Int;
    TBoolKey Bool;
};

// Every key of a system section, in the file's order.
const TKey Keys[] = {
    {"MinTime", &TParticleSystem::MinTime, nullptr},
    {"MaxTime", &TParticleSystem::MaxTime, nullptr},
    {"TimeSys", &TParticleSystem::TimeSys, nullptr},
    {"TimeSpeed", &TParticleSystem::TimeSpeed, nullptr},
    {"TimeDelay", &TParticleSystem::TimeDelay, nullptr},
    {"TimeInfinity", nullptr, &TParticleSystem::TimeInfinity},
    {"Visible", nullptr, &TParticleSystem::Visible},
    {"Animation", &TParticleSystem::Animation, nullptr},
    {"SpriteScatter", nullptr, &TParticleSystem::SpriteScatter},
    {"UseAlpha", nullptr, &TParticleSystem::UseAlpha},
    {"SpriteOrientation", &TParticleSystem::SpriteOrientation, nullptr},
    {"SpriteSizeX", &TParticleSystem::SpriteSizeX, nullptr},
    {"SpriteSizeY", &TParticleSystem::SpriteSizeY, nullptr},
    {"FrameCount", &TParticleSystem::FrameCount, nullptr},
    {"AnimationCount", &TParticleSystem::AnimationCount, nullptr},
    {"StartSizeX", &TParticleSystem::StartSizeX, nullptr},
    {"StartSizeY", &TParticleSystem::StartSizeY, nullptr},
    {"StartDirection", &TParticleSystem::StartDirection, nullptr},
    {"StartAngle", &TParticleSystem::StartAngle, nullptr},
    {"StartCenterX", &TParticleSystem::StartCenterX, nullptr},
    {"StartCenterY", &TParticleSystem::StartCenterY, nullptr},
    {"StartRectangle", nullptr, &TParticleSystem::StartRectangle},
    {"StartBorder", nullptr, &TParticleSystem::StartBorder},
    {"StartScatter", &TParticleSystem::StartScatter, nullptr},
    {"SpeedMin", &TParticleSystem::SpeedMin, nullptr},
    {"SpeedMax", &TParticleSystem::SpeedMax, nullptr},
    {"SpeedDirection", &TParticleSystem::SpeedDirection, nullptr},
    {"SpeedAngle", &TParticleSystem::SpeedAngle, nullptr},
    {"SpeedScatter", &TParticleSystem::SpeedScatter, nullptr},
    {"SpeedAngleScatter", &TParticleSystem::SpeedAngleScatter, nullptr},
    {"AccelerationMin", &TParticleSystem::AccelerationMin, nullptr},
    {"AccelerationMax", &TParticleSystem::AccelerationMax, nullptr},
    {"AccelerationScatter", &TParticleSystem::AccelerationScatter, nullptr},
    {"GravitationMin", &TParticleSystem::GravitationMin, nullptr},
    {"GravitationMax", &TParticleSystem::GravitationMax, nullptr},
    {"WindDirection", &TParticleSystem::WindDirection, nullptr},
    {"WindSpeed", &TParticleSystem::WindSpeed, nullptr},
    {"AngleSpeed", &TParticleSystem::AngleSpeed, nullptr},
    {"AngleScatter", &TParticleSystem::AngleScatter, nullptr},
    {"AngleCenter", nullptr, &TParticleSystem::AngleCenter},
    {"WaveAmplitude", &TParticleSystem::WaveAmplitude, nullptr},
    {"WaveLength", &TParticleSystem::WaveLength, nullptr},
    {"WaveScatter", &TParticleSystem::WaveScatter, nullptr},
    {"WaveRandomPhase", nullptr, &TParticleSystem::WaveRandomPhase},
    {"WaveTransverse", nullptr, &TParticleSystem::WaveTransverse},
    {"WaveLongitudinal", nullptr, &TParticleSystem::WaveLongitudinal},
    {"WaveInvert", nullptr, &TParticleSystem::WaveInvert},
    {"WaveCalcType", &TParticleSystem::WaveCalcType, nullptr},
    {"SizeStart", &TParticleSystem::SizeStart, nullptr},
    {"SizeMiddle", &TParticleSystem::SizeMiddle, nullptr},
    {"SizeEnd", &TParticleSystem::SizeEnd, nullptr},
    {"SizeScatter", &TParticleSystem::SizeScatter, nullptr},
    {"UseSizeMid", nullptr, &TParticleSystem::UseSizeMid},
    {"SizeMiddleTime", &TParticleSystem::SizeMiddleTime, nullptr},
    {"RotateStart", &TParticleSystem::RotateStart, nullptr},
    {"RotateMiddle", &TParticleSystem::RotateMiddle, nullptr},
    {"RotateEnd", &TParticleSystem::RotateEnd, nullptr},
    {"RotateScatter", &TParticleSystem::RotateScatter, nullptr},
    {"UseRotateMid", nullptr, &TParticleSystem::UseRotateMid},
    {"RotateMiddleTime", &TParticleSystem::RotateMiddleTime, nullptr},
    {"AlphaScatter", &TParticleSystem::AlphaScatter, nullptr},
    {"UseAlphaMid", nullptr, &TParticleSystem::UseAlphaMid},
    {"AlphaMiddleTime", &TParticleSystem::AlphaMiddleTime, nullptr},
    {"ColorScatter", &TParticleSystem::ColorScatter, nullptr},
    {"UseColorMid", nullptr, &TParticleSystem::UseColorMid},
    {"ColorMiddleTime", &TParticleSystem::ColorMiddleTime, nullptr},
};

// Every number of a file is kept within a million either way: far beyond
// any sensible effect, and small enough that the sums and products of the
// spawning and the curves stay inside 32 bits.
constexpr int32_t KeyLimit = 1000000;

// The clamp is applied at reading, so that what is computed later from the fields can rely on the
// limit. Numbers of a system section should come through here and not straight from the script.
int32_t ReadNumber(const TScript& script, const std::string& key, int32_t item)
{
    return std::clamp(script.ReadInteger(key, item, 0), -KeyLimit, KeyLimit);
}

// A colour is one key with four items, counted from 1 in the order red, green, blue, alpha. The
// values are not cut to a byte here: the scatter is applied to them first, and MoveAndDraw clamps
// the result.
TParticleColour ReadColour(const TScript& script, const std::string& key)
{
    TParticleColour colour;
    colour.R = ReadNumber(script, key, 1);
    colour.G = ReadNumber(script, key, 2);
    colour.B = ReadNumber(script, key, 3);
    colour.A = ReadNumber(script, key, 4);
    return colour;
}

// Expects the system's section to be selected in the script already. After it returns, the counts
// and times listed below are not negative and each minimum is at or below its maximum, which Life
// and SpawnParticle count on.
void ReadSystem(const TScript& script, TParticleSystem& system)
{
    for (const TKey& key : Keys) {
        if (key.Int != nullptr)
            system.*key.Int = ReadNumber(script, key.Name, 1);
        else
            system.*key.Bool = script.ReadBool(key.Name, 1) ? 1 : 0;
    }
    system.ColorStart = ReadColour(script, "ColorStart");
    system.ColorMiddle = ReadColour(script, "ColorMiddle");
    system.ColorEnd = ReadColour(script, "ColorEnd");
    // Counts and times below 0 mean nothing.
    for (int32_t* value : {&system.MinTime, &system.MaxTime, &system.TimeSys, &system.TimeSpeed, &system.FrameCount})
        *value = std::max(*value, 0);
    // A pair written the wrong way round is swapped, so that maximum minus minimum is a valid
    // range for ParticleRandom: a MinTime of 900 with a MaxTime of 300 becomes 300 to 900.
    for (auto [low, high] : {std::pair{&system.MinTime, &system.MaxTime}, std::pair{&system.SpeedMin, &system.SpeedMax},
                             std::pair{&system.AccelerationMin, &system.AccelerationMax},
                             std::pair{&system.GravitationMin, &system.GravitationMax}})
        if (*high < *low)
            std::swap(*low, *high);
}

// Size, rotation, alpha or colour at age a (per cent) between start, middle
// at m and end.
float Curve(float a, int32_t m, float start, float middle, float end)
{
    // Two straight lines that meet at m. With m = 50, start 0, middle 1 and end 0.5, an age of 25
    // gives 0.5 and an age of 75 gives 1 - 0.5 * 25 / 50 = 0.75. The side is picked by the rounded
    // age, so an age just past m may still use the first line, carried on a little. m must lie in
    // 1 to 99, see MiddleTime.
    if (Rounded(a) > m)
        return middle + (end - middle) * (a - static_cast<float>(m)) / static_cast<float>(100 - m);
    return start + a * (middle - start) / static_cast<float>(m);
}

// The same two lines as Curve for whole numbers. Just the part added to the start or middle value
// is rounded, so the curve meets its given values exactly at ages 0, m and 100.
int32_t IntCurve(float a, int32_t m, int32_t start, int32_t middle, int32_t end)
{
    if (Rounded(a) > m)
        return middle +
               Rounded((a - static_cast<float>(m)) * static_cast<float>(end - middle) / static_cast<float>(100 - m));
    return start + Rounded(a * static_cast<float>(middle - start) / static_cast<float>(m));
}

// The maximum itself is not drawn unless both times are equal: 500 and 1500 give 500 to 1499. The
// result is 0 when both are 0, and callers must not spawn with it, because a Life of 0 marks a
// free slot.
int32_t Life(const TParticleSystem& system)
{
    return system.MinTime + ParticleRandom(system.MaxTime - system.MinTime);
}

// A particle still lives at the very end of its life, so its age can reach 100 per cent: born at
// 1000 with a life of 500, it is drawn at 1500 and dead at 1501. Free slots, whose Life is 0,
// count as dead too. The sum is made in 64 bits because birth plus life may pass the 32-bit range.
bool Dead(const TParticle& particle, int32_t now)
{
    return particle.Life <= 0 || static_cast<int64_t>(particle.Birth) + particle.Life < now;
}

// Moves a live particle to now and writes its quad.
void MoveAndDraw(const TParticleSystem& system, TParticle& p, T3D_SpriteVertex* quad, int32_t now, float scale)
{
    // Times are in milliseconds, a is the age in per cent and t the age in seconds: born at 1000
    // with a life of 2000, at 1500 a is 25 and t is 0.5. The caller has to sort out dead particles
    // first, since a Life of 0 would divide by zero.
    const float elapsed = static_cast<float>(now - p.Birth);
    const float a = elapsed * 100 / static_cast<float>(p.Life);
    const float t = elapsed / 1000;
    // Scatter can push the size below zero, which would turn the quad inside out instead of hiding
    // it.
    const float size = std::max(Curve(a, p.SizeMiddleTime, p.SizeStart, p.SizeMiddle, p.SizeEnd), 0.0f);
    // The place is worked out afresh from the birth values and not added up from step to step, so
    // the path before any wave does not depend on how often updates come.
    const float phi = p.AngularSpeed * t + p.Direction;
    // Distance covered under steady acceleration. With AngleCenter set it is measured from the
    // emitter, so the starting distance is added and the particle circles the emitter as phi
    // turns; otherwise it is measured from the particle's own starting point.
    float s = p.Acceleration * t * t / 2 + p.Speed * t;
    if (system.AngleCenter != 0)
        s += p.StartDistance;
    const float w = p.WindSpeed * t;
    // Adding the angle at which the particle started, seen from the emitter, makes a particle with
    // a Direction of 0 leave from its starting point straight outwards.
    const float heading = system.AngleCenter != 0 ? phi + p.StartAngle : phi;
    const float baseX = system.AngleCenter != 0 ? p.EmitterX : p.StartX;
    const float baseY = system.AngleCenter != 0 ? p.EmitterY : p.StartY;
    float x = baseX + std::sin(heading) * s + std::sin(p.WindDirection) * w;
    float y = baseY + p.Gravitation * t * t / 2 + std::cos(heading) * s + std::cos(p.WindDirection) * w;

    // Besides switching the wave off, this keeps WaveLength from being a zero divisor below.
    if (p.WaveLength > 0 && p.WaveAmplitude > 0) {
        float d, length;
        if (p.WaveCalcType == 0) {
            // The line of travel is taken from the place at the last update, before any wave was
            // added. WavePrevX and WavePrevY are kept apart from PrevX and PrevY for this: those
            // include the wave, and using them would feed the wave back into its own direction.
            d = ArcTan2XY(p.WavePrevX - x, p.WavePrevY - y);
            p.WavePrevX = x;
            p.WavePrevY = y;
            length = s + w;
        } else if (p.WaveCalcType == 2) {
            d = p.WindDirection;
            length = w;
        } else {
            d = phi;
            length = s;
        }
        // One full swing for each WaveLength travelled: after a quarter of it the angle has grown
        // by Pi / 2. The phase lets particles of one system swing out of step.
        const float q = length * 2 * Pi / p.WaveLength + p.WavePhase;
        const float across = d + Pi / 2;
        const float amplitude = p.WaveAmplitude;
        // Both kinds together make a circle around the path: cosine along the travel, sine across
        // it, and WaveInvert reverses the sense of turning. With the transverse kind off, the last
        // branch swings along the travel, whether or not WaveLongitudinal is set.
        if (p.WaveTransverse != 0 && p.WaveLongitudinal != 0) {
            const float sign = p.WaveInvert != 0 ? -1.0f : 1.0f;
            x += amplitude * (std::sin(d) * std::cos(q) + sign * std::sin(across) * std::sin(q));
            y += amplitude * (std::cos(d) * std::cos(q) + sign * std::cos(across) * std::sin(q));
        } else if (p.WaveTransverse != 0) {
            x += std::sin(across) * amplitude * std::sin(q);
            y += std::cos(across) * amplitude * std::sin(q);
        } else {
            x += std::sin(d) * amplitude * std::sin(q);
            y += std::cos(d) * amplitude * std::sin(q);
        }
    }

    float angle;
    switch (system.SpriteOrientation) {
    case 1:
        // Points from the new place back to the last drawn one. Under the rotation used for the
        // corners, the lower edge of the picture faces that way, so its upper edge leads. In case
        // 3 the lower edge faces the emitter instead.
        angle = ArcTan2XY(p.PrevX - x, p.PrevY - y);
        break;
    case 3:
        angle = ArcTan2XY(p.EmitterX - x, p.EmitterY - y);
        break;
    default: {
        // The rotation speed runs linearly start - middle - end: its integral.
        const int32_t r = p.RotateMiddleTime;
        // The moment of the middle key in seconds: milliseconds times per cent, hence 100000. A
        // life of 2000 with r = 50 gives 1 second. Past it, the angle is the whole first half
        // (mean speed times middleAt) plus the part of the second half done so far.
        const float middleAt = static_cast<float>(p.Life) * static_cast<float>(r) / 100000;
        if (Rounded(a) > r)
            angle = (p.RotateStart + p.RotateMiddle) * middleAt / 2 + p.InitialAngle +
                    (t - middleAt) * ((p.RotateEnd - p.RotateMiddle) * (a - static_cast<float>(r)) /
                                          static_cast<float>(100 - r) / 2 +
                                      p.RotateMiddle);
        else
            angle =
                t * (p.RotateStart + a * (p.RotateMiddle - p.RotateStart) / static_cast<float>(r) / 2) + p.InitialAngle;
        break;
    }
    }
    // Stored after the angle is taken, with the wave included: the next update measures its
    // direction from here.
    p.PrevX = x;
    p.PrevY = y;

    // Alpha has a middle time of its own, while red, green and blue share one, so a particle can
    // fade on a different schedule from its change of colour.
    const int32_t alpha = Clamp255(IntCurve(a, p.AlphaMiddleTime, p.ColorStart.A, p.ColorMiddle.A, p.ColorEnd.A));
    const int32_t m = p.ColorMiddleTime;
    const int32_t red = Clamp255(IntCurve(a, m, p.ColorStart.R, p.ColorMiddle.R, p.ColorEnd.R));
    const int32_t green = Clamp255(IntCurve(a, m, p.ColorStart.G, p.ColorMiddle.G, p.ColorEnd.G));
    const int32_t blue = Clamp255(IntCurve(a, m, p.ColorStart.B, p.ColorMiddle.B, p.ColorEnd.B));
    const uint32_t colour = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
                            static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);

    // These are half extents, as SpawnParticle has already halved the size: a size of 100 in the
    // file arrives as 0.5, and a texture 64 wide then reaches 32 to each side.
    const float hw = static_cast<float>(system.TextureWidth) * size;
    const float hh = static_cast<float>(system.TextureHeight) * size;
    const float c = std::cos(angle), n = std::sin(angle);
    // The corners run from the upper left to the upper right, lower right and lower left before
    // rotation. They must keep the order in which LoadParticleEffect laid out U and V, or the
    // picture comes out mirrored or twisted.
    const float corners[4][2] = {{x - c * hw - n * hh, y + n * hw - c * hh},
                                 {x + c * hw - n * hh, y - c * hh - n * hw},
                                 {x + c * hw + n * hh, y + c * hh - n * hw},
                                 {x - c * hw + n * hh, y + c * hh + n * hw}};
    // The scale touches nothing but the vertices. The particle's own places stay unscaled, so the
    // scale may differ from one update to the next without bending the paths.
    for (int32_t i = 0; i < 4; i++) {
        quad[i].X = corners[i][0] * scale;
        quad[i].Y = corners[i][1] * scale;
        quad[i].Color = colour;
    }
}

// The slots of one update's emissions: the first free slot, else the one
// with the least life left (the first such). Nothing frees a slot while an
// update emits, so the free slots are found by one walk; once the pool is
// full, a heap of (life left, slot) gives each emission its slot without a
// walk over the whole pool.
class TSlotPicker {
public:
    TSlotPicker(TParticleSystem& system, int32_t now) : System(system), Now(now) {}

    // The pool must not be empty, or the heap would have nothing to pop. Put the new particle into
    // the returned slot and then call Taken before the next Take: the walk passes a slot only once
    // its Life is no longer 0, and a popped slot returns to the heap only through Taken.
    size_t Take()
    {
        std::vector<TParticle>& pool = System.Pool;
        auto& heap = System.SlotHeap;
        while (Free < pool.size() && pool[Free].Life != 0)
            Free++;
        if (Free < pool.size())
            return Free;
        if (!Built) {
            // The heap's memory belongs to the system and is reserved at loading, so refilling it
            // for an update needs no new allocation.
            heap.clear();
            for (size_t i = 0; i < pool.size(); i++)
                heap.push_back({Left(pool[i]), static_cast<uint32_t>(i)});
            std::make_heap(heap.begin(), heap.end(), std::greater<>());
            Built = true;
        }
        // The smallest pair comes out first, and equal times go by slot number: with 40, 15 and 15
        // left in slots 0 to 2, slot 1 is taken.
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        const size_t slot = heap.back().second;
        heap.pop_back();
        return slot;
    }

    // After the slot's new particle is in place.
    void Taken(size_t slot)
    {
        // While free slots last there is no heap to keep up to date. When it is built later, it
        // reads the new particles straight from the pool.
        if (!Built)
            return;
        auto& heap = System.SlotHeap;
        heap.push_back({Left(System.Pool[slot]), static_cast<uint32_t>(slot)});
        std::push_heap(heap.begin(), heap.end(), std::greater<>());
    }

private:
    TParticleSystem& System;
    const int32_t Now;
    size_t Free = 0;
    bool Built = false;

    // Signed and 64 bits wide, so that birth plus life cannot overflow. Now is fixed for the
    // picker's lifetime, which keeps the entries in the heap comparable.
    int64_t Left(const TParticle& particle) const { return static_cast<int64_t>(particle.Birth) + particle.Life - Now; }
};

} // namespace

// Also puts the random sequence back to its beginning, so a seed of one's own has to be set after
// this call.
void SetParticleRender(T3D_Render* render)
{
    ParticleRender = render;
    ParticleSeed = 1;
}

void SetParticleSeed(uint32_t seed)
{
    ParticleSeed = seed;
}

// A draw from 0 to n - 1. The state wraps at 32 bits as part of the method, and 15 of its bits are
// used, so no result is above 32767 however large n is. From seed 1 the first raw draw is 41. An n
// of 0 gives 0 but still moves the sequence on, so setting a scatter to 0 does not shift the draws
// after it.
int32_t ParticleRandom(int32_t n)
{
    ParticleSeed = ParticleSeed * 214013u + 2531011u;
    const int32_t drawn = static_cast<int32_t>((ParticleSeed >> 16) & 32767u);
    return n == 0 ? 0 : drawn % n;
}

// The angle whose sine goes with x and whose cosine goes with y, matching the directions used for
// movement; note that this is x over y. The arc tangent covers only half a turn, so half a turn is
// added or taken off for negative y. A y of 0 is replaced by a tiny number: (1, 0) gives about Pi
// / 2 and (0, 0) gives 0.
float ArcTan2XY(float x, float y)
{
    const float dy = y == 0 ? 1e-10f : y;
    float angle = std::atan(x / dy);
    if (y < 0)
        angle += x > 0 ? Pi : -Pi;
    return angle;
}

void LoadParticleEffect(const std::string& fileName, const std::string& vertexShader, const std::string& pixelShader,
                        const std::string& passName, TParticleEffect& effect)
{
    // Starts from an empty effect. One that still holds sprites should go through
    // FreeParticleEffect first, as this assignment just drops their numbers.
    effect = TParticleEffect{};
    TScript script(fileName, true);
    int32_t count = script.SelectSection("Main") ? script.ReadInteger("SystemsCount", 1, 0) : 0;
    if (count > PARTICLE_SYSTEMS_CAP) {
        std::fprintf(stderr, "LoadParticleEffect(%s): %d systems, kept %d\n", OS_ShownPath(fileName).c_str(), count,
                     PARTICLE_SYSTEMS_CAP);
        count = PARTICLE_SYSTEMS_CAP;
    }
    count = std::max(count, 0);
    effect.SystemsCount = count;
    effect.Systems.resize(static_cast<size_t>(count));
    // Cuts off a dot and three letters, so the first system of "fire.abc" gets its picture from
    // "fire1.TGA". The picture numbers start at 1, like the section names.
    const std::string base = fileName.size() >= 4 ? fileName.substr(0, fileName.size() - 4) : std::string();
    for (int32_t n = 0; n < count; n++) {
        TParticleSystem& system = effect.Systems[static_cast<size_t>(n)];
        // A missing section leaves every key at its default.
        if (script.SelectSection("System" + std::to_string(n + 1)))
            ReadSystem(script, system);
        // With no render the pool stays empty as well, so such a system never spawns a particle.
        if (ParticleRender == nullptr)
            continue;
        system.Sprite = ParticleRender->Sprite_Add(0, 0);
        T3D_Sprite* sprite = ParticleRender->Sprite_Get(system.Sprite);
        sprite->SetShader(vertexShader, passName, 1);
        sprite->SetShader(pixelShader, passName, 0);
        sprite->SetRenderState(RSK_FILTER(0), 1);
        sprite->SetRenderState(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_BLEND));
        sprite->SetRenderState(RSK_SRCBLEND, 2);
        sprite->SetRenderState(RSK_DESTBLEND, system.UseAlpha != 0 ? 2 : 0);
        sprite->SetRenderState(RSK_CULL, 0x4);
        sprite->LoadTexture(base + std::to_string(n + 1) + ".TGA", 0);
        for (T3D_SpriteStageTexture& stage : sprite->StageTextures)
            if (stage.Stage == 0)
                stage.Clamp = 1;
        if (const T3D_Texture* texture = TextureAt(*ParticleRender, sprite->Texture)) {
            system.TextureWidth = texture->DeviceWidth;
            system.TextureHeight = texture->DeviceHeight;
        }
        // Emissions per second times the longest useful life: 200 per second with a MaxTime of
        // 1500 and a TimeSys of 1000 make 200 slots. The product can pass 32 bits, so it is formed
        // in 64 and cut to the cap before it is narrowed.
        int64_t pool = static_cast<int64_t>(system.TimeSpeed) * std::min(system.MaxTime, system.TimeSys) / 1000;
        if (pool > PARTICLE_POOL_CAP) {
            std::fprintf(stderr, "LoadParticleEffect(%s): a pool of %lld particles, kept %d\n", OS_ShownPath(fileName).c_str(),
                         static_cast<long long>(pool), PARTICLE_POOL_CAP);
            pool = PARTICLE_POOL_CAP;
        }
        system.PoolSize = static_cast<int32_t>(pool);
        system.Pool.assign(static_cast<size_t>(pool), TParticle{});
        system.SlotHeap.reserve(static_cast<size_t>(pool));
        // One quad per slot, made once: dead particles stay as empty quads.
        for (int64_t q = 1; q < pool; q++) {
            // The loop starts at 1 because the sprite is expected to bring the quad of slot 0
            // itself. UpdateParticleEffect finds the quad of slot i at vertex 4 * i, so the order
            // must not change. Indices are 16 bits wide and can reach 65536 vertices, which is
            // 16384 quads.
            const uint16_t first = static_cast<uint16_t>(sprite->Vertices.size());
            for (int32_t corner = 0; corner < 4; corner++) {
                T3D_SpriteVertex v;
                v.U = corner == 1 || corner == 2 ? 1.0f : 0.0f;
                v.V = corner >= 2 ? 1.0f : 0.0f;
                sprite->Vertices.push_back(v);
            }
            for (uint16_t offset : {0, 2, 1, 0, 3, 2})
                sprite->Indices.push_back(static_cast<uint16_t>(first + offset));
        }
        sprite->UpdateSize();
    }
}

// Rolls all the chance of a particle once, at birth; MoveAndDraw then follows fixed curves. The
// draws come from the shared sequence, so adding, removing or reordering one changes the draws
// after it and with them the look of a seeded effect. The birth may lie before the current update,
// and x and y are the emitter's place at that moment.
void SpawnParticle(const TParticleSystem& system, TParticle& p, int32_t birth, int32_t life, float x, float y)
{
    p = TParticle{};
    p.Frame = system.SpriteScatter != 0 ? ParticleRandom(system.FrameCount) : 0;
    p.InitialAngle = system.SpriteOrientation == 1   ? 1.0f
                     : system.SpriteOrientation == 2 ? Rad(static_cast<float>(ParticleRandom(360)))
                                                     : 0.0f;

    const int32_t ss = system.SizeScatter;
    // Per cent to half extents, with the scatter to either side: a value of 100 with a scatter of
    // 20 gives 80 to 119, which is 0.4 to 0.595.
    auto size = [&](int32_t value) { return static_cast<float>(ParticleRandom(2 * ss) + value - ss) / 200; };
    p.SizeStart = size(system.SizeStart);
    p.SizeEnd = size(system.SizeEnd);
    p.SizeMiddle = system.UseSizeMid != 0 ? size(system.SizeMiddle) : (p.SizeStart + p.SizeEnd) / 2;
    p.SizeMiddleTime = MiddleTime(system.UseSizeMid, system.SizeMiddleTime);

    p.Birth = birth;
    p.Life = life;
    p.EmitterX = x;
    p.EmitterY = y;

    if (system.StartRectangle != 0) {
        p.StartX =
            x + static_cast<float>(ParticleRandom(system.StartSizeX)) - static_cast<float>(system.StartSizeX) / 2;
        p.StartY =
            y + static_cast<float>(ParticleRandom(system.StartSizeY)) - static_cast<float>(system.StartSizeY) / 2;
    } else {
        // The part of the start size at which the particle sits, 0.5 being the rim since the size
        // is a full width. With StartBorder it lies around the rim: a StartScatter of 20 gives
        // 0.405 to 0.595. Otherwise it runs from 0 to 0.495 and fills the inside.
        float g;
        if (system.StartBorder != 0) {
            const int32_t scatter = ParticleRandom(system.StartScatter);
            g = static_cast<float>(scatter * (ParticleRandom(2) == 0 ? -1 : 1)) / 200 + 0.5f;
        } else {
            g = static_cast<float>(ParticleRandom(100)) / 200;
        }
        // A sector around StartDirection: 90 with a StartAngle of 30 gives 61 to 120 degrees.
        const float theta =
            Rad(static_cast<float>(system.StartDirection + system.StartAngle - ParticleRandom(2 * system.StartAngle)));
        p.StartX = x + std::sin(theta) * static_cast<float>(system.StartSizeX) * g;
        p.StartY = y + std::cos(theta) * static_cast<float>(system.StartSizeY) * g;
    }
    const float dx = p.StartX - x, dy = p.StartY - y;
    p.StartDistance = std::sqrt(dx * dx + dy * dy);
    p.StartAngle = ArcTan2XY(dx, dy);
    // Both earlier places begin at the starting point, so the first update has something to
    // measure a direction from.
    p.PrevX = p.WavePrevX = p.StartX;
    p.PrevY = p.WavePrevY = p.StartY;

    p.Speed = static_cast<float>(system.SpeedMin + ParticleRandom(system.SpeedMax - system.SpeedMin));
    p.Direction =
        Rad(static_cast<float>(ParticleRandom(2 * system.SpeedAngle) + system.SpeedDirection - system.SpeedAngle));
    p.Acceleration =
        static_cast<float>(system.AccelerationMin + ParticleRandom(system.AccelerationMax - system.AccelerationMin));
    p.Gravitation =
        static_cast<float>(system.GravitationMin + ParticleRandom(system.GravitationMax - system.GravitationMin));
    p.WindDirection = Rad(static_cast<float>(system.WindDirection));
    p.WindSpeed = static_cast<float>(system.WindSpeed);
    p.AngularSpeed =
        Rad(static_cast<float>(ParticleRandom(2 * system.AngleScatter) + system.AngleSpeed - system.AngleScatter));

    const int32_t ws = system.WaveScatter;
    // The scatter counts in tenths: 3 gives factors from 0.7 to 1.2. Amplitude and length draw
    // separately. If either ends at zero or below, MoveAndDraw leaves the wave out.
    p.WaveAmplitude =
        (static_cast<float>(ParticleRandom(2 * ws) - ws) / 10 + 1) * static_cast<float>(system.WaveAmplitude);
    p.WaveLength = (static_cast<float>(ParticleRandom(2 * ws) - ws) / 10 + 1) * static_cast<float>(system.WaveLength);
    p.WaveTransverse = system.WaveTransverse;
    p.WaveLongitudinal = system.WaveLongitudinal;
    p.WaveInvert = system.WaveInvert;
    p.WaveCalcType = system.WaveCalcType;
    p.WavePhase = system.WaveRandomPhase != 0 ? Rad(-static_cast<float>(ParticleRandom(360))) : 0.0f;

    const int32_t rs = system.RotateScatter;
    auto rotation = [&](int32_t value) { return Rad(static_cast<float>(ParticleRandom(2 * rs) + value - rs)); };
    p.RotateStart = rotation(system.RotateStart);
    p.RotateEnd = rotation(system.RotateEnd);
    p.RotateMiddle = system.UseRotateMid != 0 ? rotation(system.RotateMiddle) : (p.RotateStart + p.RotateEnd) / 2;
    p.RotateMiddleTime = MiddleTime(system.UseRotateMid, system.RotateMiddleTime);

    // One shift for start, middle and end, so the scatter makes the particle more or less solid as
    // a whole and keeps the shape of its fading.
    const int32_t c = ParticleRandom(2 * system.AlphaScatter) - system.AlphaScatter;
    p.ColorStart.A = c + system.ColorStart.A;
    p.ColorEnd.A = c + system.ColorEnd.A;
    p.ColorMiddle.A = system.UseAlphaMid != 0 ? c + system.ColorMiddle.A : (p.ColorStart.A + p.ColorEnd.A) / 2;
    p.AlphaMiddleTime = MiddleTime(system.UseAlphaMid, system.AlphaMiddleTime);

    // One brightness factor in per cent for all three channels and all keys, so the hue is kept: a
    // scatter of 20 gives 80 to 119, and a red of 200 at 119 becomes 238. The product is made in
    // 64 bits because both sides can be large; the cap at 255 comes before the curve, the lower
    // bound only when drawing.
    const int32_t f = ParticleRandom(2 * system.ColorScatter) + 100 - system.ColorScatter;
    auto channel = [f](int32_t value) {
        return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(value) * f / 100, 255));
    };
    const auto scaled = [&](const TParticleColour& from, TParticleColour& to) {
        to.R = channel(from.R);
        to.G = channel(from.G);
        to.B = channel(from.B);
    };
    scaled(system.ColorStart, p.ColorStart);
    scaled(system.ColorEnd, p.ColorEnd);
    if (system.UseColorMid != 0) {
        scaled(system.ColorMiddle, p.ColorMiddle);
    } else {
        p.ColorMiddle.R = (p.ColorStart.R + p.ColorEnd.R) / 2;
        p.ColorMiddle.G = (p.ColorStart.G + p.ColorEnd.G) / 2;
        p.ColorMiddle.B = (p.ColorStart.B + p.ColorEnd.B) / 2;
    }
    p.ColorMiddleTime = MiddleTime(system.UseColorMid, system.ColorMiddleTime);
}

// Empties the pools and sets the clocks to the given time, so the effect can be started again
// while it runs. It must be loaded before. Each system that has slots and draws a life above 0
// begins with one particle at once, and later ones come from UpdateParticleEffect.
void StartParticleEffect(TParticleEffect& effect, int32_t time, float x, float y)
{
    effect.X = x;
    effect.Y = y;
    effect.Running = 1;
    for (TParticleSystem& system : effect.Systems) {
        std::fill(system.Pool.begin(), system.Pool.end(), TParticle{});
        system.StartTime = system.LastUpdate = system.LastEmission = time;
        // A system without slots spawns nothing; nor does a life of nothing.
        const int32_t life = Life(system);
        if (!system.Pool.empty() && life > 0)
            SpawnParticle(system, system.Pool[0], time, life, x, y);
    }
}

// One step of the effect: clear the dead, emit what is due since the last emission, then move and
// draw. With follow the emitter goes to x, y and particles already out stay behind; without it the
// emitter stays put and the whole picture is shifted by the distance to x, y. Returns true while a
// system may still emit or a particle lives.
bool UpdateParticleEffect(TParticleEffect& effect, int32_t scene, int32_t now, float x, float y, float scale,
                          bool follow)
{
    const float offsetX = follow ? 0 : x - effect.X;
    const float offsetY = follow ? 0 : y - effect.Y;
    const float oldX = effect.X, oldY = effect.Y;
    const float newX = follow ? x : effect.X, newY = follow ? y : effect.Y;
    const bool moved = newX != oldX || newY != oldY;
    bool running = false;
    for (TParticleSystem& system : effect.Systems) {
        // Has to come before the emissions: TSlotPicker knows a free slot by a Life of 0, so a
        // particle that has merely run out would look occupied.
        for (TParticle& particle : system.Pool)
            if (particle.Life != 0 && Dead(particle, now))
                particle = TParticle{};

        if ((now - system.StartTime <= system.TimeSys || system.TimeInfinity != 0) && system.TimeSpeed > 0) {
            // Whole emissions due, with the rest carried over. At 30 per second, last emission at
            // 1000 and now at 1050, one is due, at 1033; the 17 ms left count towards the next
            // update.
            const int64_t n = static_cast<int64_t>(now - system.LastEmission) * system.TimeSpeed / 1000;
            int32_t last = system.LastEmission;
            // Only the latest emissions of a long gap or of a huge rate can
            // still be in the pool: each takes a slot from an older one. A
            // rate of millions per second in a damaged file would otherwise
            // keep this loop going for minutes.
            const int64_t kept = 2 * static_cast<int64_t>(system.Pool.size()) + 16;
            // With a pool of 10, at most 36 emissions are kept: if 100 are due, the loop begins
            // with number 65.
            const int64_t firstK = std::max<int64_t>(1, n - kept + 1);
            if (firstK > 1)
                last = static_cast<int32_t>((firstK - 1) * 1000 / system.TimeSpeed + system.LastEmission);
            TSlotPicker slots(system, now);
            for (int64_t k = firstK; k <= n; k++) {
                // Counted from the last emission and not from the previous step, so rounding does
                // not add up: at 30 per second after 1000 they fall at 1033, 1066 and 1100.
                // LastEmission must stay unchanged until the loop is over.
                const int32_t e = static_cast<int32_t>(k * 1000 / system.TimeSpeed + system.LastEmission);
                const int32_t life = Life(system);
                last = e;
                // Passes over particles that would be dead by now, so they take no slot from a
                // living one. Their emission still counts as done.
                if (system.Pool.empty() || life <= 0 || static_cast<int64_t>(e) + life < now)
                    continue;
                float ex = oldX, ey = oldY;
                // Places the emission on the line between the old and new emitter, by its time
                // within this step, so a fast emitter leaves an even trail and not clumps. The
                // second test avoids a division by zero when two updates share a time.
                if (moved && now != system.LastUpdate) {
                    const float part =
                        static_cast<float>(e - system.LastUpdate) / static_cast<float>(now - system.LastUpdate);
                    ex = oldX + (newX - oldX) * part;
                    ey = oldY + (newY - oldY) * part;
                }
                const size_t slot = slots.Take();
                SpawnParticle(system, system.Pool[slot], e, life, ex + static_cast<float>(system.StartCenterX),
                              ey + static_cast<float>(system.StartCenterY));
                slots.Taken(slot);
            }
            if (n > 0)
                system.LastEmission = last;
            running = true;
        }

        T3D_Sprite* sprite = ParticleRender != nullptr ? ParticleRender->Sprite_Get(system.Sprite) : nullptr;
        const size_t quads = sprite != nullptr ? sprite->Vertices.size() / 4 : 0;
        for (size_t i = 0; i < system.Pool.size(); i++) {
            TParticle& particle = system.Pool[i];
            // There may be fewer quads than slots, or no sprite at all. The particle is then
            // written to the scratch quad below, since MoveAndDraw must still keep its earlier
            // places up to date.
            T3D_SpriteVertex* quad = i < quads ? &sprite->Vertices[4 * i] : nullptr;
            if (Dead(particle, now)) {
                if (quad != nullptr)
                    for (int32_t corner = 0; corner < 4; corner++) {
                        // All four corners in one point cover no area, so the slot's quad stays in
                        // the buffer but shows nothing.
                        quad[corner].X = quad[corner].Y = 0;
                        quad[corner].Color = 0;
                    }
                continue;
            }
            running = true;
            T3D_SpriteVertex scratch[4];
            MoveAndDraw(system, particle, quad != nullptr ? quad : scratch, now, scale);
        }
        // A system without slots would show its bare texture quad.
        if (ParticleRender != nullptr && !system.Pool.empty())
            ParticleRender->Sprite_Draw(scene, system.Sprite, Rounded(offsetX), Rounded(offsetY), -1);
        // Set after the emissions, which place themselves between the previous update and this
        // one.
        system.LastUpdate = now;
    }
    effect.X = newX;
    effect.Y = newY;
    effect.Running = running ? 1 : 0;
    return running;
}

// Gives the sprites back to the render that is set now, so call it before SetParticleRender clears
// or changes that render. The effect ends up empty and can be loaded again.
void FreeParticleEffect(TParticleEffect& effect)
{
    effect.Running = 0;
    if (ParticleRender != nullptr)
        for (const TParticleSystem& system : effect.Systems)
            ParticleRender->Sprite_Free(system.Sprite);
    effect = TParticleEffect{};
}
