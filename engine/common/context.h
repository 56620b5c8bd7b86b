// The engine context: every parameter block, the matcher workspace and the identification
// state. One context is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "dactyra/engine.h"

namespace dactyra {

// Extraction tunables (ids 10000..19999), in their stored order. Booleans are int32,
// zero = false; the ids are given beside each field.
struct ExtractionParams {
  int32_t crop = 0;                        // 10100
  uint8_t crop_threshold = 30;             // 10101
  int32_t margin_fill = 0;                 // 10210
  uint8_t margin_bright = 230;             // 10211
  int32_t margin_edge_rows = 5;            // 10212
  int32_t margin_edge_rank = 30;           // 10213
  int32_t margin_extension_rows = 2;       // 10214
  int32_t mean_radius = 2;                 // 10401
  int32_t deviation_radius = 64;           // 10402
  int32_t second_smoothing = 0;            // 10391
  int32_t orientation_radius = 6;          // 10501
  uint8_t energy_threshold = 70;           // 10502
  int32_t mask_radius = 8;                 // 10511
  uint8_t coherence_level = 70;            // 10512
  int32_t singular_keep_radius = 8;        // 10513
  int32_t singular_disorder_radius = 2;    // 10541
  int32_t singular_circle_radius = 20;     // 10542
  int32_t adaptive_binarization = 1;       // 10600
  int32_t density_radius = 16;             // 10601
  int32_t density_smoothing_radius = 16;   // 10602
  int32_t binarize_radius_good = 1;        // 10701
  int32_t binarize_radius_medium = 2;      // 10702
  int32_t binarize_radius_poor = 3;        // 10703
  uint8_t density_good = 160;              // 10711
  uint8_t density_medium = 140;            // 10712
  int32_t directional_radius = 6;          // 10801
  int32_t directional_passes = 3;          // 10802
  int32_t thinning_variant = 0;            // 11000
  int32_t thinning_passes = 6;             // 11001
  int32_t gap_trace_length = 5;            // 11101
  int32_t gap_minimal_trace = 3;           // 11102
  int32_t gap_search_half_size = 8;        // 11103
  uint8_t gap_angle_limit = 110;           // 11104
  int32_t clean_branch_steps = 15;         // 11201: steps traced along each branch of a fork
  uint8_t clean_y_widest = 110;            // 11202: a Y fork's widest angle exceeds this
  uint8_t clean_bridge_widest = 93;        // 11203: a bridge fork's widest angle exceeds this
  uint8_t clean_y_narrow_max = 70;         // 11204: a Y fork's other two angles stay below this
  uint8_t clean_y_narrow_min = 50;         // 11205: ... and above this
  uint8_t clean_bridge_narrow_min = 30;    // 11206: a bridge fork's others: above this, below 11203
  int32_t clean_short_branch = 5;          // 11207: branches up to this long count as short
  int32_t clean_bridge_length = 8;         // 11208: bridges shorter than this are erased
  int32_t clean_short_bridge = 3;          // 11209: short bridges are at most this long
  int32_t clean_bridge_kept = 2;           // 11210: pixels kept black beside an erased bridge
  uint8_t clean_bridge_angle = 40;         // 11211: largest branch angle beside a short bridge
  int32_t direction_trace_length = 10;     // 11301
  int32_t ending_minimal_trace = 9;        // 11302
  int32_t bifurcation_minimal_branch = 5;  // 11303
  int32_t curvature_window = 5;            // 11304
  int32_t density_filter_radius = 8;       // 11401
  int32_t density_filter_neighbours = 5;   // 11402
  int32_t minimal_distance = 3;            // 11403
  int32_t border_margin = 5;               // 11406
  uint8_t minimal_quality = 100;           // 10011
  int32_t return_orientations = 0;         // 19001
  int32_t return_singular_points = 0;      // 19002
  int32_t compute_curvature = 1;           // 19003
  int32_t store_quality = 1;               // 19004
  int32_t return_quality = 0;              // 10001
  int32_t returned_image = 1;              // 10002: 0 none, 1 binarized, 2 skeleton
  int32_t maximal_size = 1024;             // 10099
  int32_t minimal_size = 16;               // 10098
};

// Matching tunables (ids 20000..29999), one contiguous record handed to the matcher.
struct MatchingParams {
  int32_t max_pair_length = 60;        // 20101 Lmax
  int32_t probe_pair_limit = 150;      // 20111 Np
  int32_t candidate_pair_limit = 300;  // 20112 Nc
  int32_t min_pair_length = 20;        // 20102 Lmin
  int32_t limited_pairs = 0;           // 20200 X
  int32_t length_tolerance = 12;       // 20201 E
  int32_t angle_tolerance = 8;         // 20202 F
  int32_t type_factor = 1500;          // 20211 Kt
  int32_t curvature_tolerance = 30;    // 20221 Kc
  int32_t quality_allowance = 20;      // 20231 Kq0
  int32_t quality_range = 60;          // 20232 Kq
  int32_t normalization_count = 50;    // 20291 J
  int32_t pair_factors[8] = {};        // 20301 A
  int32_t final_factors[4] = {};       // 20302 B
  int32_t use_types = 1;               // 29001 T
  int32_t use_curvature = 1;           // 29002 C
  int32_t use_quality = 1;             // 29003 Q
  int32_t use_orientations = 0;        // 29004 O
  int32_t use_g = 0;                   // 29005 G
  int32_t apply_factors = 1;           // 20300 Fx
  int32_t selection_mode = 2;          // 20401 Sel
  int32_t second_pass = 0;             // 20500 P2
  int32_t stored_20501 = 20;           // 20501
  int32_t stored_20502 = 500;          // 20502
  int32_t scale_search = 0;            // 20600 Sc
  int32_t raw_similarity = 0;          // 20001 Raw
};

// Public parameters (ids 200..1000).
struct PublicParams {
  int32_t matching_speed = 256;           // 220
  int32_t maximal_rotation = 120;         // 201
  int32_t matching_threshold = 48;        // 200
  int32_t generalization_rotation = 120;  // 301
  int32_t generalization_threshold = 60;  // 300
  int32_t mode = 0;                       // 1000
  int32_t matching_profile = 0;           // 400: DACTYRA_PROFILE_STANDARD or _ACCURATE
};

class MatcherWorkspace;  // matching state, defined by the matcher

// Frees a workspace; defined by the matcher.
void DeleteMatcherWorkspace(MatcherWorkspace* workspace);

struct WorkspaceDeleter {
  void operator()(MatcherWorkspace* workspace) const { DeleteMatcherWorkspace(workspace); }
};

class AccurateWorkspace;  // the accurate profile's matching state
void DeleteAccurateWorkspace(AccurateWorkspace* workspace);
struct AccurateWorkspaceDeleter {
  void operator()(AccurateWorkspace* workspace) const { DeleteAccurateWorkspace(workspace); }
};

}  // namespace dactyra

struct EngineContext {
  dactyra::ExtractionParams extraction;
  dactyra::MatchingParams matching;
  dactyra::PublicParams public_params;
  std::unique_ptr<dactyra::MatcherWorkspace, dactyra::WorkspaceDeleter> workspace;
  int32_t identifying = 0;
  std::unique_ptr<dactyra::AccurateWorkspace, dactyra::AccurateWorkspaceDeleter> accurate_workspace;
};
