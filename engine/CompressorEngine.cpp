#include "CompressorEngine.h"

CompressorEngine::CompressorEngine()
    : floorDb (0.0), currentGainReductionDb (0.0), stereoLink (2.0), splitFrequencyHz (200.0),
      reportedGainReductionDb (0.0), attackEnvelopeDb(), releaseEnvelopeDb(), previousTargetDb(),
      limiterAttackEnvelopeDb(), limiterReleaseEnvelopeDb(), biquadCoefficients(), biquadState(),
      cachedAttackMs (0.0), cachedReleaseMs (0.0), attackCoeff (0.0), releaseCoeff (0.0),
      cachedSampleRate (0.0), limiterAttackCoeff (0.0), limiterReleaseCoeff (0.0),
      limiterCachedSampleRate (0.0), rmsWriteIndex (0), rmsRing { nullptr, nullptr },
      rmsOldest(), rmsSumOfSquares(), rmsLength (400)
{
}

CompressorEngine::~CompressorEngine()
{
    delete[] rmsRing[0];
    delete[] rmsRing[1];
}

void CompressorEngine::prepare() {}
void CompressorEngine::setHighPassCoefficients (double, double, double, int, int) {}
void CompressorEngine::setLowPassCoefficients (double, double, double, int, int) {}
double CompressorEngine::processBiquad (int, int, double) { return 0.0; }
void CompressorEngine::updateFilters (double, bool, double) {}
double CompressorEngine::getGainReductionDb() const { return reportedGainReductionDb; }

void CompressorEngine::processSample (double, double, double, double, double*, double*,
                                      double, double, double, double, double, double, double,
                                      double, double, double, double, double,
                                      bool, bool, bool, bool, bool) {}

void CompressorEngine::processCompressor (double, double, double, double, double, double*, double*,
                                          double, double, double, double, double, double, double,
                                          double, double, bool, bool) {}

double CompressorEngine::pushRmsSample (int, double) { return 0.0; }
double CompressorEngine::updateRms (int, double) { return 0.0; }
void CompressorEngine::processLimiter (double, double, double*, double*, double, bool) {}
