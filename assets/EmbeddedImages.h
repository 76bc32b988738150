/*
 * Names each piece of the window's embedded PNG art as a pointer and a byte count, taken straight
 * from the SorvaneImageData symbols. Each pointer has its size on the next line, and drawing code
 * must pass the two together to the image cache. The fader art is drawn by the vertical slider
 * thumb. Each toggle strip is cut into frames by a switch's tick-box drawing.
 */
#pragma once

// The window's art by name. Callers fetch through juce::ImageCache::getFromMemory
// with the pointer and size at every use; the cache keys on the data address,
// so these must stay the binary-data arrays themselves, never copies.

#include "SorvaneImageData.h"

namespace EmbeddedImages
{
inline const char* const backgroundImage = SorvaneImageData::backgroundImage_png;
inline const int backgroundImageSize = SorvaneImageData::backgroundImage_pngSize;
inline const char* const logoImage = SorvaneImageData::logoImage_png;
inline const int logoImageSize = SorvaneImageData::logoImage_pngSize;
inline const char* const blankButtonImage = SorvaneImageData::blankButtonImage_png;
inline const int blankButtonImageSize = SorvaneImageData::blankButtonImage_pngSize;
inline const char* const meterStripImage = SorvaneImageData::meterStripImage_png;
inline const int meterStripImageSize = SorvaneImageData::meterStripImage_pngSize;
inline const char* const digitStripImage = SorvaneImageData::digitStripImage_png;
inline const int digitStripImageSize = SorvaneImageData::digitStripImage_pngSize;
inline const char* const decimalPointImage = SorvaneImageData::decimalPointImage_png;
inline const int decimalPointImageSize = SorvaneImageData::decimalPointImage_pngSize;
// The cap and both shades are drawn at the same top edge by the vertical slider thumb. The top
// shade fades over the first tenth of travel and the bottom shade over the last tenth.
inline const char* const faderCapImage = SorvaneImageData::faderCapImage_png;
inline const int faderCapImageSize = SorvaneImageData::faderCapImage_pngSize;
inline const char* const faderTopShadeImage = SorvaneImageData::faderTopShadeImage_png;
inline const int faderTopShadeImageSize = SorvaneImageData::faderTopShadeImage_pngSize;
inline const char* const faderBottomShadeImage = SorvaneImageData::faderBottomShadeImage_png;
inline const int faderBottomShadeImageSize = SorvaneImageData::faderBottomShadeImage_pngSize;
// Each toggle strip holds two frames stacked vertically, unticked on top and ticked below. The
// drawing code halves the image height to find the frame size, so both frames must share one
// height.
inline const char* const enableToggleStrip = SorvaneImageData::enableToggleStrip_png;
inline const int enableToggleStripSize = SorvaneImageData::enableToggleStrip_pngSize;
inline const char* const sideChainToggleStrip = SorvaneImageData::sideChainToggleStrip_png;
inline const int sideChainToggleStripSize = SorvaneImageData::sideChainToggleStrip_pngSize;
inline const char* const hpEnableToggleStrip = SorvaneImageData::hpEnableToggleStrip_png;
inline const int hpEnableToggleStripSize = SorvaneImageData::hpEnableToggleStrip_pngSize;
inline const char* const msInputToggleStrip = SorvaneImageData::msInputToggleStrip_png;
inline const int msInputToggleStripSize = SorvaneImageData::msInputToggleStrip_pngSize;
inline const char* const limitToggleStrip = SorvaneImageData::limitToggleStrip_png;
inline const int limitToggleStripSize = SorvaneImageData::limitToggleStrip_pngSize;
} // namespace EmbeddedImages
