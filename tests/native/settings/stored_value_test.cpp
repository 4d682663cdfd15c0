/*
 * Checks how a setting's value travels to and from its stored text. One direction takes an
 * optional string, parses a leading number, clamps it to the setting's range and falls back to the
 * default when no usable number is read, recording in follows_default which of the two happened.
 * The other formats the current value as short text that must read back to the same float. The
 * tests build settings from the real templates, so the expected numbers rest on the templates'
 * defaults and ranges. The random tests use fixed seeds, which makes a failure repeatable.
 */
#include "utils/settings/stored_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace utils::settings {
namespace {

// Both results are dereferenced without a check, so the key has to name an existing template.
// Changing a template's default or range changes what the tests below must expect.
Setting FromTemplate(const char* key) { return *MergeOverrides({*FindTemplate(key)}); }

struct FloatCase {
  const char* key;
  std::optional<std::string> stored;  // nullopt: no entry
  float expected;
};

TEST(ApplyStoredText, FloatSliders) {
  // ToneMapPeakNits runs from 48 to 4000 with default 1000, so "5000" is cut to 4000 and "12"
  // raised to 48. A number too large for a float still counts as a number: it ends at the bound on
  // its side, not at the default. "2.0000001" gives exactly 2 because floats just above 2 are
  // about 0.00000024 apart.
  const FloatCase cases[] = {
      {"ColorGradeHighlights", std::nullopt, 50},  // missing: default
      {"ColorGradeHighlights", "", 50},
      {"ColorGradeHighlights", "abc", 50},
      {"ColorGradeHighlights", "12abc", 12},       // text after the number is ignored
      {"ColorGradeHighlights", "12.75", 12.75f},
      {"ColorGradeHighlights", "+12", 50},         // no leading plus
      {"ColorGradeHighlights", " 12", 50},         // no leading white space
      {"ColorGradeHighlights", "0x10", 0},         // read as 0, then "x10" ignored
      {"ColorGradeHighlights", ".5", 0.5f},
      {"ColorGradeHighlights", "-3", 0},           // below min
      {"ToneMapPeakNits", "1e3", 1000},
      {"ToneMapPeakNits", "5000", 4000},           // above max
      {"ToneMapPeakNits", "12", 48},
      {"ToneMapPeakNits", "inf", 4000},
      {"ToneMapPeakNits", "-infinity", 48},
      {"ToneMapPeakNits", "1e50", 4000},           // beyond the float range
      {"ToneMapPeakNits", "-1e50", 48},
      {"ToneMapPeakNits", "1e-50", 48},
      {"ToneMapPeakNits", "1e99999", 4000},        // beyond the double range too
      {"ColorGradeExposure", "1.25", 1.25f},
      {"ColorGradeExposure", "2.0000001", 2},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " <- " + (c.stored ? "'" + *c.stored + "'" : "missing"));
    Setting setting = FromTemplate(c.key);
    // No case expects -777, so a call that leaves the value untouched fails instead of passing by
    // luck.
    setting.value = -777;
    // The view points into the case's own string, which outlives the call.
    ApplyStoredText(setting, c.stored ? std::optional<std::string_view>(*c.stored) : std::nullopt);
    EXPECT_EQ(setting.value, c.expected);
  }
}

TEST(ApplyStoredText, NotANumberGivesTheDefault) {
  // Only an edited file holds it; the clamp would let it through to the shaders.
  for (const char* stored : {"nan", "-nan", "NaN", "nan(123)", "nanx"}) {
    SCOPED_TRACE(stored);
    // NaN compares false with both bounds, which is why a plain clamp to 48..4000 would hand it
    // back unchanged.
    Setting setting = FromTemplate("ToneMapPeakNits");
    ApplyStoredText(setting, stored);
    EXPECT_EQ(setting.value, 1000);
  }
}

struct IntCase {
  std::optional<std::string> stored;
  int expected;
};

TEST(ApplyStoredText, ChoicesOfThree) {
  // The range is 0 to 2 and the default 1. 2147483647 still fits an int and is clamped to 2, while
  // 2147483648 does not fit and gives the default, unlike an oversized float, which goes to the
  // bound. "1.9" gives 1 because reading stops at the dot.
  const IntCase cases[] = {
      {std::nullopt, 1}, {"", 1},  {"2", 2},         {"0", 0},           {"-3", 0},
      {"7", 2},          {"1.9", 1}, {"2abc", 2},    {"abc", 1},         {"-", 1},
      {"+2", 1},         {" 2", 1}, {"2147483647", 2}, {"2147483648", 1}, {"-2147483649", 1},
      {"99999999999999999999", 1}, {"-0", 0},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.stored ? "'" + *c.stored + "'" : "missing");
    Setting setting = FromTemplate("ToneMapGammaCorrection");
    setting.int_value = -777;
    ApplyStoredText(setting, c.stored ? std::optional<std::string_view>(*c.stored) : std::nullopt);
    EXPECT_EQ(setting.int_value, c.expected);
  }
}

TEST(ApplyStoredText, ChoiceDefaultsAreTruncatedAndClamped) {
  Setting setting = FromTemplate("ToneMapGammaCorrection");
  // The default is kept as a float even for a choice, so it has to be cut to an int: 1.9 becomes
  // 1, not 2.
  setting.default_value = 1.9f;
  ApplyStoredText(setting, std::nullopt);
  EXPECT_EQ(setting.int_value, 1);
  // A default outside the range is clamped like a read number: 9 becomes 2. The unreadable "x"
  // reaches the default by another route than the missing entry above.
  setting.default_value = 9;
  ApplyStoredText(setting, "x");
  EXPECT_EQ(setting.int_value, 2);
}

