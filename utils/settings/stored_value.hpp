// The text form of setting values in the host's configuration file: reading
// an entry into a setting (with its fallbacks and clamping) and the text that
// is written back. No Windows headers, so it also builds natively for fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "utils/settings/setting.hpp"

namespace utils::settings {

// The host hands values back in a buffer of this many bytes (31 characters).
constexpr std::size_t kStoredValueBufferSize = 32;

// A number at the start of the text in the general decimal float syntax
// (plain, exponent, "inf"/"infinity", "nan"; no leading '+' or white space);
// the rest of the text is ignored. Numbers beyond the float range give
// +-infinity or +-0, as their nearest float would.
std::optional<float> ParseStoredFloat(std::string_view text);
// An optional '-' and at least one digit, the digits up to the first
// non-digit fitting in 32 signed bits; the rest of the text is ignored.
std::optional<std::int32_t> ParseStoredInt(std::string_view text);

// Shortest text that reads back to the same float; plain or exponent
// notation, whichever is shorter, plain on a tie. "inf", "-inf", "nan" for
// the values only an edited file can give.
std::string FormatStoredFloat(float value);
std::string FormatStoredInt(std::int32_t value);

// Sets the value field of a FloatSlider or IntChoice from the stored text, or
// from its default when the entry is missing (nullopt) or unreadable (a
// stored "nan" included), then clamps it to [min, ValueMax]; the value
// follows the default exactly when it was taken from it. Other kinds are
// left alone.
void ApplyStoredText(Setting& setting, std::optional<std::string_view> text);
// The text saved for the setting: nullopt for kinds that store nothing and
// for settings without a key.
std::optional<std::string> StoredText(const Setting& setting);

}  // namespace utils::settings
