// The engine facade: result texts, checked calls, typed parameters, the options record and
// the unit conversions.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>

#include "base/exception.h"
#include "dactyra/engine.h"
#include "facade/engine_facade.h"
#include "facade/engine_options.h"
#include "facade/engine_units.h"

namespace dactyra {
namespace {

template <typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const CException& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(EngineTexts, ResultAndErrorTexts) {
  const std::pair<int32_t, const char*> cases[] = {{0, "OK"},
                                                   {3, "OK (3)"},
                                                   {-103, "Low quality image"},
                                                   {-7, "-7"},
                                                   {-1, "Failed"},
                                                   {-3000, "Invalid features format"},
                                                   {DACTYRA_E_INTERNAL, "Internal error"},
                                                   {-2006, "More than one scanner connected"},
                                                   {-11, "Parameter is read only"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(EngineResultText(code), text) << code;
  EXPECT_EQ(EngineErrorText(5), "");
  EXPECT_EQ(EngineErrorText(0), "");
}

TEST(EngineTexts, CheckedCallRaisesTheCodeAndItsText) {
  EXPECT_EQ(EngineCheck(7), 7);
  EXPECT_EQ(ErrorOf([] { EngineCheck(-10); }),
            "Dactyra error:\n\tCode = -10\n\tDescription = Invalid parameter");
}

TEST(EngineUnits, ThresholdFromFalseAcceptanceRate) {
  const std::pair<double, int32_t> cases[] = {{1, 24},   {0.5, 28},  {200, 0},    {100, 0},
                                              {0.1, 36}, {0.01, 48}, {0.001, 60}, {0.05, 40},
                                              {0, 1224}, {-3, 1224}};
  for (const auto& [rate, threshold] : cases) EXPECT_EQ(ThresholdFromFar(rate), threshold) << rate;
  EXPECT_EQ(ThresholdFromFarText("0.01%"), 48);
  EXPECT_EQ(ThresholdFromFarText("0.001"), 60);
  EXPECT_EQ(ErrorOf([] { ThresholdFromFarText("abc"); }), "Can not convert string to float");
  EXPECT_EQ(ErrorOf([] { ThresholdFromFarText("nan%"); }), "Can not convert string to float");
}

TEST(EngineUnits, FalseAcceptanceRateText) {
  EXPECT_EQ(FarTextFromThreshold(48), "0.01%");
  EXPECT_EQ(FarTextFromThreshold(36), "0.1%");
  EXPECT_EQ(FarTextFromThreshold(24), "1%");
  EXPECT_EQ(FarTextFromThreshold(-5), "100%");
  EXPECT_DOUBLE_EQ(FarFromThreshold(0), 100.0);
}

TEST(EngineUnits, RotationFromDegrees) {
  const std::pair<double, int32_t> cases[] = {{180, 120}, {1, 1},     {0.7, 0},
                                              {0.75, 1},  {181, 121}, {400, 267},
                                              {-1, -1},   {-0.7, 0},  {1e12, 2147483647}};
  for (const auto& [degrees, units] : cases) {
    EXPECT_EQ(RotationFromDegrees(degrees), units) << degrees;
  }
}

TEST(EngineUnits, TypedRotationIsCheckedBeforeItIsNarrowed) {
  EXPECT_EQ(RotationFromDegreesText("180"), 120);
  EXPECT_EQ(RotationFromDegreesText("0"), 0);
  EXPECT_EQ(RotationFromDegreesText(" 90 "), 60);
  EXPECT_EQ(RotationFromDegreesText(DegreesTextFromRotation(120)), 120);
  const std::string kRange = "Maximal rotation have to be in range from 0\xC2\xB0 to 180\xC2\xB0";
  // 400 degrees is 267 units, whose low byte would read as 16.5 degrees.
  for (const char* text : {"181", "400", "-1", "1e10", "nan"}) {
    EXPECT_EQ(ErrorOf([&] { RotationFromDegreesText(text); }), kRange) << text;
  }
  EXPECT_EQ(DegreesTextFromRotation(120), "180\xC2\xB0");
  EXPECT_EQ(DegreesTextFromRotation(1), "1.5\xC2\xB0");
}

class Engine : public testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(EngineInitialize(), 0); }
  void TearDown() override { EngineFinalize(); }
};

TEST_F(Engine, OptionsHoldTheEngineDefaults) {
  EngineOptions options;
  options.mode = 99;
  options.ReadFromEngine();
  EXPECT_EQ(options, EngineOptions());
  EXPECT_EQ(options.matching_threshold, 48);
  EXPECT_EQ(options.generalization_threshold, 60);
}

TEST_F(Engine, ParametersOfAnotherTypeAreRefused) {
  const std::string kWrongType = "Arcavel parameter is of wrong type";
  EXPECT_EQ(ErrorOf([] { GetEngineText(DACTYRA_PARAM_MATCHING_THRESHOLD); }), kWrongType);
  EXPECT_EQ(ErrorOf([] { GetEngineInt(DACTYRA_PARAM_NAME); }), kWrongType);
  EXPECT_EQ(ErrorOf([] { GetEngineUnsigned(DACTYRA_PARAM_MODE); }), kWrongType);
  EXPECT_EQ(ErrorOf([] { SetEngineInt(DACTYRA_PARAM_VERSION, 1); }), kWrongType);
  EXPECT_EQ(ErrorOf([] { GetEngineInt(12345); }),
            "Dactyra error:\n\tCode = -5\n\tDescription = Invalid argument");
}

TEST_F(Engine, SetReturnsThePreviousValue) {
  EXPECT_EQ(SetEngineInt(DACTYRA_PARAM_MATCHING_THRESHOLD, 30), 48);
  EXPECT_EQ(GetEngineInt(DACTYRA_PARAM_MATCHING_THRESHOLD), 30);
  EXPECT_EQ(ErrorOf([] { SetEngineInt(DACTYRA_PARAM_MATCHING_SPEED, 7); }),
            "Dactyra error:\n\tCode = -5\n\tDescription = Invalid argument");
}

TEST_F(Engine, IdentityLine) {
  EXPECT_EQ(EngineNameText(), "Dactyra 1.2");
  EXPECT_EQ(EngineVersionText(), "Dactyra 1.2    Version 1.2.1.0");
  EXPECT_FALSE(EngineNoticeText().empty());
}

TEST_F(Engine, WritingKeepsWhatTheEngineAccepted) {
  EngineOptions options;
  options.mode = 7;  // not a mode: refused, the others still go in
  options.returned_image = 2;
  options.matching_threshold = 36;
  options.matching_speed = 0;
  options.maximal_rotation = 500;         // clamped to 120
  options.generalization_threshold = -4;  // stored as 0
  options.gen_maximal_rotation = 60;
  options.WriteToEngine();
  EXPECT_EQ(options.mode, 0);
  EXPECT_EQ(options.returned_image, 2);
  EXPECT_EQ(options.matching_threshold, 36);
  EXPECT_EQ(options.matching_speed, 0);
  EXPECT_EQ(options.maximal_rotation, 120);
  EXPECT_EQ(options.generalization_threshold, 0);
  EXPECT_EQ(options.gen_maximal_rotation, 60);
  EngineOptions read;
  read.ReadFromEngine();
  EXPECT_EQ(read, options);
}

TEST_F(Engine, ProfileGoesToTheEngineAndAnUnknownOneIsRefused) {
  EngineOptions options;
  options.matching_profile = DACTYRA_PROFILE_ACCURATE;
  options.WriteToEngine();
  EXPECT_EQ(GetEngineInt(DACTYRA_PARAM_MATCHING_PROFILE), DACTYRA_PROFILE_ACCURATE);
  options.matching_profile = 5;
  options.matching_threshold = 30;
  options.WriteToEngine();
  EXPECT_EQ(options.matching_profile, DACTYRA_PROFILE_ACCURATE) << "the engine kept its profile";
  EXPECT_EQ(options.matching_threshold, 30) << "the other options still went in";
}

TEST(EngineOptionsSettings, TheProfileIsWrittenOnlyWhenNotStandard) {
  // A file without the attribute means the standard profile, so the standard profile's
  // files stay as they always were; a stale attribute goes when the profile is standard.
  struct Case {
    int32_t profile;
    const char* attribute;  // nullptr: absent
  } const cases[] = {{DACTYRA_PROFILE_ACCURATE, "1"}, {DACTYRA_PROFILE_STANDARD, nullptr}};
  pugi::xml_document document;
  pugi::xml_node element = document.append_child("Options");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    EngineOptions saved;
    saved.matching_profile = c.profile;
    saved.Save(element);
    const pugi::xml_attribute attribute = element.attribute("matchingProfile");
    if (c.attribute == nullptr) {
      EXPECT_FALSE(attribute);
    } else {
      EXPECT_STREQ(attribute.value(), c.attribute);
    }
    EngineOptions loaded;
    loaded.Load(element);
    EXPECT_EQ(loaded, saved);
  }
}

TEST(EngineOptionsSettings, SaveThenLoadGivesTheRecordBack) {
  EngineOptions saved;
  saved.mode = 810;
  saved.returned_image = 0;
  saved.matching_threshold = 40;
  saved.matching_speed = 0;
  saved.maximal_rotation = 33;
  saved.generalization_threshold = 52;
  saved.gen_maximal_rotation = 90;
  pugi::xml_document document;
  pugi::xml_node element = document.append_child("Options");
  saved.Save(element);
  saved.Save(element);  // saving again replaces, never duplicates
  std::string names;
  for (const pugi::xml_attribute& a : element.attributes()) names += std::string(a.name()) + " ";
  EXPECT_EQ(names,
            "mode returnedImage matchingThreshold matchingSpeed maximalRotation "
            "generalizationThreshold genMaximalRotation ");
  EXPECT_STREQ(element.attribute("mode").value(), "810");
  EngineOptions loaded;
  loaded.Load(element);
  EXPECT_EQ(loaded, saved);
}

TEST(EngineOptionsSettings, LoadKeepsMissingFieldsAndRefusesNonNumbersWhole) {
  pugi::xml_document document;
  pugi::xml_node element = document.append_child("Options");
  element.append_attribute("matchingThreshold").set_value("60");
  EngineOptions options;
  options.Load(element);
  EngineOptions expected;
  expected.matching_threshold = 60;
  EXPECT_EQ(options, expected);

  element.append_attribute("maximalRotation").set_value("wide");
  element.attribute("matchingThreshold").set_value("12");
  EXPECT_NE(ErrorOf([&] { options.Load(element); }), "(no exception)");
  EXPECT_EQ(options, expected) << "a failed load changes nothing";
}

}  // namespace
}  // namespace dactyra
