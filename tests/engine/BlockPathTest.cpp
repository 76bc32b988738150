// The block path must compute exactly what the frame path computes: the same
// programme material is run through processSample frame by frame and through
// processBlock in blocks of many sizes, with the settings and switches changing
// between blocks, and every output sample, the gain reduction after every block
// and every field of the engine afterwards must be the same bits.

#include "EngineTestSupport.h"
#include "ProgrammeSignal.h"
#include "BlockPathDispatch.h"

#include <string>
#include <tuple>
#include <vector>

using namespace enginetest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int combinations = 32;
    constexpr int framesPerRun = 480000; // 10 s of material per combination

    // Block sizes a host may use, up to the largest a host announces.
    constexpr int blockSizes[] = { 1, 2, 3, 17, 64, 512, 4096, 8192 };

    struct Settings
    {
        double ratio, thresholdDb, kneeDb, attackMs, releaseMs, rmsBlend, wide, wet, inputGain, outputGain, hpHz, floorDb;
    };

    const Settings settingsTable[] = {
        { 4.0, -20.0, 6.0, 10.0, 100.0, 0.5, 0.5, 1.0, 1.0, 1.0, 80.0, -160.0 },
        { 20.0, -40.0, 0.0, 0.01, 0.01, 1.0, 1.0, 0.5, 10.0, 0.1, 2000.0, -160.0 },
        { 1.0, 0.0, 48.0, 100.01, 300.01, 0.0, 0.0, 0.0, 0.1, 10.0, 50.0, -160.0 },
        { 0.5, -10.0, 12.0, 1.0, 50.0, 0.3, 0.75, 0.9, 1.0, 1.0, 500.0, -160.0 },
        { 8.0, -30.0, 3.0, 5.0, 20.0, 0.8, 0.25, 0.7, 3.0, 0.5, 120.0, -12.0 },
    };

    /** A stretch of frames with one setting and one set of switches. */
    struct Segment
    {
        int start, length;
        Settings settings;
        int switches;
    };

    /** Settings change at irregular places; every other segment has one switch flipped,
        so each switch is turned on and off in the middle of the material. */
    std::vector<Segment> scheduleFor (int combination)
    {
        std::vector<Segment> segments;
        int start = 0;

        for (int k = 0; start < framesPerRun; ++k)
        {
            const int length = std::min (framesPerRun - start, 9001 + (k * 7919) % 40000);
            const int switches = (k % 2 == 0) ? combination : combination ^ (1 << ((k / 2) % 5));
            segments.push_back ({ start, length, settingsTable[(combination + k) % 5], switches });
            start += length;
        }

        return segments;
    }

    struct Material
    {
        std::vector<double> left, right, sideLeft, sideRight;
    };

    Material materialFor (int combination)
    {
        Material m;
        Programme mainSignal (1000 + static_cast<uint64_t> (combination));
        Programme sideSignal (2000 + static_cast<uint64_t> (combination));

        for (int i = 0; i < framesPerRun; ++i)
        {
            m.left.push_back (mainSignal.next());
            m.right.push_back (mainSignal.next() * 0.7);
            m.sideLeft.push_back (sideSignal.next());
            m.sideRight.push_back (sideSignal.next());
        }

        return m;
    }

    struct Processed
    {
        std::vector<double> left, right;
        std::vector<double> reduction; // after every frame (frame path) or block (block path)
        std::vector<int> blockEnds;
        std::unique_ptr<CompressorEngine> engine;
    };

    /** Runs the material in blocks of blockSize (cut at every change of setting), in
        place like the processor, through the block path or frame by frame. The filters
        are set before every block; they change only where the setting does, so the frame
        path's results do not depend on the block size. */
    Processed run (const Material& m, const std::vector<Segment>& schedule, int blockSize, bool blockPath)
    {
        Processed r { m.left, m.right, {}, {}, preparedEngine (480) };
        CompressorEngine& e = *r.engine;

        for (const auto& segment : schedule)
        {
            const Settings& s = segment.settings;
            const bool mono = segment.switches & 1, sideChain = segment.switches & 2, limit = segment.switches & 4,
                       hpEnable = segment.switches & 8, midSide = segment.switches & 16;

            for (int offset = 0; offset < segment.length; offset += blockSize)
            {
                const int start = segment.start + offset;
                const int n = std::min (blockSize, segment.length - offset);

                // In mono the processor hands channel 0 as both channels.
                double* left = r.left.data() + start;
                double* right = mono ? left : r.right.data() + start;
                const double* scL = m.sideLeft.data() + start;
                const double* scR = m.sideRight.data() + start;

                e.updateFilters (rate, mono, s.hpHz);

                if (blockPath)
                {
                    e.processBlock (left, right, scL, scR, left, right, n, rate, s.inputGain, s.outputGain, s.ratio,
                                    s.thresholdDb, s.attackMs, s.releaseMs, s.rmsBlend, s.wide, s.wet, s.kneeDb,
                                    s.floorDb, mono, sideChain, limit, hpEnable, midSide);
                }
                else
                {
                    for (int i = 0; i < n; ++i)
                    {
                        e.processSample (left[i], right[i], scL[i], scR[i], left + i, right + i, rate, s.inputGain,
                                         s.outputGain, s.ratio, s.thresholdDb, s.attackMs, s.releaseMs, s.rmsBlend,
                                         s.wide, s.wet, s.kneeDb, s.floorDb, mono, sideChain, limit, hpEnable, midSide);
                        r.reduction.push_back (e.getGainReductionDb());
                    }
                }

                if (blockPath)
                    r.reduction.push_back (e.getGainReductionDb());

                r.blockEnds.push_back (start + n);
            }
        }

        return r;
    }

    /** Every field of the engine, ring contents included, with its name. */
    std::vector<std::pair<std::string, double>> fieldsOf (const CompressorEngine& e)
    {
        std::vector<std::pair<std::string, double>> f {
            { "floorDb", e.floorDb }, { "currentGainReductionDb", e.currentGainReductionDb },
            { "stereoLink", e.stereoLink }, { "splitFrequencyHz", e.splitFrequencyHz },
            { "reportedGainReductionDb", e.reportedGainReductionDb },
            { "cachedAttackMs", e.cachedAttackMs }, { "cachedReleaseMs", e.cachedReleaseMs },
            { "attackCoeff", e.attackCoeff }, { "releaseCoeff", e.releaseCoeff },
            { "cachedSampleRate", e.cachedSampleRate }, { "limiterAttackCoeff", e.limiterAttackCoeff },
            { "limiterReleaseCoeff", e.limiterReleaseCoeff }, { "limiterCachedSampleRate", e.limiterCachedSampleRate },
            { "rmsWriteIndex", e.rmsWriteIndex }, { "rmsLength", e.rmsLength },
        };

        for (int c = 0; c < 2; ++c)
        {
            const std::string ch = "[" + std::to_string (c) + "]";
            f.push_back ({ "attackEnvelopeDb" + ch, e.attackEnvelopeDb[c] });
            f.push_back ({ "releaseEnvelopeDb" + ch, e.releaseEnvelopeDb[c] });
            f.push_back ({ "previousTargetDb" + ch, e.previousTargetDb[c] });
            f.push_back ({ "limiterAttackEnvelopeDb" + ch, e.limiterAttackEnvelopeDb[c] });
            f.push_back ({ "limiterReleaseEnvelopeDb" + ch, e.limiterReleaseEnvelopeDb[c] });
            f.push_back ({ "rmsOldest" + ch, e.rmsOldest[c] });
            f.push_back ({ "rmsSumOfSquares" + ch, e.rmsSumOfSquares[c] });

            for (int i = 0; i < e.rmsLength; ++i)
                f.push_back ({ "rmsRing" + ch + "[" + std::to_string (i) + "]", e.rmsRing[c][i] });
        }

        const auto& k = e.biquadCoefficients;
        const auto& s = e.biquadState;

        for (int i = 0; i < 16; ++i)
        {
            const std::string at = "[" + std::to_string (i) + "]";
            for (auto [name, value] : { std::pair { "b0", k.b0[i] }, { "b1", k.b1[i] }, { "b2", k.b2[i] },
                                        { "a1", k.a1[i] }, { "a2", k.a2[i] }, { "x1", s.x1[i] }, { "x2", s.x2[i] },
                                        { "y1", s.y1[i] }, { "y2", s.y2[i] } })
                f.push_back ({ std::string (name) + at, value });
        }

        return f;
    }

    std::string nameOf (int combination)
    {
        return std::string (combination & 1 ? "Mono" : "Stereo") + (combination & 2 ? "SideChain" : "")
             + (combination & 4 ? "Limit" : "") + (combination & 8 ? "HighPass" : "")
             + (combination & 16 ? "MidSide" : "");
    }
}

