// What the About form says about the operating system: its name, version and build, and the
// service pack. On Linux they come from uname(): the kernel's name, and version and build
// from its release ("6.1.0-18-amd64" is version 6.1, build 0); there are no service packs.
#pragma once

#include <cstdint>
#include <string>

namespace dactyra {

struct OperatingSystemFacts {
  std::string name;
  uint32_t major_version = 0;
  uint32_t minor_version = 0;
  uint32_t build = 0;
  uint16_t service_pack_major = 0;
  uint16_t service_pack_minor = 0;
};

// From a kernel name and release; numbers that are missing or do not fit 32 bits are 0.
OperatingSystemFacts OperatingSystemFactsFrom(const std::string& kernel_name,
                                              const std::string& kernel_release);

// The running system's facts; all numbers 0 and the name "[Unknown]" when uname() fails.
OperatingSystemFacts ReadOperatingSystemFacts();

// "Linux. Version 6.1 (Build 0)".
std::string OperatingSystemVersionText(const OperatingSystemFacts& facts);
// "Service Pack Version 0.0".
std::string ServicePackText(const OperatingSystemFacts& facts);

}  // namespace dactyra
