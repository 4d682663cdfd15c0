// Reads a fuzzer's bytes as the values a target builds its input from. Past
// the end every read gives zeros, so every input is a whole case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool Bool() { return (Byte() & 1) != 0; }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return v;
  }
  // A 32-bit value that is often one of the edges a host hands out.
  std::uint32_t Count() {
    switch (Byte() % 8) {
      case 0: return 0;
      case 1: return 1;
      case 2: return 0xffffffff;
      case 3: return U32();
      default: return Byte() % 16;
    }
  }
  // Up to max bytes of the input, as they are.
  std::string_view Text(std::size_t max) {
    const std::size_t n = Byte() % (max + 1);
    const std::size_t take = n < size_ - at_ ? n : size_ - at_;
    std::string_view text(reinterpret_cast<const char*>(data_ + at_), take);
    at_ += take;
    return text;
  }
  std::string_view Rest() {
    std::string_view text(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
    at_ = size_;
    return text;
  }
  bool Empty() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Aborts the run with the input that broke an invariant, as the sanitizers do.
[[noreturn]] void Fail(const char* what);
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) ::fuzz::Fail(#condition); \
  } while (0)

}  // namespace fuzz