using sorvane::blockpath::Variant;

/** Switch combination, and the instruction-set variant the block path is forced to. */
class BlockPathTest : public ::testing::TestWithParam<std::tuple<int, Variant>>
{
protected:
    void TearDown() override
    {
        sorvane::blockpath::force (bestVariant);
    }

    const Variant bestVariant = sorvane::blockpath::current();
};

TEST_P (BlockPathTest, MatchesFramePathBitForBit)
{
    const auto [combination, variant] = GetParam();

    // Skipped, never passed, where the variant cannot run; the skip says why.
    const char* const variantName = variant == Variant::avx2 ? "AVX2" : "baseline";
    if (! sorvane::blockpath::isBuilt (variant))
        GTEST_SKIP() << "this build has no " << variantName << " variant of the block path";
    if (! sorvane::blockpath::force (variant))
        GTEST_SKIP() << "this processor cannot run the " << variantName << " variant of the block path";

    const Material material = materialFor (combination);
    const auto schedule = scheduleFor (combination);

    const Processed frames = run (material, schedule, 4096, false);
    const auto expected = fieldsOf (*frames.engine);

    for (int blockSize : blockSizes)
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));

        const Processed blocks = run (material, schedule, blockSize, true);

        for (int i = 0; i < framesPerRun; ++i)
        {
            ASSERT_SAME_BITS (frames.left[i], blocks.left[i]) << "left, frame " << i;
            ASSERT_SAME_BITS (frames.right[i], blocks.right[i]) << "right, frame " << i;
        }

        for (size_t b = 0; b < blocks.blockEnds.size(); ++b)
            ASSERT_SAME_BITS (frames.reduction[static_cast<size_t> (blocks.blockEnds[b] - 1)], blocks.reduction[b])
                << "after the block ending at frame " << blocks.blockEnds[b];

        const auto actual = fieldsOf (*blocks.engine);
        ASSERT_EQ (expected.size(), actual.size());

        for (size_t f = 0; f < expected.size(); ++f)
            ASSERT_SAME_BITS (expected[f].second, actual[f].second) << expected[f].first;
    }
}

