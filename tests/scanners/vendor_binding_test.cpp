// The table a vendor module binds its library's functions through: a missing required
// function refuses the library, a missing optional one leaves its pointer null, and the
// table clears every pointer it sets. And the folder vendor libraries are loaded from.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scanners/core/vendor_library.h"
#include "tests/scanners/scanner_folder.h"

namespace dactyra::scanners::testing {
namespace {

using Function = int16_t();

int16_t Untouched() {
  return 0;
}

// What a pointer holds after the table is resolved.
enum class Slot { kAddress, kNull, kUntouched };

struct Entry {
  const char* name;
  int slot;  // -1: only checked for
  VendorFunction::Need need;
};

struct BindCase {
  const char* label;
  std::vector<Entry> entries;
  bool resolved;
  std::vector<Slot> slots;  // one for each pointer, in order
};

constexpr auto kRequired = VendorFunction::kRequired;
constexpr auto kOptional = VendorFunction::kOptional;

TEST(VendorFunctionTableTest, RequiredAndOptionalFunctions) {
  ScannerFolder folder;
  folder.AddLibrary("dfr2090u", "dfr2090u");
  folder.Use();
  VendorLibrary library;
  ASSERT_TRUE(library.Load("libdfr2090u.so"));
  ASSERT_EQ(library.Resolve("ItfReset"), nullptr);  // the name every case lacks

  const std::vector<BindCase> cases = {
      {"every function present",
       {{"ItfInit", 0, kRequired}, {"ItfSetMode", -1, kRequired}, {"ItfDone", 1, kRequired}},
       true,
       {Slot::kAddress, Slot::kAddress}},
      {"a missing optional function leaves its pointer null",
       {{"ItfInit", 0, kRequired}, {"ItfReset", 1, kOptional}, {"ItfDone", 2, kRequired}},
       true,
       {Slot::kAddress, Slot::kNull, Slot::kAddress}},
      {"a missing required function refuses the library and ends the look-up",
       {{"ItfInit", 0, kRequired}, {"ItfReset", 1, kRequired}, {"ItfDone", 2, kRequired}},
       false,
       {Slot::kAddress, Slot::kNull, Slot::kUntouched}},
      {"a function only checked for is required unless marked optional",
       {{"ItfInit", 0, kRequired}, {"ItfReset", -1, kRequired}, {"ItfDone", 1, kRequired}},
       false,
       {Slot::kAddress, Slot::kUntouched}},
      {"an optional function only checked for may be missing",
       {{"ItfReset", -1, kOptional}, {"ItfDone", 0, kRequired}},
       true,
       {Slot::kAddress}},
  };
  for (const BindCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Function*> slots(c.slots.size(), &Untouched);
    std::vector<VendorFunction> table;
    for (const Entry& entry : c.entries) {
      table.push_back(entry.slot < 0 ? VendorFunction(entry.name, entry.need)
                                     : VendorFunction(entry.name, slots[entry.slot], entry.need));
    }
    EXPECT_EQ(ResolveFunctions(library, table.data(), table.size()), c.resolved);
    for (const Entry& entry : c.entries) {
      if (entry.slot < 0) continue;
      SCOPED_TRACE(entry.name);
      switch (c.slots[entry.slot]) {
        case Slot::kAddress:
          EXPECT_NE(slots[entry.slot], nullptr);
          EXPECT_EQ(reinterpret_cast<void*>(slots[entry.slot]), library.Resolve(entry.name));
          break;
        case Slot::kNull:
          EXPECT_EQ(slots[entry.slot], nullptr);
          break;
        case Slot::kUntouched:
          EXPECT_EQ(slots[entry.slot], &Untouched);
          break;
      }
    }
    ClearFunctions(table.data(), table.size());
    for (Function* slot : slots) EXPECT_EQ(slot, nullptr);
  }
}

TEST(VendorLibraryFolderTest, AnInstalledProgramLoadsFromThePackagesPrivateFolder) {
  // DACTYRA_INSTALL_LIBDIR: the install tree's library folder, "lib/x86_64-linux-gnu" for a
  // Debian build.
  const std::string private_folder = std::string(DACTYRA_INSTALL_LIBDIR) + "/dactyrademo";
  const struct {
    const char* program_folder;
    std::string vendor_folder;
    const char* reason;
  } cases[] = {
      {"/usr/bin", "/usr/" + private_folder, "the packages' programs folder"},
      {"/usr/local/bin", "/usr/local/" + private_folder, "a program installed by hand"},
      {"/bin", "/" + private_folder, "a system folder outside /usr"},
      {"/home/op/dactyra/build/bin", "/home/op/dactyra/build/bin", "a build tree"},
      {"/opt/dactyra", "/opt/dactyra", "an unpacked program"},
      {"/usr2/bin", "/usr2/bin", "only /usr itself and what is below it"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VendorLibraryFolderOf(c.program_folder), c.vendor_folder) << c.reason;
  }
}

}  // namespace
}  // namespace dactyra::scanners::testing
