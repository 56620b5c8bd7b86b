// EngineGetParameter and EngineSetParameter: the parameter table with every id, type,
// storage place and setter rule.
#include <cstddef>
#include <cstring>

#include "api/global_context.h"
#include "common/modes.h"

namespace dactyra {
namespace {

// Copied out by ReadText with its terminator: 11 characters, so the caller needs 12 bytes.
// Lengthening the text raises what callers must allocate.
constexpr const char* kEngineName = "Dactyra 1.2";
constexpr uint32_t kVersion = 0x00010002;
constexpr uint32_t kVersionBuild = 0x00010000;
// Repeats the name and number given in kEngineName, so the two texts have to be changed together.
constexpr const char* kNotice =
    "Dactyra fingerprint engine 1.2. Extraction of minutiae, verification, identification "
    "and generalization of fingerprints.";

// Selects which of the context's two parameter structures an entry's offset is counted from.
enum class Block { kExtraction, kMatching };
// What the setter does to a value before storing it. Clamping and the floor at zero are chosen by
// this rule, while the cut to one byte follows from the parameter's type.
enum class Rule { kUnchanged, kLowByte, kNonNegative, kClamp };

// One row per tunable. Getter and setter both work from it without naming the field, so id, type
// and offset must describe the same member. A wrong type would copy the wrong number of bytes.
struct ParameterInfo {
  int32_t id;
  int32_t type;
  Block block;
  size_t offset;
  Rule rule;
  // Inclusive bounds, read only under Rule::kClamp. The other rows carry 0 and 0, which has no
  // effect on them.
  int32_t low;
  int32_t high;
};

// The offset is taken from the named field at compile time, so reordering the structure needs no
// change in the table.
#define EXTRACTION(id, type, field, rule) \
  { id, type, Block::kExtraction, offsetof(ExtractionParams, field), rule, 0, 0 }
#define MATCHING(id, type, field, rule) \
  { id, type, Block::kMatching, offsetof(MatchingParams, field), rule, 0, 0 }
// The block and the structure type are passed separately and must match, or the offset would be
// applied to the wrong structure.
#define CLAMPED(block, params, id, field, low, high) \
  { id, DACTYRA_TYPE_INT32, block, offsetof(params, field), Rule::kClamp, low, high }

// A boolean is read and written as four bytes like an integer, so its field must be 32 bits wide.
// Only kByte parameters use a single byte.
constexpr int32_t kBool = DACTYRA_TYPE_BOOL;
constexpr int32_t kByte = DACTYRA_TYPE_BYTE;
constexpr int32_t kInt = DACTYRA_TYPE_INT32;
constexpr Rule kSame = Rule::kUnchanged;
constexpr Rule kLow = Rule::kLowByte;
// Despite the name, zero is accepted: just negative values are replaced, by 0.
constexpr Rule kPositive = Rule::kNonNegative;

// clang-format off
const ParameterInfo kTunables[] = {
    EXTRACTION(10100, kBool, crop, kSame),
    EXTRACTION(10101, kByte, crop_threshold, kLow),
    EXTRACTION(10210, kBool, margin_fill, kSame),
    EXTRACTION(10211, kByte, margin_bright, kLow),
    EXTRACTION(10212, kInt, margin_edge_rows, kSame),
    EXTRACTION(10213, kInt, margin_edge_rank, kSame),
    EXTRACTION(10214, kInt, margin_extension_rows, kSame),
    EXTRACTION(10401, kInt, mean_radius, kPositive),
    EXTRACTION(10402, kInt, deviation_radius, kPositive),
    EXTRACTION(10391, kBool, second_smoothing, kSame),
    EXTRACTION(10501, kInt, orientation_radius, kPositive),
    EXTRACTION(10502, kByte, energy_threshold, kLow),
    EXTRACTION(10511, kInt, mask_radius, kPositive),
    EXTRACTION(10512, kByte, coherence_level, kLow),
    EXTRACTION(10513, kInt, singular_keep_radius, kPositive),
    EXTRACTION(10541, kInt, singular_disorder_radius, kPositive),
    EXTRACTION(10542, kInt, singular_circle_radius, kPositive),
    EXTRACTION(10600, kBool, adaptive_binarization, kSame),
    EXTRACTION(10601, kInt, density_radius, kPositive),
    EXTRACTION(10602, kInt, density_smoothing_radius, kPositive),
    EXTRACTION(10701, kInt, binarize_radius_good, kPositive),
    EXTRACTION(10702, kInt, binarize_radius_medium, kPositive),
    EXTRACTION(10703, kInt, binarize_radius_poor, kPositive),
    EXTRACTION(10711, kByte, density_good, kLow),
    EXTRACTION(10712, kByte, density_medium, kLow),
    EXTRACTION(10801, kInt, directional_radius, kPositive),
    EXTRACTION(10802, kInt, directional_passes, kPositive),
    EXTRACTION(11000, kBool, thinning_variant, kSame),
    EXTRACTION(11001, kInt, thinning_passes, kPositive),
    EXTRACTION(11101, kInt, gap_trace_length, kPositive),
    EXTRACTION(11102, kInt, gap_minimal_trace, kPositive),
    EXTRACTION(11103, kInt, gap_search_half_size, kPositive),
    EXTRACTION(11104, kByte, gap_angle_limit, kLow),
    EXTRACTION(11201, kInt, clean_branch_steps, kPositive),
    EXTRACTION(11202, kByte, clean_y_widest, kLow),
    EXTRACTION(11203, kByte, clean_bridge_widest, kLow),
    EXTRACTION(11204, kByte, clean_y_narrow_max, kLow),
    EXTRACTION(11205, kByte, clean_y_narrow_min, kLow),
    EXTRACTION(11206, kByte, clean_bridge_narrow_min, kLow),
    EXTRACTION(11207, kInt, clean_short_branch, kPositive),
    EXTRACTION(11208, kInt, clean_bridge_length, kPositive),
    EXTRACTION(11209, kInt, clean_short_bridge, kPositive),
    EXTRACTION(11210, kInt, clean_bridge_kept, kPositive),
    EXTRACTION(11211, kByte, clean_bridge_angle, kLow),
    EXTRACTION(11301, kInt, direction_trace_length, kPositive),
    EXTRACTION(11302, kInt, ending_minimal_trace, kPositive),
    EXTRACTION(11303, kInt, bifurcation_minimal_branch, kPositive),
    EXTRACTION(11304, kInt, curvature_window, kPositive),
    EXTRACTION(11401, kInt, density_filter_radius, kPositive),
    EXTRACTION(11402, kInt, density_filter_neighbours, kPositive),
    EXTRACTION(11403, kInt, minimal_distance, kPositive),
    EXTRACTION(11406, kInt, border_margin, kPositive),
    EXTRACTION(10011, kByte, minimal_quality, kLow),
    EXTRACTION(19001, kBool, return_orientations, kSame),
    EXTRACTION(19002, kBool, return_singular_points, kSame),
    EXTRACTION(19003, kBool, compute_curvature, kSame),
    EXTRACTION(19004, kBool, store_quality, kSame),
    EXTRACTION(10001, kBool, return_quality, kSame),
    CLAMPED(Block::kExtraction, ExtractionParams, 10002, returned_image, 0, 2),
    EXTRACTION(10099, kInt, maximal_size, kPositive),
    EXTRACTION(10098, kInt, minimal_size, kPositive),

    MATCHING(20101, kInt, max_pair_length, kPositive),
    MATCHING(20111, kInt, probe_pair_limit, kPositive),
    MATCHING(20112, kInt, candidate_pair_limit, kPositive),
    MATCHING(20102, kInt, min_pair_length, kPositive),
    MATCHING(20200, kBool, limited_pairs, kSame),
    MATCHING(20201, kInt, length_tolerance, kPositive),
    MATCHING(20202, kInt, angle_tolerance, kPositive),
    MATCHING(20211, kInt, type_factor, kPositive),
    MATCHING(20221, kInt, curvature_tolerance, kPositive),
    MATCHING(20231, kInt, quality_allowance, kPositive),
    MATCHING(20232, kInt, quality_range, kPositive),
    MATCHING(20291, kInt, normalization_count, kPositive),
    MATCHING(29001, kBool, use_types, kSame),
    MATCHING(29002, kBool, use_curvature, kSame),
    MATCHING(29003, kBool, use_quality, kSame),
    MATCHING(29004, kBool, use_orientations, kSame),
    MATCHING(29005, kBool, use_g, kSame),
    MATCHING(20300, kBool, apply_factors, kSame),
    CLAMPED(Block::kMatching, MatchingParams, 20401, selection_mode, 0, 2),
    CLAMPED(Block::kMatching, MatchingParams, 20500, second_pass, 0, 1),
    MATCHING(20501, kInt, stored_20501, kPositive),
    MATCHING(20502, kInt, stored_20502, kPositive),
    MATCHING(20600, kBool, scale_search, kSame),
    MATCHING(20001, kBool, raw_similarity, kSame),
};
// clang-format on

#undef EXTRACTION
#undef MATCHING
#undef CLAMPED

// The two factor parameters are arrays, of 8 and 4 integers. They do not fit the one-value rows of
// kTunables, so the getter and the setter handle them in their own cases.
constexpr int32_t kPairFactors = 20301;
constexpr int32_t kFinalFactors = 20302;

// A linear search that returns the first row with the id, so a duplicate further down would never
// be reached. Ids with their own case in the switches are not in the table and give nullptr here.
const ParameterInfo* FindTunable(int32_t id) {
  for (const ParameterInfo& info : kTunables) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

// Returns a byte address inside the context. Callers copy through memcpy according to the entry's
// type, and the address is valid only as long as the context.
uint8_t* Storage(EngineContext& context, const ParameterInfo& info) {
  uint8_t* base = info.block == Block::kExtraction ? reinterpret_cast<uint8_t*>(&context.extraction)
                                                   : reinterpret_cast<uint8_t*>(&context.matching);
  return base + info.offset;
}

// The type code of an id, or -5 when the id is unknown.
int32_t TypeOf(int32_t id) {
  // These ids are also handled in the getter and setter switches. A new parameter outside
  // kTunables needs a case here too, or its type query fails although reading it works.
  switch (id) {
    case 0:
      return DACTYRA_TYPE_QUERY;
    case 10:
    case 13:
      return DACTYRA_TYPE_TEXT;
    case 11:
    case 12:
      return DACTYRA_TYPE_UINT32;
    case 110:
    case 200:
    case 201:
    case 210:
    case 220:
    case 300:
    case 301:
    case DACTYRA_PARAM_MATCHING_PROFILE:
    case 1000:
    case 1001:
      return DACTYRA_TYPE_INT32;
    case 1002:
    case kPairFactors:
    case kFinalFactors:
      return DACTYRA_TYPE_INT32_ARRAY;
    case 1003:
      return DACTYRA_TYPE_TEXT_ARRAY;
    default:
      break;
  }
  const ParameterInfo* info = FindTunable(id);
  return info != nullptr ? info->type : DACTYRA_E_INVALID_ARGUMENT;
}

// Returns the length without the terminator, also when value is null. A caller can ask for the
// length first, allocate one byte more and call again.
int32_t ReadText(const char* text, void* value) {
  const size_t length = std::strlen(text);
  if (value != nullptr) std::memcpy(value, text, length + 1);
  return static_cast<int32_t>(length);
}

// Copies through memcpy, so value need not be aligned for an integer. A null value is an error
// here, unlike in ReadText, where it asks for the length.
int32_t WriteInt(void* value, int32_t result) {
  if (value == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  std::memcpy(value, &result, sizeof result);
  return 0;
}

// Level parameters 110 and 210 are read back from their two switches.
int32_t LevelOf(int32_t full, int32_t partial) {
  // The partial switch decides first. The switches can also be set one by one through their own
  // ids, so full on with partial off is possible, and it reads back as level 2.
  if (!partial) return 2;
  return full ? 0 : 1;
}

// Level 0 turns both switches on, 1 just the partial one and 2 neither. An unknown level returns
// an error with both switches untouched.
int32_t SetLevel(int32_t level, int32_t& full, int32_t& partial) {
  switch (level) {
    case 0:
      full = 1;
      partial = 1;
      return 0;
    case 1:
      full = 0;
      partial = 1;
      return 0;
    case 2:
      full = 0;
      partial = 0;
      return 0;
    default:
      return DACTYRA_E_INVALID_ARGUMENT;
  }
}

// Ids with a case of their own are answered first and the rest come from kTunables. The meaning of
// a non-negative result depends on the id: 0 for a plain value, a count for some of the arrays.
int32_t GetContextParameter(EngineContext& context, int32_t id, void* value) {
  const PublicParams& p = context.public_params;
  switch (id) {
    case 110:
      return WriteInt(value, LevelOf(context.extraction.return_orientations,
                                     context.extraction.compute_curvature));
    case 200:
      return WriteInt(value, p.matching_threshold);
    case 201:
      return WriteInt(value, p.maximal_rotation);
    case 210:
      return WriteInt(value,
                      LevelOf(context.matching.use_orientations, context.matching.use_curvature));
    case 220:
      return WriteInt(value, p.matching_speed);
    case 300:
      return WriteInt(value, p.generalization_threshold);
    case 301:
      return WriteInt(value, p.generalization_rotation);
    case DACTYRA_PARAM_MATCHING_PROFILE:
      return WriteInt(value, p.matching_profile);
    case 1000:
      return WriteInt(value, p.mode);
    case 1001:
      return WriteInt(value, kModeCount);
    case 1002:
      // A null value asks for the number of modes. With a buffer the ids are written and the
      // result is 0, unlike id 1003, which returns the count in both cases.
      if (value == nullptr) return kModeCount;
      for (int i = 0; i < kModeCount; ++i) {
        std::memcpy(static_cast<int32_t*>(value) + i, &kModes[i].id, sizeof(int32_t));
      }
      return 0;
    case 1003:
      if (value != nullptr) {
        char** names = static_cast<char**>(value);
        for (int i = 0; i < kModeCount; ++i) {
          // Entries are treated one by one, so a caller can pass nulls to learn the lengths and
          // then call again with buffers. The returned lengths must be replaced by real pointers
          // first, as the second call would otherwise write to them as addresses. Each buffer
          // needs the length plus one.
          if (names[i] != nullptr) {
            ReadText(kModes[i].name, names[i]);
          } else {
            // A null entry asks for the name's length, returned in place of the pointer.
            names[i] = reinterpret_cast<char*>(static_cast<intptr_t>(std::strlen(kModes[i].name)));
          }
        }
      }
      return kModeCount;
    case kPairFactors:
      // The count is returned whether or not anything is copied, so a null value serves to ask for
      // the size. The buffer must hold 8 integers.
      if (value != nullptr) std::memcpy(value, context.matching.pair_factors, 8 * sizeof(int32_t));
      return 8;
    case kFinalFactors:
      if (value != nullptr) std::memcpy(value, context.matching.final_factors, 4 * sizeof(int32_t));
      return 4;
    default:
      break;
  }
  // The id is looked up before value is tested, so an unknown id reports
  // DACTYRA_E_INVALID_PARAMETER even with a null value.
  const ParameterInfo* info = FindTunable(id);
  if (info == nullptr) return DACTYRA_E_INVALID_PARAMETER;
  if (value == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  const uint8_t* storage = Storage(context, *info);
  // A byte parameter fills just the first byte of the caller's variable. The other bytes keep what
  // they held, so the caller should read it into a byte.
  std::memcpy(value, storage, info->type == DACTYRA_TYPE_BYTE ? 1 : sizeof(int32_t));
  return 0;
}

// Both bounds are included: with 0 and 120, a value of 150 becomes 120 and -5 becomes 0.
int32_t Clamp(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : (value > high ? high : value);
}

// The value arrives as intptr_t because the two factor ids pass a pointer in it. They use raw, and
// the other ids use the 32-bit value.
int32_t SetContextParameter(EngineContext& context, int32_t id, intptr_t raw) {
  const int32_t value = static_cast<int32_t>(raw);
  PublicParams& p = context.public_params;
  switch (id) {
    case 110:
      return SetLevel(value, context.extraction.return_orientations,
                      context.extraction.compute_curvature);
    case 200:
      // Out-of-range thresholds and rotations are corrected silently and reported as success, so a
      // caller that needs the effective value has to read it back.
      p.matching_threshold = value < 0 ? 0 : value;
      return 0;
    case 201:
      p.maximal_rotation = Clamp(value, 0, 120);
      return 0;
    case 210:
      return SetLevel(value, context.matching.use_orientations, context.matching.use_curvature);
    case 220:
      if (value != DACTYRA_SPEED_LOW && value != DACTYRA_SPEED_HIGH) {
        return DACTYRA_E_INVALID_ARGUMENT;
      }
      p.matching_speed = value;
      // The speed is stored first because ApplyMatchingHalf receives nothing but the context and
      // has to find the new choice there.
      ApplyMatchingHalf(context);
      return 0;
    case 300:
      p.generalization_threshold = value < 0 ? 0 : value;
      return 0;
    case 301:
      p.generalization_rotation = Clamp(value, 0, 120);
      return 0;
    case DACTYRA_PARAM_MATCHING_PROFILE:
      // An unknown profile is rejected, not clamped, so the previous choice stays in force.
      if (value != DACTYRA_PROFILE_STANDARD && value != DACTYRA_PROFILE_ACCURATE) {
        return DACTYRA_E_INVALID_ARGUMENT;
      }
      p.matching_profile = value;
      return 0;
    case 1000: {
      const EngineMode* mode = FindMode(value);
      // The mode is looked up before anything is applied, so an unknown id leaves the context as
      // it was.
      if (mode == nullptr) return DACTYRA_E_INVALID_ARGUMENT;
      ApplyMode(context, *mode);
      return 0;
    }
    case 1001:
    case 1002:
    case 1003:
      return DACTYRA_E_READ_ONLY;
    case kPairFactors: {
      const auto* values = reinterpret_cast<const int32_t*>(raw);
      // A null pointer changes nothing and still returns the count. The values are copied without
      // range checks, and the caller's array must hold 8 integers.
      if (values != nullptr)
        std::memcpy(context.matching.pair_factors, values, 8 * sizeof(int32_t));
      return 8;
    }
    case kFinalFactors: {
      const auto* values = reinterpret_cast<const int32_t*>(raw);
      if (values != nullptr) {
        std::memcpy(context.matching.final_factors, values, 4 * sizeof(int32_t));
      }
      // Success is the count here, not 0, so callers should test for a negative result to detect
      // failure.
      return 4;
    }
    default:
      break;
  }
  const ParameterInfo* info = FindTunable(id);
  if (info == nullptr) return DACTYRA_E_INVALID_PARAMETER;
  uint8_t* storage = Storage(context, *info);
  // Byte parameters keep the low eight bits: 300 is stored as 44 and -1 as 255. They must leave
  // before the four-byte copy below, which would overwrite the neighbouring fields.
  if (info->type == DACTYRA_TYPE_BYTE) {
    *storage = static_cast<uint8_t>(value & 0xFF);
    return 0;
  }
  int32_t stored = value;
  // A value of -7 is stored as 0 for a non-negative parameter, and 5 becomes 2 for one clamped to
  // 0..2. Under kUnchanged the number goes in as given, so a boolean set to 5 reads back as 5.
  if (info->rule == Rule::kNonNegative && stored < 0) stored = 0;
  if (info->rule == Rule::kClamp) stored = Clamp(stored, info->low, info->high);
  std::memcpy(storage, &stored, sizeof stored);
  return 0;
}

}  // namespace
}  // namespace dactyra

extern "C" {

DACTYRA_API int32_t EngineGetParameter(int32_t id, void* value, EngineContext* ctx) {
  if (id == 0) {
    // For id 0 the value argument is not an address: it carries the id whose type is wanted.
    // Nothing is written through it, and the type code is the return value.
    return dactyra::TypeOf(static_cast<int32_t>(reinterpret_cast<intptr_t>(value)));
  }
  if (id < 0 || id > 29999) return DACTYRA_E_INVALID_PARAMETER;
  // The ids below 100 describe the engine itself and are answered before the context is resolved,
  // so they can be read before EngineInitialize.
  if (id < 100) {
    switch (id) {
      case 10:
        return dactyra::ReadText(dactyra::kEngineName, value);
      case 11:
        return dactyra::WriteInt(value, static_cast<int32_t>(dactyra::kVersion));
      case 12:
        return dactyra::WriteInt(value, static_cast<int32_t>(dactyra::kVersionBuild));
      case 13:
        return dactyra::ReadText(dactyra::kNotice, value);
      default:
        return DACTYRA_E_INVALID_PARAMETER;
    }
  }
  EngineContext* context = dactyra::ResolveContext(ctx);
  if (context == nullptr) return DACTYRA_E_NOT_INITIALIZED;
  return dactyra::GetContextParameter(*context, id, value);
}

DACTYRA_API int32_t EngineSetParameter(int32_t id, intptr_t value, EngineContext* ctx) {
  if (id < 0 || id > 29999) return DACTYRA_E_INVALID_PARAMETER;
  if (id < 100) {
    // Tells ids that exist but cannot be written from ids that do not exist: 13 gives
    // DACTYRA_E_READ_ONLY and 14 gives DACTYRA_E_INVALID_PARAMETER. Neither needs a context.
    const bool read_only = id == 0 || id == 10 || id == 11 || id == 12 || id == 13;
    return read_only ? DACTYRA_E_READ_ONLY : DACTYRA_E_INVALID_PARAMETER;
  }
  EngineContext* context = dactyra::ResolveContext(ctx);
  if (context == nullptr) return DACTYRA_E_NOT_INITIALIZED;
  // The settings stay fixed from EngineIdentifyStart to EngineIdentifyEnd, so every candidate is
  // matched under those the probe was prepared with. Reading parameters remains possible
  // meanwhile.
  if (context->identifying) return DACTYRA_E_INVALID_MODE;
  return dactyra::SetContextParameter(*context, id, value);
}

}  // extern "C"
