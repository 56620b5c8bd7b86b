// The engine options the user sees, as one record: read from and written to the engine's
// global context, and loaded from and saved to the settings file's options element. Beside
// the seven of the engine as written it carries the matching profile (standard or accurate).
#pragma once

#include <cstdint>

#include <pugixml.hpp>

namespace dactyra {

struct EngineOptions {
  int32_t mode = 0;
  int32_t returned_image = 1;
  int32_t matching_threshold = 48;
  int32_t matching_speed = 256;
  int32_t maximal_rotation = 120;
  int32_t generalization_threshold = 60;
  int32_t gen_maximal_rotation = 120;
  // DACTYRA_PROFILE_STANDARD or DACTYRA_PROFILE_ACCURATE ("matchingProfile"; a settings file
  // without it means standard).
  int32_t matching_profile = 0;

  // Every field from the engine; engine errors are raised.
  void ReadFromEngine();
  // Every field to the engine in table order. A field the engine refuses does not stop the
  // others; afterwards the record holds what the engine accepted.
  void WriteToEngine();

  // Fields from the attributes present on element; missing attributes leave a field as it
  // is; a value that is not an integer raises the text conversion's error.
  void Load(const pugi::xml_node& element);
  // One decimal attribute per field, in table order; the profile only when it is not the
  // standard one.
  void Save(pugi::xml_node& element) const;

  bool operator==(const EngineOptions& other) const;
  bool operator!=(const EngineOptions& other) const { return !(*this == other); }
};

}  // namespace dactyra
