/*
 * Synthesises short sound effects in memory and returns them as named 16-bit mono WAV data.
 * MakeEffects builds a table that pairs a file name with a list of layers, partly written out by
 * hand and partly generated in loops over weapons, armours, soles and variants. Small builder
 * functions produce those layers, and Render then mixes each list into one buffer, shaping every
 * sample with Level, and scales the result to a fixed peak. The file name is an input to the sound
 * as well as a label: it seeds the noise and its prefix selects the loudness.
 */
#include "tools/soundgen/SoundEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/SoundFiles.h"

namespace SoundGen {

namespace {

// Samples per second of each effect. Layer times, filter coefficients and the WAV header all use
// it, so a change here keeps pitch and duration but alters the filtered noise.
constexpr int Rate = 22050;
constexpr double Pi = 3.14159265358979323846;

// A layer of a sound: a tone gliding from one pitch to another (with a few
// harmonics), or noise through a one-pole low-pass and an optional high-pass.
struct TLayer {
    // Selects which fields count: a tone ignores LowPass and HighPass, while noise ignores From,
    // To and Harmonics.
    bool Noise = false;
    double Start = 0;   // seconds
    double Length = 0.1; // seconds
    double Amplitude = 0.5;
    double Attack = 0.005; // seconds
    // At 8 the level falls to about 37% every 0.125 s.
    double Decay = 8;      // per second, exponential after the attack
    // Both must be above zero, because the glide is computed from their ratio.
    double From = 440, To = 440; // Hz (tones)
    // Entry k is the strength of k + 1 times the pitch, so {1, 0, 0.3} sounds the fundamental and
    // the third harmonic and leaves out the second.
    std::vector<double> Harmonics{1.0};
    double LowPass = 0;  // Hz (noise), 0 none
    double HighPass = 0; // Hz (noise), 0 none
    // When set, Attack and Decay have no effect.
    bool Swell = false;  // the level rises to the end instead of decaying
};

// A linear congruential generator on 32-bit unsigned arithmetic, whose wrap-around is well
// defined. The same name therefore gives the same sequence on every run, which a library random
// source would not promise as plainly.
class TNoise {
public:
    explicit TNoise(const std::string& name)
    {
        // The cast to uint8_t makes the seed independent of whether char is signed on the
        // platform.
        for (char c : name)
            State = State * 131u + static_cast<uint8_t>(c);
        State |= 1u;
    }
    double Next()
    {
        State = State * 1664525u + 1013904223u;
        // Drops the low 8 bits, which are the least random ones in a generator of this kind. The
        // remaining 24 bits, 0 to 16777215, map to -1 up to just below 1.
        return static_cast<double>(State >> 8) / 8388608.0 - 1.0;
    }

private:
    uint32_t State = 2166136261u;
};

// The envelope of a layer at t seconds after its own start, from 0 to 1. Outside the layer it is
// 0.
double Level(const TLayer& layer, double t)
{
    if (t < 0 || t > layer.Length)
        return 0;
    // The last 10 ms ramp down to zero. A 0.05 s layer has factor 1 until 0.04 s and 0.5 at 0.045
    // s.
    const double release = std::min(1.0, (layer.Length - t) / 0.01); // no click at the end
    if (layer.Swell)
        return std::pow(t / layer.Length, 2.0) * release;
    // Tests for a zero attack first, since the division would otherwise be by zero.
    const double attack = layer.Attack > 0 ? std::min(1.0, t / layer.Attack) : 1.0;
    // The decay clock starts only once the attack is over. With Decay 60 and the default attack of
    // 0.005 s, the level at 0.04 s is exp(-60 * 0.035), about 0.12.
    return attack * std::exp(-layer.Decay * std::max(0.0, t - layer.Attack)) * release;
}

// Mixes the layers by plain addition and normalises at the end. One noise generator serves all
// layers in turn, so inserting, lengthening or reordering a noise layer also changes the random
// values that later noise layers receive.
std::string Render(const std::string& name, const std::vector<TLayer>& layers)
{
    double total = 0;
    for (const TLayer& layer : layers)
        total = std::max(total, layer.Start + layer.Length);
    // The extra sample keeps the buffer from being empty even without layers. A single 0.05 s
    // layer gives 1102 + 1 samples.
    std::vector<double> out(static_cast<size_t>(total * Rate) + 1, 0.0);
    TNoise noise(name);
    for (const TLayer& layer : layers) {
        const size_t first = static_cast<size_t>(layer.Start * Rate);
        const size_t count = static_cast<size_t>(layer.Length * Rate);
        // Phase and filter memory start afresh for each layer, so none carries over from the one
        // before.
        double phase = 0, low = 0, lowOfHigh = 0;
        // The one-pole coefficient for a cutoff in Hz; 900 Hz gives about 0.23. Without a low-pass
        // it is 1, which passes the noise through unchanged.
        const double a = layer.LowPass > 0 ? 1 - std::exp(-2 * Pi * layer.LowPass / Rate) : 1.0;
        // Zero when there is no high-pass: lowOfHigh then stays 0 and the subtraction below
        // removes nothing.
        const double h = layer.HighPass > 0 ? 1 - std::exp(-2 * Pi * layer.HighPass / Rate) : 0.0;
        for (size_t i = 0; i < count && first + i < out.size(); i++) {
            const double t = static_cast<double>(i) / Rate;
            double sample = 0;
            if (layer.Noise) {
                low += a * (noise.Next() - low);
                // The high-pass is made by following the slow part of the already low-passed noise
                // and subtracting it, leaving the band between the two cutoffs.
                lowOfHigh += h * (low - lowOfHigh);
                sample = low - lowOfHigh;
            } else {
                // The glide is even in musical intervals, not in Hz: from 420 to 840 it passes
                // about 594 at the halfway point, not 630.
                const double f = layer.From * std::pow(layer.To / layer.From, t / layer.Length);
                // The phase is accumulated step by step. Computing it as frequency times time
                // would give the wrong pitch while the frequency is moving.
                phase += 2 * Pi * f / Rate;
                for (size_t k = 0; k < layer.Harmonics.size(); k++)
                    sample += layer.Harmonics[k] * std::sin(phase * static_cast<double>(k + 1));
            }
            out[first + i] += layer.Amplitude * Level(layer, t) * sample;
        }
    }
    // The whole mix is scaled by its loudest sample, so amplitudes in a recipe matter only
    // relative to each other within one file. A lone layer at 0.3 comes out as loud as one at 1.0.
    // The tiny starting value avoids a division by zero for silence.
    double peak = 1e-9;
    for (double v : out)
        peak = std::max(peak, std::fabs(v));
    // Interface sounds stay quieter than the battle's.
    const double target = name.rfind("UI", 0) == 0 ? 0.5 : 0.7;
    std::vector<int16_t> samples(out.size());
    for (size_t i = 0; i < out.size(); i++)
        samples[i] = static_cast<int16_t>(std::lrint(out[i] / peak * target * 32767));
    return SoundFiles::Wav16(samples, 1, Rate);
}

// Leaves Attack at the 5 ms default; a caller that wants a softer start changes the returned
// layer, as Voice does.
TLayer Tone(double start, double length, double from, double to, double amplitude, double decay,
            std::vector<double> harmonics = {1.0})
{
    TLayer layer;
    layer.Start = start;
    layer.Length = length;
    layer.From = from;
    layer.To = to;
    layer.Amplitude = amplitude;
    layer.Decay = decay;
    layer.Harmonics = std::move(harmonics);
    return layer;
}

// A cutoff of 0 turns that filter off. Tone and Noise take their amplitude and decay at different
// positions, so arguments can't be copied from one to the other.
TLayer Noise(double start, double length, double amplitude, double decay, double lowPass, double highPass = 0)
{
    TLayer layer;
    layer.Noise = true;
    layer.Start = start;
    layer.Length = length;
    layer.Amplitude = amplitude;
    layer.Decay = decay;
    layer.LowPass = lowPass;
    layer.HighPass = highPass;
    return layer;
}

// Takes a finished layer and flips its envelope to a rising one. Callers pass 0 as the decay
// because it is no longer read.
TLayer Swell(TLayer layer)
{
    layer.Swell = true;
    return layer;
}

// A struck metal: inharmonic partials that ring.
std::vector<TLayer> Metal(double start, double base, double length, double amplitude)
{
    // Higher partials are weaker and die sooner, and a 20 ms noise burst marks the strike. A base
    // of 620 rings at 620, 1711.2 and 3348 Hz.
    return {Tone(start, length, base, base, amplitude, 6), Tone(start, length, base * 2.76, base * 2.76, amplitude * 0.6, 9),
            Tone(start, length * 0.7, base * 5.4, base * 5.4, amplitude * 0.35, 14),
            Noise(start, 0.02, amplitude * 0.8, 60, 6000)};
}

// A coin: a bright bell of two partials.
std::vector<TLayer> Coin(double start, double base)
{
    return {Tone(start, 0.25, base, base, 0.5, 14), Tone(start, 0.2, base * 2.4, base * 2.4, 0.25, 20)};
}

// Lets a recipe combine builders that return whole lists, such as Coin and Metal, with single
// layers wrapped in braces.
std::vector<TLayer> Join(std::initializer_list<std::vector<TLayer>> parts)
{
    std::vector<TLayer> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A body falling: a muffled thump on soil, a harder knock with a ring on stone.
std::vector<TLayer> Fall(bool stone, double ring, bool wood)
{
    std::vector<TLayer> layers = {Tone(0, 0.25, stone ? 150 : 95, stone ? 90 : 60, 0.9, stone ? 16 : 12),
                                  Noise(0, stone ? 0.12 : 0.2, 0.7, stone ? 30 : 18, stone ? 3500 : 700)};
    // A ring of 0 leaves only the thump. Wood gets a brief knock that sinks by 3%, whatever the
    // ground; metal rings longer and louder on stone than on soil. Both begin 10 ms after the
    // impact.
    if (ring > 0) {
        const auto extra = wood ? std::vector<TLayer>{Tone(0.01, 0.12, ring, ring * 0.97, 0.3, 30, {1, 0.4})}
                                : Metal(0.01, ring, stone ? 0.45 : 0.25, stone ? 0.4 : 0.2);
        layers.insert(layers.end(), extra.begin(), extra.end());
    }
    return layers;
}

// A cry: a voiced glide with its harmonics and breath.
std::vector<TLayer> Voice(double from, double to, double length, bool rough)
{
    std::vector<TLayer> layers = {Tone(0, length, from, to, 0.8, 2.5, {1, 0.7, 0.5, 0.35, 0.2, 0.1}),
                                  Noise(0, length, rough ? 0.5 : 0.15, 3, rough ? 900 : 2500, 200)};
    // The indexes rely on the order above, tone first and breath second. The slower 40 ms attack
    // makes both swell in like a voice instead of striking.
    layers[0].Attack = 0.04;
    layers[1].Attack = 0.04;
    return layers;
}

struct TWeaponFall {
    const char* Kind;
    // These numbers go only into the file names, as in fall_sword_stone_420.wav; no layer is
    // shifted by them. Changing one still alters the noise, through the seed.
    int StoneDelay, SoilDelay;
    double Ring;
    bool Wood;
};

} // namespace

// Gathers all recipes first and renders them in one pass at the end, so the files come back in the
// order the recipes were added.
std::vector<TSoundFile> MakeEffects()
{
    // Each entry is a name with its layers. Names use backslashes, and the ones starting with "UI"
    // are rendered at the lower peak.
    std::vector<std::pair<std::string, std::vector<TLayer>>> recipes = {
        // The interface.
        {"UI\\btn_click.wav", {Tone(0, 0.05, 1800, 1500, 0.6, 60), Noise(0, 0.015, 0.4, 150, 5000, 800)}},
        {"UI\\btn_click_fail.wav",
         {Tone(0, 0.12, 220, 200, 0.6, 8, {1, 0.5, 0.3}), Tone(0.13, 0.16, 185, 165, 0.6, 8, {1, 0.5, 0.3})}},
        {"UI\\btn_point.wav", {Tone(0, 0.03, 2400, 2400, 0.3, 90)}},
        {"UI\\castle_lost.wav",
         {Tone(0, 0.35, 440, 440, 0.5, 3, {1, 0.4, 0.2}), Tone(0.3, 0.35, 349.2, 349.2, 0.5, 3, {1, 0.4, 0.2}),
          Tone(0.6, 0.7, 293.7, 290, 0.6, 2, {1, 0.4, 0.2}), Tone(0, 1.3, 146.8, 146.8, 0.25, 1.5)}},
        {"UI\\gold_earn.wav", Join({Coin(0, 1318.5), Coin(0.08, 1760), Coin(0.16, 2093)})},
        {"UI\\gold_pay.wav", Join({Coin(0, 1760), Coin(0.09, 1318.5)})},
        {"UI\\inv_bottle.wav",
         {Tone(0, 0.25, 2600, 2600, 0.4, 15), Tone(0, 0.2, 3900, 3900, 0.25, 22),
          Noise(0.05, 0.25, 0.25, 8, 900, 200)}},
        {"UI\\inv_buy.wav", Join({Coin(0, 1568), Coin(0.07, 2093), {Tone(0.12, 0.3, 1046.5, 1046.5, 0.3, 8)}})},
        {"UI\\inv_char_kick.wav", {Tone(0, 0.18, 110, 70, 0.9, 18), Noise(0, 0.08, 0.5, 40, 1200)}},
        {"UI\\inv_item_drag.wav", {Swell(Noise(0, 0.12, 0.5, 0, 3000, 600))}},
        {"UI\\inv_item_drop.wav", {Tone(0, 0.12, 160, 120, 0.8, 25), Noise(0, 0.03, 0.5, 80, 4000)}},
        {"UI\\inv_item_equip.wav", Metal(0, 620, 0.3, 0.5)},
        {"UI\\inv_item_remove.wav", {Noise(0, 0.14, 0.5, 20, 2500, 500)}},
        {"UI\\inv_sell.wav", Join({Coin(0, 2093), Coin(0.08, 1568), Coin(0.16, 1318.5)})},
        {"UI\\map_point_battle.wav",
         {Tone(0, 0.3, 80, 55, 1.0, 10), Noise(0, 0.1, 0.6, 30, 600), Tone(0.15, 0.6, 196, 196, 0.4, 2, {1, 0.6, 0.4, 0.2}),
          Tone(0.15, 0.6, 293.7, 293.7, 0.3, 2, {1, 0.6, 0.4})}},
        {"UI\\point.wav", {Tone(0, 0.06, 1200, 1250, 0.4, 40)}},
        {"UI\\window_m_appear.wav", {Tone(0, 0.16, 420, 840, 0.5, 10, {1, 0.3})}},
        {"UI\\window_m_disappear.wav", {Tone(0, 0.16, 840, 420, 0.5, 10, {1, 0.3})}},
        {"UI\\window_p_appear.wav", {Noise(0, 0.2, 0.5, 10, 2500, 400), Noise(0.06, 0.1, 0.3, 25, 5000, 1500)}},
        {"UI\\window_p_collapse.wav", {Noise(0, 0.12, 0.5, 25, 2000, 300)}},
        {"UI\\window_p_expand.wav", {Swell(Noise(0, 0.12, 0.5, 0, 2500, 400))}},

        // Battle hits of the [SFX] section.
        {"SFX\\hit_blade_flesh.wav", {Noise(0, 0.15, 0.8, 20, 2500, 300), Tone(0, 0.12, 130, 80, 0.6, 25)}},
        {"SFX\\hit_blade_armor.wav", Join({Metal(0, 880, 0.35, 0.6), {Noise(0, 0.08, 0.5, 40, 5000, 1000)}})},
        {"SFX\\hit_blunt.wav", {Tone(0, 0.2, 120, 60, 1.0, 18), Noise(0, 0.1, 0.6, 35, 1500)}},
        {"SFX\\hit_pierce.wav", {Noise(0, 0.06, 0.6, 40, 4000, 1200), Tone(0.02, 0.15, 150, 90, 0.7, 22)}},
        {"SFX\\hit_shield.wav", {Tone(0, 0.3, 190, 170, 0.9, 12, {1, 0.6, 0.3}), Noise(0, 0.06, 0.6, 50, 3000)}},
        {"SFX\\arrow_hit.wav", {Swell(Noise(0, 0.15, 0.3, 0, 3000, 1000)), Tone(0.15, 0.12, 220, 140, 0.8, 30),
                                Noise(0.15, 0.05, 0.5, 60, 2500)}},
        {"SFX\\hit_claws.wav", {Noise(0, 0.1, 0.7, 30, 3500, 800), Noise(0.07, 0.1, 0.6, 30, 3000, 700),
                                Tone(0, 0.25, 90, 70, 0.4, 10, {1, 0.5})}},
        {"SFX\\hit_ghost.wav", {Tone(0, 0.5, 330, 247, 0.5, 4, {1, 0, 0.3}), Noise(0, 0.5, 0.3, 4, 1200, 400)}},
        {"SFX\\magic_bolt.wav", {Tone(0, 0.4, 600, 1400, 0.5, 5, {1, 0.5, 0.25}), Tone(0, 0.4, 603, 1410, 0.4, 5),
                                 Noise(0.3, 0.15, 0.4, 20, 4000, 800)}},
        {"SFX\\menu_whoosh.wav", {Swell(Noise(0, 0.2, 0.4, 0, 2000, 300))}},

        // The spells' effects (VFX\m_<effect>.wav): a roaring whoosh of fire,
        // twice for the twin bolt; a rising chime for the healing spells.
        {"VFX\\m_fire_bolt.wav", {Swell(Noise(0, 0.35, 0.7, 0, 1800, 200)), Noise(0.3, 0.5, 0.6, 5, 900, 120),
                                   Tone(0.3, 0.4, 110, 70, 0.5, 6)}},
        {"VFX\\m_fire_bolt_twin.wav", {Swell(Noise(0, 0.3, 0.6, 0, 1800, 200)), Noise(0.25, 0.4, 0.6, 6, 900, 120),
                                        Swell(Noise(0.2, 0.3, 0.5, 0, 2200, 300)), Noise(0.45, 0.4, 0.5, 6, 1000, 120)}},
        {"VFX\\m_heal_touch.wav", {Tone(0, 0.6, 784, 784, 0.4, 4, {1, 0.3}), Tone(0.12, 0.6, 1046.5, 1046.5, 0.35, 4, {1, 0.3})}},
        {"VFX\\m_heal_chorus.wav", {Tone(0, 0.9, 523.3, 523.3, 0.3, 2.5, {1, 0.4, 0.2}),
                                     Tone(0.1, 0.9, 659.3, 659.3, 0.3, 2.5, {1, 0.4, 0.2}),
                                     Tone(0.2, 0.9, 784, 784, 0.3, 2.5, {1, 0.4, 0.2})}},

        // Voices: a man and a beast, each with a second variant.
        {"Voices\\death_man.wav", Voice(210, 110, 0.7, false)},
        {"Voices\\death_man_var.wav", Voice(190, 100, 0.8, false)},
        {"Voices\\hurt_man.wav", Voice(260, 200, 0.3, false)},
        {"Voices\\hurt_man_var.wav", Voice(240, 190, 0.28, false)},
        {"Voices\\death_beast.wav", Voice(140, 60, 0.9, true)},
        {"Voices\\death_beast_var.wav", Voice(120, 55, 1.0, true)},
        {"Voices\\hurt_beast.wav", Voice(180, 130, 0.35, true)},
        {"Voices\\hurt_beast_var.wav", Voice(170, 120, 0.3, true)},
    };

    // Falls of the weapon kinds the sample's units carry, and of the armours.
    const TWeaponFall weapons[] = {
        {"sword", 420, 450, 1250, false},  {"axe", 440, 460, 900, false},     {"mace", 460, 480, 700, false},
        {"dagger", 380, 400, 1600, false}, {"spear", 500, 520, 420, true},    {"longsword", 450, 470, 1050, false},
        {"pike", 540, 560, 380, true},     {"lance", 560, 580, 360, true},    {"bow", 400, 420, 520, true},
        {"arbalet", 430, 450, 760, false}, {"staff", 470, 490, 330, true},    {"wand", 360, 380, 480, true},
    };
    // Two files per weapon, one for each ground, so the twelve rows give 24 files.
    for (const TWeaponFall& w : weapons) {
        recipes.push_back({std::string("SFX\\fall_") + w.Kind + "_stone_" + std::to_string(w.StoneDelay) + ".wav",
                           Fall(true, w.Ring, w.Wood)});
        recipes.push_back({std::string("SFX\\fall_") + w.Kind + "_soil_" + std::to_string(w.SoilDelay) + ".wav",
                           Fall(false, w.Ring, w.Wood)});
    }
    const struct {
        const char* Kind;
        double Ring; // 0: cloth
    } armours[] = {{"robe", 0}, {"lightarmor", 0}, {"mediumarmor", 1900}, {"heavyarmor", 700}};
    // The name always ends in 0 here, and passing false for wood makes any nonzero ring a metallic
    // one.
    for (const auto& a : armours)
        for (bool stone : {true, false})
            recipes.push_back({std::string("SFX\\fall_") + a.Kind + (stone ? "_stone_0.wav" : "_soil_0.wav"),
                               Fall(stone, a.Ring, false)});

    // Footsteps: soft and metal soles on stone and grass; the foley of the
    // four armour kinds.
    for (const char* sole : {"soft", "metal"}) {
        // The first letter is enough to tell the two names in this loop apart; a further sole
        // beginning with "m" would get the clink too.
        const bool metal = sole[0] == 'm';
        for (int n : {1, 2}) {
            // The second variant lowers the noise cutoffs and starting pitches to 85%, for example
            // 4000 to 3400 Hz, so repeated steps differ.
            const double shift = n == 1 ? 1.0 : 0.85;
            std::vector<TLayer> stone = {Noise(0, 0.07, 0.7, 50, 4000 * shift, 600), Tone(0, 0.06, 180 * shift, 120, 0.5, 50)};
            std::vector<TLayer> grass = {Noise(0, 0.16, 0.6, 18, 1800 * shift, 300)};
            if (metal) {
                const auto clink = Metal(0.01, 1500 * shift, 0.15, 0.25);
                stone.insert(stone.end(), clink.begin(), clink.end());
                grass.insert(grass.end(), clink.begin(), clink.end());
            }
            const std::string base = std::string("SFX\\steps\\footstep_") + sole + "_";
            recipes.push_back({base + "stone" + std::to_string(n) + ".wav", stone});
            recipes.push_back({base + "grass" + std::to_string(n) + ".wav", grass});
        }
    }
    for (int n = 1; n <= 3; n++) {
        // Gives 0.88, 1.0 and 1.12 for the three variants.
        const double shift = 1.0 + 0.12 * (n - 2);
        const std::string suffix = "foley" + std::to_string(n) + ".wav";
        recipes.push_back({"SFX\\steps\\shirt_" + suffix, {Noise(0, 0.18, 0.5, 12, 2200 * shift, 500)}});
        recipes.push_back({"SFX\\steps\\leather_" + suffix,
                           {Noise(0, 0.15, 0.4, 15, 1200 * shift, 200), Tone(0.02, 0.1, 260 * shift, 240, 0.3, 20, {1, 0.6, 0.4})}});
        std::vector<TLayer> mail;
        // Five small rings, 25 ms apart and each 310 Hz above the last, make a jingle. In the
        // middle variant their bases run from 2600 to 3840 Hz.
        for (int k = 0; k < 5; k++) {
            const auto ring = Metal(0.025 * k, 2600 * shift + 310 * k, 0.12, 0.2);
            mail.insert(mail.end(), ring.begin(), ring.end());
        }
        recipes.push_back({"SFX\\steps\\chainmail_" + suffix, mail});
        recipes.push_back({"SFX\\steps\\breastplate_" + suffix, Metal(0, 520 * shift, 0.3, 0.5)});
    }

    std::vector<TSoundFile> files;
    files.reserve(recipes.size());
    for (const auto& recipe : recipes)
        files.push_back({recipe.first, Render(recipe.first, recipe.second)});
    return files;
}

} // namespace SoundGen
