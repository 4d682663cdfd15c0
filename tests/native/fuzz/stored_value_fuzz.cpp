// The stored-value parser against whatever an edited configuration file can
// hold: any bytes, as the host hands them back (at most 31 characters), or
// longer. Every float and choice template must come out within its range and
// never NaN; every number read back from its stored text must be the same.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_input.hpp"
#include "utils/settings/stored_value.hpp"

namespace {

using namespace utils::settings;

// One setting of every template, built once.
const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = [] {
    std::vector<Setting> list;
    for (const SettingOverride& entry : Templates()) {
      const std::unique_ptr<Setting> setting(MergeOverrides({entry}));
      list.push_back(*setting);
    }
    return list;
  }();
  return settings;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void CheckParsers(std::string_view text) {
  const std::optional<float> number = ParseStoredFloat(text);
  if (!text.empty() && (text.front() == '+' || Blank(text.front()))) FUZZ_CHECK(!number);
  if (number && std::isfinite(*number)) {
    const std::string stored = FormatStoredFloat(*number);
    const std::optional<float> back = ParseStoredFloat(stored);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(std::memcmp(&*back, &*number, sizeof(float)) == 0);
    FUZZ_CHECK(stored.size() < kStoredValueBufferSize);
  }
  const std::optional<std::int32_t> integer = ParseStoredInt(text);
  if (!text.empty() && (text.front() == '+' || Blank(text.front()))) FUZZ_CHECK(!integer);
  if (integer) FUZZ_CHECK(ParseStoredInt(FormatStoredInt(*integer)) == integer);
}

void CheckLoad(std::string_view text) {
  for (const Setting& model : Settings()) {
    Setting setting = model;
    ApplyStoredText(setting, text);
    if (setting.kind == SettingKind::FloatSlider) {
      FUZZ_CHECK(!std::isnan(setting.value));
      FUZZ_CHECK(setting.value >= setting.min && setting.value <= ValueMax(setting));
    } else if (setting.kind == SettingKind::IntChoice) {
      FUZZ_CHECK(setting.int_value >= TruncateToInt(setting.min));
      FUZZ_CHECK(setting.int_value <= TruncateToInt(ValueMax(setting)));
    }
    const std::optional<std::string> stored = StoredText(setting);
    if (stored) {
      // What is saved loads back to the same value.
      Setting again = model;
      ApplyStoredText(again, *stored);
      FUZZ_CHECK(again.value == setting.value && again.int_value == setting.int_value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  CheckParsers(whole);
  // The host's 32-byte buffer: what a load actually sees, up to a zero byte.
  char buffer[kStoredValueBufferSize] = {};
  std::memcpy(buffer, data, size < sizeof buffer - 1 ? size : sizeof buffer - 1);
  const std::string_view loaded(buffer, std::strlen(buffer));
  CheckParsers(loaded);
  CheckLoad(loaded);
  CheckLoad(whole);
  return 0;
}
