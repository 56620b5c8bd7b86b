/*
 * Holds the table of engine modes and turns one entry into the working parameters of an
 * EngineContext. ApplyMode resets the extraction and matching tunables, lays the mode's overrides
 * on top and finishes with ApplyMatchingHalf, which picks one of the entry's two halves by the
 * context's matching speed. That last step looks the mode up again by the id stored in the
 * context, so it can also run alone after a speed change. InitializeContext takes the same path
 * for a new context, starting from the first table entry.
 */
#include "common/modes.h"

namespace dactyra {

// clang-format off
const EngineMode kModes[kModeCount] = {
    {0, "General",
     {{120, {265, 321, 425, 517, 223, 269, 355, 425}, {986, 1027, 1149, 1196}},
      {60, {202, 239, 310, 366, 167, 197, 254, 297}, {982, 1026, 1196, 1251}}}},
    {1, "General Old",
     {{120, {807, 1032, 1550, 2012, 730, 890, 1387, 1726}, {1003, 1051, 1213, 1260}},
      {60, {586, 679, 929, 1129, 502, 585, 792, 937}, {995, 1036, 1264, 1306}}}},
    {200401, "FVC 2004 DB1",
     {{120, {753, 991, 1333, 1774, 665, 853, 1134, 1497}, {1000, 1053, 1209, 1272}},
      {60, {535, 640, 827, 982, 463, 547, 707, 821}, {991, 1033, 1302, 1392}}}},
    {200402, "FVC 2004 DB2",
     {{120, {683, 827, 1189, 1538, 599, 721, 1033, 1279}, {1000, 1038, 1146, 1196}},
      {60, {515, 595, 821, 948, 444, 509, 694, 791}, {991, 1023, 1236, 1264}}}},
    {200403, "FVC 2004 DB3",
     {{120, {812, 1000, 1310, 1642, 701, 856, 1122, 1384}, {1000, 1048, 1236, 1279}},
      {60, {531, 606, 806, 940, 446, 503, 663, 751}, {1005, 1043, 1317, 1392}}}},
    {200404, "FVC 2004 DB4",
     {{120, {756, 952, 1325, 1760, 649, 815, 1128, 1457}, {1005, 1058, 1229, 1317}},
      {60, {512, 606, 853, 1028, 432, 507, 714, 840}, {995, 1048, 1302, 1366}}}},
    {1300, "CrossMatch Verifier 300",
     {{120, {291, 361, 459, 570, 243, 300, 379, 463}, {987, 1043, 1152, 1222}},
      {60, {217, 260, 324, 385, 177, 212, 261, 309}, {987, 1043, 1222, 1302}}}},
    {100, "DigitalPersona U.are.U",
     {{140, {265, 325, 414, 514, 225, 272, 343, 424}, {978, 1043, 1134, 1209}},
      {70, {200, 241, 297, 358, 165, 197, 242, 288}, {978, 1038, 1170, 1236}}}},
    {900, "Atmel FingerChip",
     {{150, {318, 400, 503, 629, 274, 338, 424, 527}, {989, 1029, 989, 1029}},
      {75, {245, 300, 372, 452, 204, 248, 304, 367}, {989, 1026, 989, 1026}}}},
    {800, "Authentec AF-S2",
     {{200, {260, 307, 426, 505, 221, 262, 361, 424}, {987, 1019, 1106, 1140}},
      {100, {198, 233, 317, 371, 166, 196, 265, 306}, {982, 1023, 1122, 1152}}}},
    {810, "Authentec AES 4000",
     {{200, {260, 307, 426, 505, 221, 262, 361, 424}, {987, 1019, 1106, 1140}},
      {100, {198, 233, 317, 371, 166, 196, 265, 306}, {982, 1023, 1122, 1152}}}},
    {600, "STMicroelectronics TouchChip",
     {{130, {299, 349, 457, 537, 249, 295, 385, 439}, {987, 1028, 1176, 1229}},
      {65, {217, 247, 313, 352, 179, 205, 256, 290}, {978, 1033, 1215, 1287}}}},
    {1000, "BMF BLP100",
     {{120, {260, 329, 428, 546, 214, 263, 345, 431}, {987, 1019, 1164, 1189}},
      {60, {208, 252, 318, 385, 165, 196, 251, 294}, {987, 1009, 1229, 1272}}}},
    {1100, "Secugen Hamster",
     {{140, {163, 197, 275, 334, 140, 167, 234, 279}, {982, 1023, 1146, 1196}},
      {70, {132, 152, 210, 247, 112, 129, 176, 206}, {982, 1014, 1189, 1229}}}},
};
// clang-format on

const EngineMode* FindMode(int32_t id) {
  // Ids are sparse and not array positions, so the table is scanned and the first match wins. The
  // pointer refers to the static table: callers neither free it nor outlive it.
  for (const EngineMode& mode : kModes) {
    if (mode.id == id) return &mode;
  }
  return nullptr;
}

namespace {

// The block shared by the modes tuned on the 2004 competition sets (and "General Old").
void ApplyCommonBlock(EngineContext& context) {
  ExtractionParams& e = context.extraction;
  MatchingParams& m = context.matching;
  e.singular_keep_radius = 16;
  e.singular_circle_radius = 40;
  e.thinning_variant = 1;
  e.gap_trace_length = 10;
  e.gap_minimal_trace = 4;
  e.gap_search_half_size = 15;
  e.clean_branch_steps = 30;
  e.clean_short_branch = 10;
  e.clean_bridge_length = 15;
  e.clean_short_bridge = 5;
  e.clean_bridge_kept = 3;
  // This length holds at both speeds, because limited_pairs stops ApplyMatchingHalf from replacing
  // it with the 120 or 60 in these modes' table entries.
  m.max_pair_length = 150;
  m.limited_pairs = 1;
  m.type_factor = 1400;
}

// Writes just the fields a mode names, so it relies on ApplyMode having reset the rest: on a
// context still holding another mode's values, those would leak into this one. For example, 200404
// moves length_tolerance from 12 to 11 and angle_tolerance from 8 to 10, while 1300 leaves both at
// the reset values.
void ApplyOverrides(EngineContext& context, int32_t mode) {
  ExtractionParams& e = context.extraction;
  MatchingParams& m = context.matching;
  switch (mode) {
    case 1100:
      e.energy_threshold = 60;
      e.coherence_level = 80;
      m.length_tolerance = 15;
      m.angle_tolerance = 11;
      break;
    case 100:
      e.margin_fill = 1;
      e.energy_threshold = 80;
      e.orientation_radius = 8;
      e.directional_radius = 8;
      break;
    case 800:
    case 810:
      e.energy_threshold = 50;
      e.coherence_level = 50;
      break;
    case 900:
      e.second_smoothing = 1;
      e.energy_threshold = 50;
      e.coherence_level = 90;
      break;
    case 1000:
      e.energy_threshold = 50;
      e.coherence_level = 60;
      break;
    case 1300:
      e.crop = 1;
      e.energy_threshold = 80;
      break;
    case 1:
      e.energy_threshold = 80;
      m.length_tolerance = 13;
      m.angle_tolerance = 9;
      ApplyCommonBlock(context);
      break;
    case 200401:
      e.crop = 1;
      e.energy_threshold = 80;
      m.length_tolerance = 13;
      m.angle_tolerance = 9;
      ApplyCommonBlock(context);
      break;
    case 200402:
      e.margin_fill = 1;
      e.energy_threshold = 80;
      e.orientation_radius = 8;
      e.directional_radius = 8;
      m.length_tolerance = 13;
      m.angle_tolerance = 9;
      ApplyCommonBlock(context);
      break;
    case 200403:
      e.energy_threshold = 90;
      m.length_tolerance = 13;
      m.angle_tolerance = 9;
      ApplyCommonBlock(context);
      break;
    case 200404:
      e.energy_threshold = 60;
      e.coherence_level = 60;
      m.length_tolerance = 11;
      m.angle_tolerance = 10;
      ApplyCommonBlock(context);
      break;
    default:  // "General" and the TouchChip mode keep the defaults
      break;
  }
}

}  // namespace

// Reads the mode id, the speed and limited_pairs from the context, so all three must be set before
// the call. For mode 100, High gives a pair length of 70 with pair limits of 150 and 300; Low
// gives 140 with 700 and 1400.
void ApplyMatchingHalf(EngineContext& context) {
  MatchingParams& m = context.matching;
  const int32_t speed = context.public_params.matching_speed;
  const EngineMode* mode = FindMode(context.public_params.mode);
  const ModeHalf* half = nullptr;
  if (mode != nullptr && speed == DACTYRA_SPEED_LOW) half = &mode->halves[0];
  if (mode != nullptr && speed == DACTYRA_SPEED_HIGH) half = &mode->halves[1];
  // Reached with an unknown mode id or a speed that is neither Low nor High. The factors all
  // become 1000, while the pair length and the two pair limits keep the values they had.
  if (half == nullptr) {
    for (auto& factor : m.pair_factors) factor = 1000;
    for (auto& factor : m.final_factors) factor = 1000;
    return;
  }
  if (!m.limited_pairs) m.max_pair_length = half->max_pair_length;
  const bool low = speed == DACTYRA_SPEED_LOW;
  m.probe_pair_limit = low ? 700 : 150;
  m.candidate_pair_limit = low ? 1400 : 300;
  for (int i = 0; i < 8; ++i) m.pair_factors[i] = half->pair_factors[i];
  for (int i = 0; i < 4; ++i) m.final_factors[i] = half->final_factors[i];
}

void ApplyMode(EngineContext& context, const EngineMode& mode) {
  // Reset the tunables a mode owns; the switches and output options stay.
  const ExtractionParams defaults;
  ExtractionParams& e = context.extraction;
  // The copy must be taken before the assignment below overwrites e. A new switch or output option
  // in ExtractionParams needs its own restoring line here, or each mode change would put it back
  // to its default.
  const ExtractionParams kept = e;
  e = defaults;
  e.return_orientations = kept.return_orientations;
  e.return_singular_points = kept.return_singular_points;
  e.compute_curvature = kept.compute_curvature;
  e.store_quality = kept.store_quality;
  e.return_quality = kept.return_quality;
  e.returned_image = kept.returned_image;
  e.maximal_size = kept.maximal_size;
  e.minimal_size = kept.minimal_size;

  MatchingParams& m = context.matching;
  // Matching fields are reset one by one, so those not named here, such as the use_ switches and
  // selection_mode, survive a mode change.
  m.min_pair_length = 20;
  // Without this reset, a change from 200401 to mode 0 would keep the length of 150 instead of
  // taking the table's.
  m.limited_pairs = 0;
  m.length_tolerance = 12;
  m.angle_tolerance = 8;
  m.type_factor = 1500;
  m.curvature_tolerance = 30;
  m.quality_allowance = 20;
  m.quality_range = 60;
  m.normalization_count = 50;

  // The id is stored first because ApplyMatchingHalf finds its table entry through it, not through
  // the mode argument. The overrides come before the half because they decide limited_pairs.
  context.public_params.mode = mode.id;
  ApplyOverrides(context, mode.id);
  ApplyMatchingHalf(context);
}

void InitializeContext(EngineContext& context) {
  ExtractionParams& e = context.extraction;
  // ApplyMode carries these eight fields over, so setting them before that call is enough.
  e.return_orientations = 0;
  e.return_singular_points = 0;
  e.compute_curvature = 1;
  e.store_quality = 1;
  e.return_quality = 0;
  e.returned_image = 1;
  e.maximal_size = 1024;
  e.minimal_size = 16;
  MatchingParams& m = context.matching;
  m.use_types = 1;
  m.use_curvature = 1;
  m.use_quality = 1;
  m.use_orientations = 0;
  m.use_g = 0;
  m.apply_factors = 1;
  m.selection_mode = 2;
  m.second_pass = 0;
  m.stored_20501 = 20;
  m.stored_20502 = 500;
  m.scale_search = 0;
  m.raw_similarity = 0;
  ApplyMode(context, kModes[0]);
  context.public_params.matching_speed = DACTYRA_SPEED_HIGH;
  // ApplyMode has already applied a half, but for the speed the context held before the line
  // above. This second call brings the values in line with High: for mode 0, a pair length of 60
  // and limits of 150 and 300.
  ApplyMatchingHalf(context);
  context.workspace.reset();
  context.identifying = 0;
  PublicParams& p = context.public_params;
  p.maximal_rotation = 120;
  p.matching_threshold = 48;
  p.generalization_rotation = 120;
  p.generalization_threshold = 60;
}

}  // namespace dactyra