// Only a value taken from the default follows it; any number read, clamped
// or not, is the entry's.
TEST(ApplyStoredText, TheValueFollowsTheDefaultExactlyWhenItTookIt) {
  struct Case {
    const char* key;
    std::optional<std::string> stored;
    bool follows;
  };
  // "1000" equals the default yet does not follow it, since it was read from the entry. 4294967297
  // is 2^32 + 1: wrapped to 32 bits it would be 1, the same as the default, so the flag is what
  // tells a rejected number from a wrapped one.
  const Case cases[] = {
      {"ToneMapPeakNits", std::nullopt, true}, {"ToneMapPeakNits", "abc", true},
      {"ToneMapPeakNits", "nan", true},        {"ToneMapPeakNits", "1000", false},
      {"ToneMapPeakNits", "5000", false},      {"ToneMapPeakNits", "12abc", false},
      {"ToneMapGammaCorrection", std::nullopt, true}, {"ToneMapGammaCorrection", "x", true},
      {"ToneMapGammaCorrection", "4294967297", true}, {"ToneMapGammaCorrection", "7", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " <- " + (c.stored ? "'" + *c.stored + "'" : "missing"));
    Setting setting = FromTemplate(c.key);
    // Starting from the opposite answer proves that the call writes the flag in both directions.
    setting.follows_default = !c.follows;
    ApplyStoredText(setting, c.stored ? std::optional<std::string_view>(*c.stored) : std::nullopt);
    EXPECT_EQ(setting.follows_default, c.follows);
  }
}

TEST(ApplyStoredText, ButtonsAndTextLinesReadNothing) {
  Setting button;
  button.kind = SettingKind::PushButton;
  ApplyStoredText(button, "5");
  EXPECT_EQ(button.value, 0.0f);
  EXPECT_EQ(button.int_value, 0);
}

TEST(StoredText, ShortestRoundTripText) {
  // The text has just enough digits to identify the float: 0.1f is "0.1", not "0.100000001".
  // Exponents have at least two digits, as in "1e-07".
  const std::pair<float, const char*> floats[] = {
      {1000, "1000"}, {0.5f, "0.5"},   {203, "203"},     {-0.5f, "-0.5"}, {1015.3f, "1015.3"},
      {0, "0"},       {1e-7f, "1e-07"}, {1e30f, "1e+30"}, {0.1f, "0.1"},   {100, "100"},
      {std::numeric_limits<float>::infinity(), "inf"},
  };
  for (const auto& [value, text] : floats) {
    SCOPED_TRACE(text);
    EXPECT_EQ(FormatStoredFloat(value), text);
  }
  EXPECT_EQ(FormatStoredInt(2), "2");
  EXPECT_EQ(FormatStoredInt(-3), "-3");
}

TEST(StoredText, EveryFloatReadsBackToItself) {
  std::mt19937 random(12345);
  for (int i = 0; i < 200000; ++i) {
    // Random bit patterns reach tiny, huge, denormal and negative floats alike, which random
    // decimal numbers would seldom do.
    std::uint32_t bits = random();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = FormatStoredFloat(value);
    // Strictly less leaves one byte of the buffer for a terminator.
    ASSERT_LT(text.size(), kStoredValueBufferSize) << text;  // fits the host's buffer
    const std::optional<float> back = ParseStoredFloat(text);
    ASSERT_TRUE(back.has_value()) << text;
    // The bytes are compared because == would accept 0 for -0 and so miss a lost sign.
    ASSERT_EQ(std::memcmp(&*back, &value, sizeof value), 0) << text;
  }
}

TEST(StoredText, ByKindAndKey) {
  Setting slider = FromTemplate("ColorGradeExposure");
  slider.value = 0.5f;
  EXPECT_EQ(StoredText(slider), "0.5");
  Setting choice = FromTemplate("ToneMapGammaCorrection");
  choice.int_value = 2;
  choice.value = 99;  // not what a choice stores
  EXPECT_EQ(StoredText(choice), "2");
  // Without a key there is no entry to write, whatever the value; the text line below shows that a
  // key alone is not enough either.
  Setting keyless;
  keyless.value = 3;
  EXPECT_EQ(StoredText(keyless), std::nullopt);
  Setting text_line;
  text_line.key = "About";
  text_line.kind = SettingKind::WrappedText;
  EXPECT_EQ(StoredText(text_line), std::nullopt);
}

TEST(ApplyStoredText, ArbitraryTextStaysWithinTheRange) {
  std::mt19937 random(777);
  // The letters can spell "inf", "nan", "0x" and exponents, so the special forms turn up beside
  // plain garbage.
  const char alphabet[] = "0123456789.-+eE xinfa";
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to one less than the buffer size, so empty text is included.
    std::string text(random() % kStoredValueBufferSize, ' ');
    // The subtraction leaves out the array's terminating zero, which would otherwise be picked as
    // a character.
    for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
    SCOPED_TRACE("'" + text + "'");
    Setting slider = FromTemplate("ToneMapPeakNits");
    ApplyStoredText(slider, text);
    // A NaN would fail this comparison too, so the bounds also prove that none gets through.
    ASSERT_GE(slider.value, 48.0f);
    ASSERT_LE(slider.value, 4000.0f);
    Setting choice = FromTemplate("ToneMapGammaCorrection");
    ApplyStoredText(choice, text);
    ASSERT_GE(choice.int_value, 0);
    ASSERT_LE(choice.int_value, 2);
  }
}

}  // namespace
}  // namespace utils::settings
