// Unit chains ("mates"): a value split into days, hours, minutes, seconds and milliseconds,
// or GB, MB, KB and bytes, printed with its most significant units, rounded
// ("1 m 2 s", "1 KB 512 bytes"). The log and status lines print times and sizes with these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dactyra {

// One unit of a chain.
class Mate {
 public:
  enum Kind : int32_t {
    kValueName = 0,  // "3 s"
    kCounting = 1,   // CountText: "1 byte", "2 bytes"
  };
  static constexpr int32_t kUnbounded = -1;

  // max: how many of this unit make the next larger one; negative = unbounded, else > 1.
  Mate(Kind kind, const std::string& name, const std::string& plural, int32_t max,
       int32_t value = 0);

  Kind GetKind() const { return kind_; }
  const std::string& Name() const { return name_; }
  const std::string& Plural() const { return plural_; }
  int32_t Max() const { return max_; }
  bool IsBounded() const { return max_ != kUnbounded; }
  int32_t Value() const { return value_; }
  void SetValue(int64_t value);

  std::string ToText() const;

 private:
  Kind kind_;
  std::string name_;
  std::string plural_;
  int32_t max_;
  int32_t value_ = 0;
};

// An ordered chain of units, largest first.
class MateList {
 public:
  MateList() = default;
  MateList(std::initializer_list<Mate> mates);

  size_t Size() const { return mates_.size(); }
  bool Empty() const { return mates_.empty(); }
  Mate& operator[](size_t index);
  const Mate& operator[](size_t index) const;
  void Add(const Mate& mate);
  void Insert(size_t index, const Mate& mate);
  void Remove(size_t index);
  // New entries are unit "mate" (max 1000, value 0).
  void Resize(size_t size);

  // Splits total over the units, smallest last ("Overflow in mate values" if it does not fit).
  void Fill(uint64_t total);
  // Keeps the units most significant non-zero unit onward, at most `units` of them, rounding
  // by the first dropped unit.
  void Reduce(int units);
  // The units' texts joined by single spaces.
  std::string ToText() const;

 private:
  std::vector<Mate> mates_;
};

// The program's three chains, each printed with its `units` most significant units.
std::string FormatMilliseconds(uint32_t milliseconds, int units = 2);
std::string FormatSeconds(double seconds, int units = 2);
std::string FormatBytes(uint32_t bytes, int units = 2);

}  // namespace dactyra
