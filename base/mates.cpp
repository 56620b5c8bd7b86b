#include "base/mates.h"

#include <cmath>
#include <new>

#include "base/exception.h"
#include "base/text.h"

namespace dactyra {

Mate::Mate(Kind kind, const std::string& name, const std::string& plural, int32_t max,
           int32_t value)
    : kind_(kind), name_(name), plural_(plural), max_(max < 0 ? kUnbounded : max) {
  if (name_.empty()) throw CException("Mate name can not be an empty string");
  if (max_ != kUnbounded && max_ <= 1) throw CException("Mate max value have to be greater than 1");
  SetValue(value);
}

void Mate::SetValue(int64_t value) {
  // A share beyond the 32-bit range shows up as a negative 32-bit value, hence the text.
  if (value < 0 || value > INT32_MAX) throw CException("Mate value can not be less than zero");
  if (IsBounded() && value >= max_) throw CException("Mate value have to be less than max value");
  value_ = static_cast<int32_t>(value);
}

std::string Mate::ToText() const {
  if (kind_ == kCounting) return CountText(value_, name_, plural_);
  return IntToText(value_) + " " + name_;
}

MateList::MateList(std::initializer_list<Mate> mates) {
  for (const Mate& mate : mates) Add(mate);
}

Mate& MateList::operator[](size_t index) {
  if (index >= mates_.size()) throw CException("Vector index out of bounds");
  return mates_[index];
}

const Mate& MateList::operator[](size_t index) const {
  if (index >= mates_.size()) throw CException("Vector index out of bounds");
  return mates_[index];
}

void MateList::Add(const Mate& mate) {
  Insert(mates_.size(), mate);
}

void MateList::Insert(size_t index, const Mate& mate) {
  if (index > mates_.size()) throw CException("Vector index out of bounds");
  try {
    mates_.insert(mates_.begin() + static_cast<std::ptrdiff_t>(index), mate);
  } catch (const std::bad_alloc&) {
    throw CException("Out of memory in vector");
  } catch (const std::length_error&) {
    throw CException("Out of memory in vector");
  }
}

void MateList::Remove(size_t index) {
  if (index >= mates_.size()) throw CException("Vector index out of bounds");
  mates_.erase(mates_.begin() + static_cast<std::ptrdiff_t>(index));
}

void MateList::Resize(size_t size) {
  try {
    mates_.resize(size, Mate(Mate::kValueName, "mate", "", 1000));
  } catch (const std::bad_alloc&) {
    throw CException("Out of memory in vector");
  } catch (const std::length_error&) {
    throw CException("Out of memory in vector");
  }
}

void MateList::Fill(uint64_t total) {
  for (size_t i = mates_.size(); i-- > 0;) {
    Mate& mate = mates_[i];
    if (mate.IsBounded()) {
      const uint64_t max = static_cast<uint64_t>(mate.Max());
      mate.SetValue(static_cast<int64_t>(total % max));
      total /= max;
    } else {
      if (total > static_cast<uint64_t>(INT32_MAX)) {
        throw CException("Mate value can not be less than zero");
      }
      mate.SetValue(static_cast<int64_t>(total));
      total = 0;
    }
  }
  if (total != 0) throw CException("Overflow in mate values");
}

void MateList::Reduce(int units) {
  if (mates_.empty()) throw CException("Can not minimize empty make values");
  const size_t k = units <= 0 ? 1 : static_cast<size_t>(units);
  size_t first = 0;
  while (first + 1 < mates_.size() && mates_[first].Value() == 0) ++first;
  const size_t end = std::min(mates_.size(), first + k);
  std::vector<Mate> kept(mates_.begin() + static_cast<std::ptrdiff_t>(first),
                         mates_.begin() + static_cast<std::ptrdiff_t>(end));

  if (kept.size() == k && end < mates_.size()) {
    const Mate& next = mates_[end];
    if (next.IsBounded() && next.Value() >= next.Max() / 2 + next.Max() % 2) {
      // Round up: carry the 1 towards the larger units.
      bool carried_past_first = true;
      for (size_t i = kept.size(); i-- > 0;) {
        Mate& mate = kept[i];
        if (mate.IsBounded() && mate.Value() + 1 >= mate.Max()) {
          mate.SetValue(0);
          continue;
        }
        mate.SetValue(static_cast<int64_t>(mate.Value()) + 1);
        carried_past_first = false;
        break;
      }
      if (carried_past_first) {
        if (first > 0) {
          Mate larger = mates_[first - 1];
          larger.SetValue(1);
          kept.insert(kept.begin(), larger);
        } else {
          const Mate& top = kept.front();
          kept.insert(kept.begin(),
                      Mate(Mate::kValueName, "x" + IntToText(top.Max()) + " " + top.Name(), "",
                           Mate::kUnbounded, 1));
        }
        kept.pop_back();
      }
    }
  }
  mates_ = std::move(kept);
}

std::string MateList::ToText() const {
  std::string text;
  for (const Mate& mate : mates_) {
    if (!text.empty()) text += ' ';
    text += mate.ToText();
  }
  return text;
}

namespace {

const MateList& MillisecondsChain() {
  static const MateList chain{
      Mate(Mate::kValueName, "d", "", Mate::kUnbounded), Mate(Mate::kValueName, "h", "", 24),
      Mate(Mate::kValueName, "m", "", 60), Mate(Mate::kValueName, "s", "", 60),
      Mate(Mate::kValueName, "ms", "", 1000)};
  return chain;
}

const MateList& SecondsChain() {
  static const MateList chain{Mate(Mate::kValueName, "d", "", Mate::kUnbounded),
                              Mate(Mate::kValueName, "h", "", 24),
                              Mate(Mate::kValueName, "m", "", 60),
                              Mate(Mate::kValueName, "s", "", 60),
                              Mate(Mate::kValueName, "ms", "", 1000),
                              Mate(Mate::kValueName, "mks", "", 1000)};
  return chain;
}

const MateList& BytesChain() {
  static const MateList chain{
      Mate(Mate::kValueName, "GB", "", Mate::kUnbounded), Mate(Mate::kValueName, "MB", "", 1024),
      Mate(Mate::kValueName, "KB", "", 1024), Mate(Mate::kCounting, "byte", "", 1024)};
  return chain;
}

std::string FormatChain(const MateList& chain, uint64_t total, int units) {
  MateList mates = chain;
  mates.Fill(total);
  mates.Reduce(units);
  return mates.ToText();
}

}  // namespace

std::string FormatMilliseconds(uint32_t milliseconds, int units) {
  return FormatChain(MillisecondsChain(), milliseconds, units);
}

std::string FormatSeconds(double seconds, int units) {
  const double microseconds = std::round(std::fabs(seconds) * 1000000.0);
  // NaN, infinities and values past 64 bits have no place in the chain.
  if (!(microseconds < 18446744073709551616.0)) throw CException("Overflow in mate values");
  const std::string sign = seconds < 0 ? "-" : "";
  return sign + FormatChain(SecondsChain(), static_cast<uint64_t>(microseconds), units);
}

std::string FormatBytes(uint32_t bytes, int units) {
  return FormatChain(BytesChain(), bytes, units);
}

}  // namespace dactyra