INSTANTIATE_TEST_SUITE_P (EverySwitchCombination, BlockPathTest,
                          ::testing::Combine (::testing::Range (0, combinations),
                                              ::testing::Values (Variant::baseline, Variant::avx2)),
                          [] (const auto& info) {
                              return nameOf (std::get<0> (info.param))
                                   + (std::get<1> (info.param) == Variant::avx2 ? "Avx2" : "Baseline");
                          });

TEST (BlockPath, ChoosesTheBestVariantThisProcessorRuns)
{
    EXPECT_TRUE (sorvane::blockpath::isAvailable (Variant::baseline));
    EXPECT_TRUE (sorvane::blockpath::isAvailable (sorvane::blockpath::current()));

    if (sorvane::blockpath::isAvailable (Variant::avx2))
        EXPECT_EQ (sorvane::blockpath::current(), Variant::avx2);
}

TEST (BlockPath, EmptyBlockChangesNothing)
{
    auto e = preparedEngine (480);
    e->updateFilters (rate, false, 100.0);
    const auto before = fieldsOf (*e);
    double l = 0.5, r = -0.5;
    e->processBlock (&l, &r, &l, &r, &l, &r, 0, rate, 1.0, 1.0, 4.0, -20.0, 10.0, 100.0, 0.5, 0.5, 1.0, 6.0, -160.0,
                     false, false, true, true, false);
    const auto after = fieldsOf (*e);

    for (size_t f = 0; f < before.size(); ++f)
        EXPECT_SAME_BITS (before[f].second, after[f].second) << before[f].first;

    EXPECT_EQ (l, 0.5);
    EXPECT_EQ (r, -0.5);
}
