// The names under which extraction shows its intermediate results to an observer, shared by
// the extractor, the tools that write or draw them and the tests.
#pragma once

namespace dactyra::extraction_stage {

// Images and grids, in the order the extractor produces them.
inline constexpr char kNormalized[] = "normalized";
inline constexpr char kCoherence[] = "coherence";  // per 8 x 8 block, before segmentation
inline constexpr char kBlockOrientations[] = "block-orientations";
inline constexpr char kOrientationField[] = "orientation-field";
inline constexpr char kClarity[] = "clarity";
inline constexpr char kForegroundMask[] = "foreground-mask";  // bit 7 set on background
inline constexpr char kRidgeSmoothed[] = "ridge-smoothed";
inline constexpr char kDensity[] = "density";  // adaptive binarization only
inline constexpr char kBinarized[] = "binarized";
inline constexpr char kSkeleton[] = "skeleton";
// The steps of skeleton repair: gaps joined, then bridges and small loops removed.
inline constexpr char kGapsJoined[] = "gaps-joined";
inline constexpr char kRepairedSkeleton[] = "repaired-skeleton";

// Minutia lists, each with the number of minutiae the stage kept.
inline constexpr char kMinutiaeDetected[] = "minutiae-detected";
inline constexpr char kMinutiaeFiltered[] = "minutiae-filtered";
inline constexpr char kMinutiaeRecorded[] = "minutiae-recorded";  // at most a record's capacity

}  // namespace dactyra::extraction_stage
