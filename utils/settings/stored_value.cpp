/*
 * Turns setting values into the text kept in the configuration file and back. ApplyStoredText
 * picks a parser by the setting's kind, takes the default when parsing gives nothing, then clamps;
 * StoredText goes the other way through the two formatters. Floats pass through from_chars and
 * to_chars, which ignore the locale, so a system with decimal commas reads and writes the same
 * text.
 */
#include "utils/settings/stored_value.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace utils::settings {

namespace {

// A number the float type cannot hold: its nearest float. A double holds
// every 31-character plain number; beyond that the exponent's sign decides.
float NearestFloat(std::string_view number) {
  const bool negative = !number.empty() && number.front() == '-';
  // The sign is taken from the text because a failed parse leaves wide at 0. "1e39" fits a double
  // but exceeds the largest float, so it gives infinity; "1e-50" also fits and the cast rounds it
  // to 0. "-1e-400" fits neither type: its negative exponent selects magnitude 0, and the result
  // is -0.
  double wide = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), wide);
  (void)end;
  if (error == std::errc()) {
    if (std::fabs(wide) > std::numeric_limits<float>::max()) {
      return negative ? -std::numeric_limits<float>::infinity()
                      : std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(wide);
  }
  const auto exponent = number.find_first_of("eE");
  const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() &&
                    number[exponent + 1] == '-';
  const float magnitude = tiny ? 0.0f : std::numeric_limits<float>::infinity();
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<float> ParseStoredFloat(std::string_view text) {
  float value = 0.0f;
  const char* first = text.data();
  const auto [end, error] =
      std::from_chars(first, first + text.size(), value, std::chars_format::general);
  if (error == std::errc()) return value;
  if (error == std::errc::result_out_of_range) {
    // Even when out of range, end points past the whole number. Cutting there turns "1e99 -e-5"
    // into "1e99", so the exponent search in NearestFloat cannot pick up a letter from the ignored
    // rest.
    return NearestFloat(text.substr(0, static_cast<std::size_t>(end - first)));
  }
  return std::nullopt;
}

std::optional<std::int32_t> ParseStoredInt(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  (void)end;
  // Overflow counts as unreadable here, unlike in the float parser: "99999999999" leads to the
  // default, not to the upper bound.
  if (error != std::errc()) return std::nullopt;
  return value;
}

std::string FormatStoredFloat(float value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc()) return "0";
  return std::string(text, end);
}

std::string FormatStoredInt(std::int32_t value) { return std::to_string(value); }

void ApplyStoredText(Setting& setting, std::optional<std::string_view> text) {
  switch (setting.kind) {
    case SettingKind::FloatSlider: {
      const std::optional<float> parsed = text ? ParseStoredFloat(*text) : std::nullopt;
      // NaN passes every comparison of the clamp and would reach the shaders:
      // an edited "nan" is an unreadable entry like any other.
      setting.follows_default = !parsed || std::isnan(*parsed);
      setting.value = setting.follows_default ? setting.default_value : *parsed;
      const float top = ValueMax(setting);
      if (setting.value > top) {
        setting.value = top;
      } else if (setting.value < setting.min) {
        setting.value = setting.min;
      }
      break;
    }
    case SettingKind::IntChoice: {
      const std::optional<std::int32_t> parsed = text ? ParseStoredInt(*text) : std::nullopt;
      setting.follows_default = !parsed;
      setting.int_value = parsed ? *parsed : TruncateToInt(setting.default_value);
      const float top = ValueMax(setting);
      const std::int32_t bottom = TruncateToInt(setting.min);
      // Compared as doubles, which hold every 32-bit integer exactly. As a float, 16777217 would
      // round to 16777216 and slip past a top of 16777216.
      if (static_cast<double>(setting.int_value) > static_cast<double>(top)) {
        setting.int_value = TruncateToInt(top);
      } else if (setting.int_value < bottom) {
        setting.int_value = bottom;
      }
      break;
    }
    default:
      break;
  }
}

std::optional<std::string> StoredText(const Setting& setting) {
  if (setting.key.empty()) return std::nullopt;
  switch (setting.kind) {
    case SettingKind::FloatSlider: return FormatStoredFloat(setting.value);
    case SettingKind::IntChoice: return FormatStoredInt(setting.int_value);
    default: return std::nullopt;
  }
}

}  // namespace utils::settings
