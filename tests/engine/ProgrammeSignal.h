#pragma once

// The long-run test signal: programme material with bursts, silences, decaying
// tails and the odd faulty sample.

#include "EngineTestSupport.h"

namespace enginetest
{
    /** Segments of silence, quiet and loud noise, bursts well over full scale and exponentially
        decaying tails that pass through the subnormal range. */
    class Programme
    {
    public:
        explicit Programme (uint64_t seed) : noise (seed) {}

        double next()
        {
            if (remaining-- <= 0)
                startSegment();

            // A rare faulty sample: the engine must clean it, not carry it.
            if (noise.next() % 200000 == 0)
                return (noise.next() & 1) ? nan() : 1e9;

            switch (kind)
            {
                case 0:  return 0.0;
                case 1:  return noise.gaussian() * 0.001;
                case 2:  return noise.gaussian() * 0.25;
                case 3:  return noise.bipolar() * 4.0;
                default: tail *= decay; return tail * noise.bipolar();
            }
        }

    private:
        void startSegment()
        {
            kind = static_cast<int> (noise.next() % 5);
            remaining = 480 + static_cast<long> (noise.next() % 96000); // 10 ms to 2 s
            tail = 1.0;
            decay = kind == 4 ? 0.995 : 1.0; // reaches 1e-300 well inside a long tail
        }

        Noise noise;
        int kind = 0;
        long remaining = 0;
        double tail = 1.0, decay = 1.0;
    };
}
