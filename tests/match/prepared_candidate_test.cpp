// Prepared candidates: a record's block gives exactly the results of matching the record,
// whatever the matching parameters are when it is used, and a block that does not belong to
// the record is refused, never read out of bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/match/match_test_prints.h"

namespace dactyra::test {
namespace {

// Writes into a buffer of the largest size, then trims it to the size reported. The size starts at
// -1, so a call that leaves it unset fails the check below.
std::vector<uint8_t> Prepare(const std::vector<uint8_t>& record, EngineContext* context) {
  std::vector<uint8_t> block(DACTYRA_MAX_PREPARED_SIZE);
  int32_t size = -1;
  EXPECT_EQ(EnginePrepareCandidate(record.data(), block.data(), &size, context), 0);
  EXPECT_GT(size, 0);
  // A failed call gives an empty block; casting a negative size directly would ask for an enormous
  // vector.
  block.resize(static_cast<size_t>(size > 0 ? size : 0));
  return block;
}

// A grid of rows x columns minutiae `step` units apart.
std::vector<Minutia> Grid(int rows, int columns, int step) {
  std::vector<Minutia> grid;
  // Fills row by row: with 9 columns, k = 10 is row 1, column 1. Types alternate between 1 and 2,
  // and directions step by 37 modulo 240, so k = 7 gets 259 - 240 = 19 and neighbours differ.
  for (int k = 0; k < rows * columns; ++k) {
    Minutia m{};
    m.x = 100 + step * (k % columns);
    m.y = 100 + step * (k / columns);
    m.type = 1 + k % 2;
    m.direction = static_cast<uint8_t>((k * 37) % 240);
    m.curvature = static_cast<uint8_t>(k % 50);
    m.quality = static_cast<uint8_t>(100 + k % 100);
    grid.push_back(m);
  }
  return grid;
}

// Prints of several sizes: a rotated and shifted copy of one, a small piece of it (whose short
// pairs cut the tables of the candidates it meets), a dense print (more pairs than a limited
// candidate takes), others drawn apart.
std::vector<std::vector<uint8_t>> Prints() {
  // The order matters to the callers: blocks are matched to prints by index, and the test of the
  // profile switch looks into the block of print 0.
  std::vector<std::vector<uint8_t>> prints;
  const auto base = DrawMinutiae(3, 45);
  prints.push_back(Record(base));
  prints.push_back(Record(Rotate(base, 12, 200, 250)));
  // The eight minutiae nearest the first one.
  std::vector<Minutia> piece = base;
  // Distances are measured from base[0], not piece[0], because the sort moves the elements of
  // piece while it runs. Squared distances give the same order as real ones.
  std::sort(piece.begin(), piece.end(), [&](const Minutia& a, const Minutia& b) {
    const auto distance = [&](const Minutia& m) {
      return (m.x - base[0].x) * (m.x - base[0].x) + (m.y - base[0].y) * (m.y - base[0].y);
    };
    return distance(a) < distance(b);
  });
  piece.resize(8);
  prints.push_back(Record(piece));
  prints.push_back(Record(Grid(9, 9, 12)));
  prints.push_back(Record(DrawMinutiae(4, 30)));
  prints.push_back(Record(DrawMinutiae(5, 60)));
  prints.push_back(Record(DrawMinutiae(6, 2)));
  prints.push_back(Record({}));
  return prints;
}

// The result and the full details of every ordered pair, matched from the candidates' records
// (blocks null) or with their blocks.
std::vector<std::vector<uint8_t>> MatchAll(const std::vector<std::vector<uint8_t>>& prints,
                                           const std::vector<std::vector<uint8_t>>* blocks,
                                           EngineContext* context) {
  // One entry for each probe and candidate, probe by probe, so two runs over the same prints line
  // up entry for entry.
  std::vector<std::vector<uint8_t>> results;
  auto details = std::make_unique<MatchDetails>();
  for (const auto& probe : prints) {
    // Each probe has its own identification, ended before the next one starts; the matching calls
    // are only accepted in between.
    EXPECT_EQ(EngineIdentifyStart(probe.data(), context), 0);
    for (size_t c = 0; c < prints.size(); ++c) {
      // The whole structure is compared byte for byte, padding included. Filling it with one
      // pattern makes the bytes a call leaves alone equal in both runs. The size must be set after
      // the fill, which would otherwise overwrite it.
      std::memset(details.get(), 0x5A, sizeof(MatchDetails));
      details->size = DACTYRA_MATCH_DETAILS_FULL;
      const int32_t result =
          blocks == nullptr ? EngineIdentifyNext(prints[c].data(), details.get(), context)
                            : EngineIdentifyNextPrepared(prints[c].data(), (*blocks)[c].data(),
                                                         static_cast<int32_t>((*blocks)[c].size()),
                                                         details.get(), context);
      // The return value goes in front of the details, so a differing error code or similarity
      // shows even when the details agree.
      std::vector<uint8_t> bytes(sizeof(result) + sizeof(MatchDetails));
      std::memcpy(bytes.data(), &result, sizeof(result));
      std::memcpy(bytes.data() + sizeof(result), details.get(), sizeof(MatchDetails));
      results.push_back(std::move(bytes));
    }
    EXPECT_EQ(EngineIdentifyEnd(context), 0);
  }
  return results;
}

// A named list of parameter changes; the name is printed when the results differ.
struct Setting {
  const char* why;
  std::vector<std::pair<int32_t, intptr_t>> parameters;
};

// Each setting is applied over "General" at speed High with raw similarities at threshold 0.
const Setting kSettings[] = {
    {"the default speed", {}},
    {"speed Low: longer pairs", {{DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_LOW}}},
    {"the limited mode (General Old), which caps and cuts the candidate's pairs",
     {{DACTYRA_PARAM_MODE, 1}}},
    {"the limited mode at speed Low",
     {{DACTYRA_PARAM_MODE, 1}, {DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_LOW}}},
    {"a short length tolerance: the candidate's pairs are cut below the longest",
     {{matching_param::kLengthTolerance, 2}}},
    {"no angle tolerance in limited mode: no pair agrees",
     {{DACTYRA_PARAM_MODE, 1}, {matching_param::kAngleTolerance, 0}}},
    {"an angle tolerance beyond half the circle: runs repeat lists",
     {{matching_param::kAngleTolerance, 130}}},
    {"the second pass with the roles swapped", {{matching_param::kSecondPass, 1}}},
    {"the scale search, which stretches the candidate", {{matching_param::kScaleSearch, 1}}},
    {"orientations on", {{matching_param::kUseOrientations, 1}}},
    {"the accurate profile, whose blocks keep the records' nearest neighbours",
     {{DACTYRA_PARAM_MATCHING_PROFILE, DACTYRA_PROFILE_ACCURATE}}},
};

// The two common parameters come first and the setting's own follow in the order listed, so a
// setting could override them.
void Apply(const Setting& setting, ScopedContext& context) {
  context.Set(DACTYRA_PARAM_RAW_SIMILARITY, 1);
  context.Set(DACTYRA_PARAM_MATCHING_THRESHOLD, 0);
  for (const auto& [id, value] : setting.parameters) context.Set(id, value);
}

// Blocks are made and used in the same context here, so they are made under the very parameters
// they are matched with. Each setting gets a new context, so no parameter carries over to the
// next.
TEST(PreparedCandidateTest, BlocksGiveTheResultsOfTheRecordsUnderEverySetting) {
  const auto prints = Prints();
  for (const Setting& setting : kSettings) {
    ScopedContext context;
    Apply(setting, context);
    std::vector<std::vector<uint8_t>> blocks;
    for (const auto& print : prints) blocks.push_back(Prepare(print, context.get()));
    EXPECT_EQ(MatchAll(prints, &blocks, context.get()), MatchAll(prints, nullptr, context.get()))
        << setting.why;
  }
}

// The blocks are made once, under the default speed, and then used under every setting. A block
// that does not suit the current parameters must neither change a result nor cause an error: for
// example, the speed Low setting receives blocks made without its longer pairs.
TEST(PreparedCandidateTest, BlocksOfOtherParametersStillGiveTheResultsOfTheRecords) {
  const auto prints = Prints();
  ScopedContext preparing;
  Apply(kSettings[0], preparing);
  std::vector<std::vector<uint8_t>> blocks;
  for (const auto& print : prints) blocks.push_back(Prepare(print, preparing.get()));
  for (const Setting& setting : kSettings) {
    ScopedContext context;
    Apply(setting, context);
    EXPECT_EQ(MatchAll(prints, &blocks, context.get()), MatchAll(prints, nullptr, context.get()))
        << setting.why;
  }
}

// Takes one context from the standard profile to the accurate one and back, and compares it with
// contexts that have not made the switch. Anything the context retains from the earlier profile
// would show as a difference.
TEST(PreparedCandidateTest, AccurateBlocksAfterASwitchOfProfileGiveWhatAFreshContextGives) {
  const auto prints = Prints();
  ScopedContext switched;
  Apply(kSettings[0], switched);
  std::vector<std::vector<uint8_t>> standard_blocks, accurate_blocks;
  for (const auto& print : prints) standard_blocks.push_back(Prepare(print, switched.get()));
  switched.Set(DACTYRA_PARAM_MATCHING_PROFILE, DACTYRA_PROFILE_ACCURATE);
  for (size_t k = 0; k < prints.size(); ++k) {
    const auto& old = standard_blocks[k];
    // An outdated block is still well formed, so the answer is 0 and not an error; the block made
    // just after the switch answers 1.
    EXPECT_EQ(EnginePreparedIsCurrent(old.data(), static_cast<int32_t>(old.size()), switched.get()),
              0);
    accurate_blocks.push_back(Prepare(prints[k], switched.get()));
    const auto& block = accurate_blocks[k];
    EXPECT_EQ(
        EnginePreparedIsCurrent(block.data(), static_cast<int32_t>(block.size()), switched.get()),
        1);
  }
  // The edges' form for a print with minutiae (form byte 2, past the header).
  EXPECT_EQ(accurate_blocks[0][3], 2);
  // The counts start at offset 58, one byte for each of the 45 minutiae asked for in print 0. A
  // size above 103 therefore means that edges follow the counts.
  EXPECT_GT(accurate_blocks[0].size(), size_t{58 + 45});

  // Reaches the accurate profile before it has prepared or matched anything, which makes it the
  // reference for the switched context.
  ScopedContext fresh;
  Apply(kSettings[0], fresh);
  fresh.Set(DACTYRA_PARAM_MATCHING_PROFILE, DACTYRA_PROFILE_ACCURATE);
  const auto expected = MatchAll(prints, nullptr, fresh.get());
  EXPECT_EQ(MatchAll(prints, &accurate_blocks, switched.get()), expected);
  // The standard profile's blocks serve nothing here; the records give the same.
  EXPECT_EQ(MatchAll(prints, &standard_blocks, switched.get()), expected);

  // And back: the accurate blocks serve nothing to the standard profile.
  switched.Set(DACTYRA_PARAM_MATCHING_PROFILE, DACTYRA_PROFILE_STANDARD);
  // The reference for the way back: it has stayed in the standard profile throughout.
  ScopedContext standard;
  Apply(kSettings[0], standard);
  EXPECT_EQ(MatchAll(prints, &accurate_blocks, switched.get()),
            MatchAll(prints, nullptr, standard.get()));
}

// One block is made under the context's initial parameters and then asked about after each change.
// The block itself is not touched, so a 0 can turn back into a 1 once the parameter is restored.
TEST(PreparedCandidateTest, BlocksTellWhetherTheyFitTheParameters) {
  const auto record = Record(DrawMinutiae(8));
  ScopedContext context;
  const auto block = Prepare(record, context.get());
  const auto size = static_cast<int32_t>(block.size());
  // One parameter change and the answer expected after it: 1 when the block fits the parameters, 0
  // when it does not.
  struct Step {
    const char* why;
    int32_t id;
    intptr_t value;
    int32_t fits;
  };
  // The steps build on each other in a single context. Each change that makes the block unfit is
  // undone by the next step, so a new one should come with its own way back; otherwise the later
  // steps would expect the wrong answer.
  const Step steps[] = {
      {"the threshold is not a pair-table parameter", DACTYRA_PARAM_MATCHING_THRESHOLD, 10, 1},
      {"speed Low lengthens the pairs", DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_LOW, 0},
      {"back at High", DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_HIGH, 1},
      {"the limited mode takes other pairs", DACTYRA_PARAM_MODE, 1, 0},
      {"back to General", DACTYRA_PARAM_MODE, 0, 1},
      {"the limited switch alone", matching_param::kLimitedPairs, 1, 0},
      {"back without it", matching_param::kLimitedPairs, 0, 1},
      {"the accurate profile's blocks keep neighbours, not pairs", DACTYRA_PARAM_MATCHING_PROFILE,
       DACTYRA_PROFILE_ACCURATE, 0},
      {"back to the standard profile", DACTYRA_PARAM_MATCHING_PROFILE, DACTYRA_PROFILE_STANDARD, 1},
  };
  for (const Step& step : steps) {
    context.Set(step.id, step.value);
    EXPECT_EQ(EnginePreparedIsCurrent(block.data(), size, context.get()), step.fits) << step.why;
  }
}

// Seven bits name the indices 0 to 127, and the grid has 10 x 20 = 200 minutiae. Preparing such a
// print must still succeed and give a block that is not empty, since the helper checks both, and
// matching with it must give the record's results.
TEST(PreparedCandidateTest, PrintsBeyondSevenBitIndicesAreMatchedFromTheirRecords) {
  // 200 minutiae 12 units apart: more than a block's indices can name.
  std::vector<std::vector<uint8_t>> prints{Record(Grid(10, 20, 12)), Record(DrawMinutiae(9))};
  ScopedContext context;
  Apply(kSettings[0], context);
  std::vector<std::vector<uint8_t>> blocks;
  for (const auto& print : prints) blocks.push_back(Prepare(print, context.get()));
  EXPECT_EQ(MatchAll(prints, &blocks, context.get()), MatchAll(prints, nullptr, context.get()));
}

TEST(PreparedCandidateTest, TheLargestBlockFitsTheBound) {
  // 128 minutiae packed within 40 units: every pair is stored at speed Low.
  std::vector<Minutia> dense;
  // 128 is the most minutiae seven-bit indices can name. They form 128 * 127 / 2 = 8128 pairs,
  // which at two bytes each from offset 58 make 16314 bytes when every pair is stored. The grid
  // spans 40 by 33 units, so no two minutiae are more than about 52 apart.
  for (int k = 0; k < 128; ++k) {
    Minutia m{};
    m.x = 100 + 4 * (k % 11);
    m.y = 100 + 3 * (k / 11);
    m.direction = static_cast<uint8_t>(k);
    m.curvature = 255;
    m.quality = 255;
    dense.push_back(m);
  }
  ScopedContext context;
  context.Set(DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_LOW);
  // Pairs from length 1 on.
  context.Set(20102, 0);
  EXPECT_EQ(Prepare(Record(dense), context.get()).size(),
            static_cast<size_t>(DACTYRA_MAX_PREPARED_SIZE));
}

// A block made for one record, changed in one way; the record is still the one it was made
// for unless the case says otherwise. Past the record's hash the standard profile's blocks
// hold pairs and the accurate profile's the edges to each minutia's nearest neighbours.
struct Damage {
  const char* why;
  std::function<void(std::vector<uint8_t>&)> change;
  // Starts from the block of the other print instead of the record's own.
  bool other_record = false;
  // The two profiles lay out the bytes past the header differently, so a change aimed at one form
  // is skipped for the other.
  bool standard_only = false;
  bool accurate_only = false;
  bool only_the_record_tells = false;  // the block alone looks sound
};

// Offsets of the block layout (engine/match/prepared_candidate.h).
constexpr size_t kMinutiaCount = 25;
// The list bits fill the 30 bytes from here up to kPairs.
constexpr size_t kListBits = 28;
constexpr size_t kPairs = 58;

// Stores the low byte first: 0x4085 becomes 0x85, 0x40. The pairs are counted from 0 and take two
// bytes each, so pair 3 lies at offsets 64 and 65.
void SetPair(std::vector<uint8_t>& block, size_t k, uint16_t code) {
  block[kPairs + 2 * k] = static_cast<uint8_t>(code);
  block[kPairs + 2 * k + 1] = static_cast<uint8_t>(code >> 8);
}

// The inverse of SetPair. The shift binds tighter than the OR, so only the second byte is moved
// up.
uint16_t Pair(const std::vector<uint8_t>& block, size_t k) {
  return static_cast<uint16_t>(block[kPairs + 2 * k] | block[kPairs + 2 * k + 1] << 8);
}

// Can set bits but not clear them. ORing 0x7F into a seven-bit index gives 127 whatever it was
// before, which is past the end of a print of 40 minutiae.
void OrPair(std::vector<uint8_t>& block, size_t k, uint16_t bits) {
  SetPair(block, k, static_cast<uint16_t>(Pair(block, k) | bits));
}

// The accurate profile's edges: a count per minutia from kPairs on, then three bytes an edge
// (the other minutia, the length, the bearing), minutia by minutia.
size_t Edges(const std::vector<uint8_t>& block) {
  // With 40 minutiae the edges start at 58 + 40 = 98. Edge e begins three bytes further for each
  // edge before it, so offset 4 from here is the length of the second edge and offset 8 the
  // bearing of the third.
  return kPairs + block[kMinutiaCount];
}

// The first minutia with `count` edges (any edges for -1), other than `besides`.
size_t MinutiaWith(const std::vector<uint8_t>& block, int count, size_t besides = SIZE_MAX) {
  for (size_t i = 0; i < block[kMinutiaCount]; ++i) {
    const int edges = block[kPairs + i];
    // Because edges are stored minutia by minutia, the first minutia with any edges owns the first
    // edge in the block. The damage that links a minutia to itself relies on this.
    if (i != besides && (count < 0 ? edges > 0 : edges == count)) return i;
  }
  // Reports the failure but still returns an index, so the caller's change can run to its end.
  ADD_FAILURE() << "no minutia with " << count << " edges";
  return 0;
}

// The flags after each change are given by position, in the order of the struct: another record,
// standard only, accurate only, only the record tells. A new flag belongs at the end of the
// struct, or the existing entries would shift.
const Damage kDamages[] = {
    {"the block of another record", [](std::vector<uint8_t>&) {}, true},
    {"not a block: its signature", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
    {"a version this engine does not know", [](std::vector<uint8_t>& b) { b[2] = 9; }},
    {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); }},
    {"shorter than its header", [](std::vector<uint8_t>& b) { b.resize(20); }},
    {"a changed record hash", [](std::vector<uint8_t>& b) { b[12] ^= 1; }, false, false, false,
     true},
    {"more minutiae than the record has", [](std::vector<uint8_t>& b) { ++b[kMinutiaCount]; },
     false, false, false, true},
    {"a minutia index past the print", [](std::vector<uint8_t>& b) { OrPair(b, 3, 0x7F); }, false,
     true},
    {"a second index past the print", [](std::vector<uint8_t>& b) { OrPair(b, 5, 0x7F << 7); },
     false, true},
    {"the unused bit set", [](std::vector<uint8_t>& b) { OrPair(b, 7, 0x8000); }, false, true},
    {"the first pair starts no list",
     [](std::vector<uint8_t>& b) { SetPair(b, 0, static_cast<uint16_t>(Pair(b, 0) & 0x3FFF)); },
     false, true},
    {"more list starts than lists",
     [](std::vector<uint8_t>& b) {
       // Marks every pair as the start of a list, and so needs the number of pairs, which is the
       // bytes past kPairs divided by two.
       for (size_t k = 0; k < (b.size() - kPairs) / 2; ++k) OrPair(b, k, 0x4000);
     },
     false, true},
    {"a list bit without its pairs",
     [](std::vector<uint8_t>& b) {
       // Sets every list bit, so the block claims lists for which it holds no pairs.
       for (size_t k = kListBits; k < kPairs; ++k) b[k] = 0xFF;
     },
     false, true},
    {"an edge to a minutia past the print",
     [](std::vector<uint8_t>& b) { b[Edges(b)] = b[kMinutiaCount]; }, false, false, true},
    {"an edge from a minutia to itself",
     [](std::vector<uint8_t>& b) { b[Edges(b)] = static_cast<uint8_t>(MinutiaWith(b, -1)); }, false,
     false, true},
    {"a minutia with more edges than it has neighbours, the total kept",
     [](std::vector<uint8_t>& b) {
       // Moves one edge count from another minutia to one that already has six, making it seven.
       // The sum stays the same, so a check of the total alone would not notice. The second search
       // leaves out the first minutia, as otherwise the two changes could cancel out.
       const size_t full = MinutiaWith(b, 6);
       --b[kPairs + MinutiaWith(b, -1, full)];
       ++b[kPairs + full];
     },
     false, false, true},
    {"edge counts that do not add up to the edges",
     [](std::vector<uint8_t>& b) { --b[kPairs + MinutiaWith(b, -1)]; }, false, false, true},
    {"more edges named than the block holds", [](std::vector<uint8_t>& b) { ++b[26]; }, false,
     false, true},
    {"an edge of length 0", [](std::vector<uint8_t>& b) { b[Edges(b) + 1] = 0; }, false, false,
     true},
    {"an edge longer than the longest", [](std::vector<uint8_t>& b) { b[Edges(b) + 4] = 201; },
     false, false, true},
    {"a bearing beyond the circle", [](std::vector<uint8_t>& b) { b[Edges(b) + 8] = 240; }, false,
     false, true},
};

// Each damage is tried on a block of the profile it applies to, first without the record where the
// block alone gives it away, then in a real matching call with the record at hand.
TEST(PreparedCandidateTest, BlocksThatDoNotBelongAreRefused) {
  const auto record = Record(DrawMinutiae(10, 40));
  const auto probe = Record(DrawMinutiae(11, 40));
  for (const bool accurate : {false, true}) {
    ScopedContext context;
    Apply(kSettings[0], context);
    if (accurate) context.Set(DACTYRA_PARAM_MATCHING_PROFILE, DACTYRA_PROFILE_ACCURATE);
    const auto genuine = Prepare(record, context.get());
    const auto other = Prepare(probe, context.get());
    for (const Damage& damage : kDamages) {
      if ((accurate && damage.standard_only) || (!accurate && damage.accurate_only)) continue;
      // A fresh copy each time, so that damages do not add up and each refusal has a single cause.
      std::vector<uint8_t> block = damage.other_record ? other : genuine;
      damage.change(block);
      // Another record's block is sound in itself, and so are those marked as told only by the
      // record. For these, just the matching call below can find the mismatch.
      if (!damage.other_record && !damage.only_the_record_tells) {
        // Without the record, the block alone is found wrong too.
        EXPECT_EQ(EnginePreparedIsCurrent(block.data(), static_cast<int32_t>(block.size()),
                                          context.get()),
                  DACTYRA_E_INVALID_ARGUMENT)
            << damage.why << (accurate ? ", accurate profile" : "");
      }
      // Stops the test on failure: without an identification under way the next call would be
      // refused for its state, not for the block.
      ASSERT_EQ(EngineIdentifyStart(probe.data(), context.get()), 0);
      EXPECT_EQ(
          EngineIdentifyNextPrepared(record.data(), block.data(),
                                     static_cast<int32_t>(block.size()), nullptr, context.get()),
          DACTYRA_E_INVALID_ARGUMENT)
          << damage.why << (accurate ? ", accurate profile" : "");
      EngineIdentifyEnd(context.get());
    }
  }
}

// The checks follow the order of use: preparing first, then matching before and during an
// identification, then asking about a block. In each call one thing is wrong, so the expected code
// can be tied to it.
TEST(PreparedCandidateTest, ArgumentsAndStateAreChecked) {
  const auto record = Record(DrawMinutiae(12));
  ScopedContext context;
  const auto block = Prepare(record, context.get());
  const auto size = static_cast<int32_t>(block.size());
  std::vector<uint8_t> out(DACTYRA_MAX_PREPARED_SIZE);
  int32_t written = 0;
  EXPECT_EQ(EnginePrepareCandidate(nullptr, out.data(), &written, context.get()),
            DACTYRA_E_ARGUMENT_NULL);
  EXPECT_EQ(EnginePrepareCandidate(record.data(), nullptr, &written, context.get()),
            DACTYRA_E_ARGUMENT_NULL);
  EXPECT_EQ(EnginePrepareCandidate(record.data(), out.data(), nullptr, context.get()),
            DACTYRA_E_ARGUMENT_NULL);
  // Only the first byte differs from a valid record, so the refusal comes from the content and not
  // from a null pointer.
  std::vector<uint8_t> damaged = record;
  damaged[0] = 0xFF;
  EXPECT_EQ(EnginePrepareCandidate(damaged.data(), out.data(), &written, context.get()),
            DACTYRA_E_FEATURES_FORMAT);
  // Matching needs an identification under way.
  EXPECT_EQ(EngineIdentifyNextPrepared(record.data(), block.data(), size, nullptr, context.get()),
            DACTYRA_E_INVALID_MODE);
  // From here on the state is valid, so the errors below come from the arguments. The state check
  // above has to stay ahead of this line.
  ASSERT_EQ(EngineIdentifyStart(record.data(), context.get()), 0);
  EXPECT_EQ(EngineIdentifyNextPrepared(record.data(), nullptr, size, nullptr, context.get()),
            DACTYRA_E_ARGUMENT_NULL);
  EXPECT_EQ(EngineIdentifyNextPrepared(nullptr, block.data(), size, nullptr, context.get()),
            DACTYRA_E_ARGUMENT_NULL);
  EXPECT_EQ(EngineIdentifyNextPrepared(record.data(), block.data(), -1, nullptr, context.get()),
            DACTYRA_E_INVALID_ARGUMENT);
  // The details are optional, but a structure that is passed must state a size the engine accepts,
  // and 24 is refused.
  MatchDetails wrong_size{};
  wrong_size.size = 24;
  EXPECT_EQ(
      EngineIdentifyNextPrepared(record.data(), block.data(), size, &wrong_size, context.get()),
      DACTYRA_E_INVALID_ARGUMENT);
  EngineIdentifyEnd(context.get());
  EXPECT_EQ(EnginePreparedIsCurrent(nullptr, size, context.get()), DACTYRA_E_ARGUMENT_NULL);
  // The buffer is whole; only the stated size is one byte short, which must be enough for a
  // refusal.
  EXPECT_EQ(EnginePreparedIsCurrent(block.data(), size - 1, context.get()),
            DACTYRA_E_INVALID_ARGUMENT);
  // A valid record is not a block, and must be refused as an argument instead of being reported as
  // merely out of date with 0.
  EXPECT_EQ(
      EnginePreparedIsCurrent(record.data(), static_cast<int32_t>(record.size()), context.get()),
      DACTYRA_E_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace dactyra::test
