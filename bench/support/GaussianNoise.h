#pragma once

// The benchmarks' test signal: Gaussian noise at -12 dBFS RMS from a fixed
// seed (a 64-bit linear congruential generator and the Box-Muller transform),
// so every run and every benchmark sees the same samples.
#include <cmath>
#include <cstdint>
#include <vector>

namespace sorvane::bench
{
class GaussianNoise
{
public:
    explicit GaussianNoise (uint64_t seed) : state (seed) {}

    double next()
    {
        return rms * std::sqrt (-2.0 * std::log (uniform())) * std::cos (6.283185307179586 * uniform());
    }

    static std::vector<double> make (uint64_t seed, int length)
    {
        GaussianNoise noise (seed);
        std::vector<double> out (static_cast<size_t> (length));
        for (auto& x : out)
            x = noise.next();
        return out;
    }

private:
    double uniform()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double> (state >> 11) + 0.5) * 0x1.0p-53;
    }

    const double rms = std::pow (10.0, -12.0 / 20.0);
    uint64_t state;
};
} // namespace sorvane::bench
