#include "base/mates.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/expect_error.h"

namespace dactyra {
namespace {

TEST(MatesTest, Milliseconds) {
  const struct {
    uint32_t ms;
    const char* text;
  } cases[] = {
      {0, "0 ms"},
      {999, "999 ms"},
      {1500, "1 s 500 ms"},
      {59999, "59 s 999 ms"},
      {61500, "1 m 2 s"},
      {3599999, "1 h 0 m"},
      {3600000, "1 h 0 m"},
      {90000000, "1 d 1 h"},
      {UINT32_MAX, "49 d 17 h"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMilliseconds(c.ms, 2), c.text) << c.ms;
  EXPECT_EQ(FormatMilliseconds(61500, 0), "1 m");
  EXPECT_EQ(FormatMilliseconds(61500, 3), "1 m 1 s 500 ms");
}

TEST(MatesTest, Seconds) {
  EXPECT_EQ(FormatSeconds(0.0123, 2), "12 ms 300 mks");
  EXPECT_EQ(FormatSeconds(-2.5, 2), "-2 s 500 ms");
  EXPECT_EQ(FormatSeconds(1.0, 2), "1 s 0 ms");
  ExpectError([] { FormatSeconds(1e30, 2); }, "Overflow in mate values");
}

TEST(MatesTest, Bytes) {
  const struct {
    uint32_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {21, "21 byte"},
      {1536, "1 KB 512 bytes"},
      {1048575, "1023 KB 1023 bytes"},
      {1049088, "1 MB 1 KB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatBytes(c.bytes, 2), c.text) << c.bytes;
}

TEST(MatesTest, CarryPastTheTopUnitAddsALargerOne) {
  // 999.6 s in a chain that starts at seconds: no larger unit exists.
  MateList chain{Mate(Mate::kValueName, "s", "", 1000), Mate(Mate::kValueName, "ms", "", 1000)};
  chain.Fill(999600);
  chain.Reduce(1);
  EXPECT_EQ(chain.ToText(), "1 x1000 s");
}

TEST(MatesTest, Validation) {
  ExpectError([] { Mate(Mate::kValueName, "", "", 10); }, "Mate name can not be an empty string");
  ExpectError([] { Mate(Mate::kValueName, "u", "", 1); },
              "Mate max value have to be greater than 1");
  ExpectError([] { Mate(Mate::kValueName, "u", "", 10, 10); },
              "Mate value have to be less than max value");
  ExpectError([] { Mate(Mate::kValueName, "u", "", 10, -1); },
              "Mate value can not be less than zero");
  EXPECT_EQ(Mate(Mate::kValueName, "u", "", -7).Max(), Mate::kUnbounded);

  MateList bounded{Mate(Mate::kValueName, "u", "", 10)};
  ExpectError([&] { bounded.Fill(10); }, "Overflow in mate values");
  MateList unbounded{Mate(Mate::kValueName, "u", "", -1)};
  ExpectError([&] { unbounded.Fill(1ull << 40); }, "Mate value can not be less than zero");
  MateList empty;
  ExpectError([&] { empty.Reduce(2); }, "Can not minimize empty make values");
  ExpectError([&] { empty[0]; }, "Vector index out of bounds");
  empty.Resize(2);
  EXPECT_EQ(empty[1].Name(), "mate");
  EXPECT_EQ(empty[1].Max(), 1000);
}

}  // namespace
}  // namespace dactyra
