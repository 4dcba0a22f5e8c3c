#include "tools/soundgen/SoundAmbience.h"

#include <cmath>
#include <cstdint>

namespace SoundGen {

namespace {

constexpr double AmbiencePi = 3.14159265358979323846;
constexpr double LoopSeconds = 8.0;

// A small generator of its own, seeded by the file's name, so every run
// writes the same bytes.
struct TAmbienceNoise {
    uint32_t State;
    explicit TAmbienceNoise(const std::string& name) : State(2166136261u)
    {
        for (unsigned char c : name)
            State = (State ^ c) * 16777619u;
        if (State == 0)
            State = 1;
    }
    double Next() // -1..1
    {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return static_cast<double>(State) / 2147483648.0 - 1.0;
    }
};

struct TAmbienceRecipe {
    const char* Name;
    double Wind;     // level of the wind
    double WindTone; // how high the wind sits (low-pass factor 0..1)
    double Water;    // lapping water
    double Birds;    // chirps by day
    double Crickets; // by night
    double Frogs;    // croaks in the swamp
};

// One channel: every layer periodic over the loop, so its end meets its
// start. Noise layers are made over a longer stretch and the overhang is
// faded into the beginning.
std::vector<double> AmbienceChannel(const TAmbienceRecipe& r, const std::string& seed)
{
    const size_t n = static_cast<size_t>(LoopSeconds * AmbientRate);
    const size_t fade = AmbientRate / 2;
    std::vector<double> out(n + fade, 0.0);
    TAmbienceNoise noise(seed);
    double low = 0, lower = 0, band = 0;
    for (size_t i = 0; i < out.size(); i++) {
        const double t = static_cast<double>(i) / AmbientRate;
        const double white = noise.Next();
        low += (white - low) * (0.02 + 0.1 * r.WindTone);
        lower += (low - lower) * 0.05;
        band += (white - band) * 0.3;
        // Gusts: two slow swells with whole numbers of cycles in the loop.
        const double gust = 0.6 + 0.25 * std::sin(2 * AmbiencePi * t / LoopSeconds) +
                            0.15 * std::sin(2 * AmbiencePi * 3 * t / LoopSeconds + 1.3);
        double v = r.Wind * 2.5 * lower * gust;
        const double lap = 0.5 + 0.5 * std::sin(2 * AmbiencePi * 4 * t / LoopSeconds);
        v += r.Water * 0.6 * (band - low) * lap * lap;
        out[i] = v;
    }
    // Events at fixed places in the loop: chirps, cricket trills, croaks.
    auto add = [&](double start, double length, double from, double to, double level, double pulse) {
        const size_t first = static_cast<size_t>(start * AmbientRate);
        const size_t count = static_cast<size_t>(length * AmbientRate);
        double phase = 0;
        for (size_t k = 0; k < count && first + k < n; k++) {
            const double u = static_cast<double>(k) / static_cast<double>(count);
            const double f = from + (to - from) * u;
            phase += 2 * AmbiencePi * f / AmbientRate;
            double envelope = std::sin(AmbiencePi * u);
            if (pulse > 0)
                envelope *= 0.5 + 0.5 * std::sin(2 * AmbiencePi * pulse * static_cast<double>(k) / AmbientRate);
            out[first + k] += level * envelope * std::sin(phase);
        }
    };
    for (int e = 0; e < 9 && r.Birds > 0; e++) {
        const double at = 0.4 + 0.83 * e + 0.2 * noise.Next();
        const double pitch = 2600 + 700 * noise.Next();
        for (int c = 0; c < 3; c++)
            add(at + 0.09 * c, 0.07, pitch, pitch * 1.35, r.Birds * 0.15, 0);
    }
    for (int e = 0; e < 12 && r.Crickets > 0; e++)
        add(0.3 + 0.62 * e, 0.35, 4400, 4400, r.Crickets * 0.05, 28);
    for (int e = 0; e < 5 && r.Frogs > 0; e++)
        add(0.7 + 1.45 * e + 0.3 * noise.Next(), 0.25, 180, 140, r.Frogs * 0.25, 22);
    // The overhang fades into the beginning; the loop is the first n samples.
    for (size_t k = 0; k < fade; k++) {
        const double w = static_cast<double>(k) / static_cast<double>(fade);
        out[k] = out[k] * w + out[n + k] * (1 - w);
    }
    out.resize(n);
    return out;
}

} // namespace

std::vector<TAmbientLoop> MakeAmbientLoops()
{
    const TAmbienceRecipe recipes[] = {
        {"Castle_Day", 0.5, 0.6, 0, 0.6, 0, 0},    {"Castle_Night", 0.6, 0.5, 0, 0, 0.7, 0},
        {"Forest_Day", 0.35, 0.3, 0, 1.0, 0, 0},   {"Forest_Night", 0.4, 0.25, 0, 0, 1.0, 0},
        {"Lake_Day", 0.35, 0.4, 0.9, 0.5, 0, 0},   {"Lake_Night", 0.35, 0.4, 0.9, 0, 0.6, 0},
        {"Plain_Day", 0.45, 0.45, 0, 0.8, 0, 0},   {"Plain_Night", 0.45, 0.4, 0, 0, 0.9, 0},
        {"Ruins_Day", 0.7, 0.7, 0, 0.3, 0, 0},     {"Ruins_Night", 0.8, 0.6, 0, 0, 0.4, 0},
        {"Swamp_Day", 0.25, 0.3, 0.5, 0.4, 0, 0.8}, {"Swamp_Night", 0.25, 0.3, 0.5, 0, 0.6, 1.0},
        {"Tower_Day", 0.9, 0.8, 0, 0.2, 0, 0},     {"Tower_Night", 1.0, 0.7, 0, 0, 0.3, 0},
    };
    std::vector<TAmbientLoop> loops;
    for (const TAmbienceRecipe& r : recipes) {
        const std::string name = std::string("Ambient\\") + r.Name + ".ogg";
        const std::vector<double> left = AmbienceChannel(r, name + "L"), right = AmbienceChannel(r, name + "R");
        TAmbientLoop loop{name, {}};
        loop.Samples.resize(left.size() * 2);
        for (size_t i = 0; i < left.size(); i++) {
            loop.Samples[2 * i] = static_cast<float>(std::fmax(-1.0, std::fmin(1.0, left[i])));
            loop.Samples[2 * i + 1] = static_cast<float>(std::fmax(-1.0, std::fmin(1.0, right[i])));
        }
        loops.push_back(std::move(loop));
    }
    return loops;
}

} // namespace SoundGen
