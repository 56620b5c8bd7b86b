// Conversion between the engine's features record and standard minutiae records.
//
// Positions: the features record holds them in a 500 dpi frame; a standard record in pixels
// of its image at the resolution its header declares in pixels per centimetre (ppcm). A
// point x of the engine's frame is pixel round(x * ppcm * 2.54 / 500), and back. At 197 ppcm
// (500 dpi) and above the way there and back gives every position exactly.
//
// Angles: the engine counts 1.5-degree units clockwise on the page (atan2 with y down), the
// standards count counter-clockwise, ISO in 360/256-degree units and ANSI in 2-degree units;
// both point an ending along its ridge and a bifurcation between its branches, as the
// engine does. Conversion rounds to the nearest unit, halves up: ISO angles return exactly,
// ANSI angles within one engine unit.
//
// Quality: the engine's 0..254 maps onto the standards' 1..100, its 255 (not computed) to 0
// (not reported), and back.
//
// What the standards lack: curvature bytes, singular points, blocked orientations and G are
// dropped on export. An imported record carries none of them (curvature 255, G 255, no
// singular point or orientation section), so matching it rests on minutia positions,
// directions, types and qualities. A caller that matches imported records turns off the
// matching switches that would compare the missing parts: curvature (29002) and blocked
// orientations (29004), both through matching input level 210 = 2, and G (29005), whose
// factor would otherwise compare an unknown G of 255 with a real one.
// UseMinutiaeOnlyMatching does exactly that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dactyra/engine.h"
#include "templates/standard_record.h"

namespace dactyra::templates {

struct ExportSettings {
  StandardFormat format = StandardFormat::kIso;
  int32_t resolution = 500;  // dpi of the image the features were extracted from
  // Image size in pixels; 0 takes one pixel past the farthest minutia.
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t finger_position = 0;
  uint8_t impression_type = 0;
};

// A standard record with one finger view holding the minutiae of a features record of
// `length` bytes. Throws StandardRecordError when the features record is invalid, holds
// more than 255 minutiae, or a minutia falls outside the image.
StandardRecord StandardFromFeatures(const uint8_t* features, size_t length,
                                    const ExportSettings& settings);

// The features record of one finger view (0-based). Throws StandardRecordError when the
// view does not exist or its minutiae span more than the engine's frame holds (2047 units).
std::vector<uint8_t> FeaturesFromStandard(const StandardRecord& record, size_t view = 0);

// Turns off the matching switches for the parts an imported record lacks (see above).
// Returns 0 or the engine's error (-1000 while identifying).
int32_t UseMinutiaeOnlyMatching(EngineContext* context);

// The single conversions, exposed for tests and tools.
uint16_t PixelsPerCentimetre(int32_t dpi);
int32_t DotsPerInch(uint16_t pixels_per_centimetre);
int64_t PixelsFromFrame(int32_t units, uint16_t pixels_per_centimetre);
int32_t FrameFromPixels(uint16_t pixels, uint16_t pixels_per_centimetre);
uint8_t StandardAngle(uint8_t direction, StandardFormat format);  // direction 0..239
uint8_t EngineDirection(uint8_t angle, StandardFormat format);
uint8_t StandardQuality(uint8_t engine_quality);
uint8_t EngineQuality(uint8_t standard_quality);

}  // namespace dactyra::templates
