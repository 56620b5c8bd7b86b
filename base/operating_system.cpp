#include "base/operating_system.h"

#include <sys/utsname.h>

#include <cctype>
#include <limits>

#include "base/text.h"

namespace dactyra {
namespace {

// The leading number of text from position on, and the position after it and one
// separating dot; 0 when there is no number or it does not fit 32 bits.
uint32_t ReadVersionPart(const std::string& text, size_t& position) {
  uint64_t value = 0;
  bool overflow = false;
  while (position < text.size() && std::isdigit(static_cast<unsigned char>(text[position]))) {
    value = value * 10 + static_cast<uint64_t>(text[position] - '0');
    if (value > std::numeric_limits<uint32_t>::max()) {
      overflow = true;
      value = 0;
    }
    ++position;
  }
  if (position < text.size() && text[position] == '.') {
    ++position;
  } else {
    position = text.size();  // the release's numeric part ends here
  }
  return overflow ? 0 : static_cast<uint32_t>(value);
}

}  // namespace

OperatingSystemFacts OperatingSystemFactsFrom(const std::string& kernel_name,
                                              const std::string& kernel_release) {
  OperatingSystemFacts facts;
  facts.name = kernel_name;
  size_t position = 0;
  facts.major_version = ReadVersionPart(kernel_release, position);
  facts.minor_version = ReadVersionPart(kernel_release, position);
  facts.build = ReadVersionPart(kernel_release, position);
  return facts;
}

OperatingSystemFacts ReadOperatingSystemFacts() {
  struct utsname names;
  if (::uname(&names) != 0) {
    OperatingSystemFacts facts;
    facts.name = "[Unknown]";
    return facts;
  }
  return OperatingSystemFactsFrom(names.sysname, names.release);
}

std::string OperatingSystemVersionText(const OperatingSystemFacts& facts) {
  return FormatText("%s. Version %lu.%lu (Build %lu)", facts.name.c_str(),
                    static_cast<unsigned long>(facts.major_version),
                    static_cast<unsigned long>(facts.minor_version),
                    static_cast<unsigned long>(facts.build));
}

std::string ServicePackText(const OperatingSystemFacts& facts) {
  return FormatText("Service Pack Version %lu.%lu",
                    static_cast<unsigned long>(facts.service_pack_major),
                    static_cast<unsigned long>(facts.service_pack_minor));
}

}  // namespace dactyra
