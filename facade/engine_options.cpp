#include "facade/engine_options.h"

#include "base/exception.h"
#include "base/text.h"
#include "dactyra/engine.h"
#include "facade/engine_facade.h"

namespace dactyra {

namespace {

struct OptionField {
  int32_t EngineOptions::*field;
  int32_t id;
  const char* attribute;
};

// The order of this table is the order in which the engine receives the options: the mode
// first, because setting it re-applies the mode's own defaults.
const OptionField kFields[] = {
    {&EngineOptions::mode, DACTYRA_PARAM_MODE, "mode"},
    {&EngineOptions::returned_image, DACTYRA_PARAM_RETURNED_IMAGE, "returnedImage"},
    {&EngineOptions::matching_threshold, DACTYRA_PARAM_MATCHING_THRESHOLD, "matchingThreshold"},
    {&EngineOptions::matching_speed, DACTYRA_PARAM_MATCHING_SPEED, "matchingSpeed"},
    {&EngineOptions::maximal_rotation, DACTYRA_PARAM_MAXIMAL_ROTATION, "maximalRotation"},
    {&EngineOptions::generalization_threshold, DACTYRA_PARAM_GENERALIZATION_THRESHOLD,
     "generalizationThreshold"},
    {&EngineOptions::gen_maximal_rotation, DACTYRA_PARAM_GENERALIZATION_MAXIMAL_ROTATION,
     "genMaximalRotation"},
    {&EngineOptions::matching_profile, DACTYRA_PARAM_MATCHING_PROFILE, "matchingProfile"},
};

}  // namespace

void EngineOptions::ReadFromEngine() {
  EngineOptions read;
  for (const OptionField& f : kFields) read.*f.field = GetEngineInt(f.id);
  *this = read;
}

void EngineOptions::WriteToEngine() {
  for (const OptionField& f : kFields) {
    try {
      SetEngineInt(f.id, this->*f.field);
    } catch (const CException&) {
      // One refused value (an unknown mode, a speed that is neither 0 nor 256) must not
      // keep the remaining options from the engine; the read-back below shows what stuck.
    }
  }
  ReadFromEngine();
}

void EngineOptions::Load(const pugi::xml_node& element) {
  EngineOptions loaded = *this;
  for (const OptionField& f : kFields) {
    const pugi::xml_attribute attribute = element.attribute(f.attribute);
    if (attribute) loaded.*f.field = StrToInt(attribute.value());
  }
  *this = loaded;
}

void EngineOptions::Save(pugi::xml_node& element) const {
  for (const OptionField& f : kFields) {
    // The standard profile is what a file without the attribute means: leaving it out keeps
    // the files of the standard profile as they always were.
    if (f.field == &EngineOptions::matching_profile &&
        matching_profile == DACTYRA_PROFILE_STANDARD) {
      element.remove_attribute(f.attribute);
      continue;
    }
    pugi::xml_attribute attribute = element.attribute(f.attribute);
    if (!attribute) attribute = element.append_attribute(f.attribute);
    attribute.set_value(IntToText(this->*f.field).c_str());
  }
}

bool EngineOptions::operator==(const EngineOptions& other) const {
  for (const OptionField& f : kFields) {
    if (this->*f.field != other.*f.field) return false;
  }
  return true;
}

}  // namespace dactyra
