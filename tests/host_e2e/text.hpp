// The transcript: lines built in a fixed buffer and written to standard
// output, and the checks that decide the exit code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace e2e {

struct Hex {
  uint64_t value;
  int digits = 16;
};

// One line of text; longer text is cut.
class Text {
 public:
  Text() { data_[0] = 0; }
  explicit Text(const char* text) : Text() { *this << text; }
  Text& operator<<(const char* text);
  Text& operator<<(char c);
  Text& operator<<(uint64_t value);
  Text& operator<<(uint32_t value) { return *this << static_cast<uint64_t>(value); }
  Text& operator<<(int value);
  Text& operator<<(Hex value);
  Text& operator<<(float value);  // integers without a point, else two decimals
  Text& operator<<(const Text& other) { return *this << other.c_str(); }
  const char* c_str() const { return data_; }
  size_t size() const { return size_; }

 private:
  char data_[1024];
  size_t size_ = 0;
};

void Print(const char* line);
inline void Print(const Text& line) { Print(line.c_str()); }
[[noreturn]] void Fatal(const char* why);

// Prints "  ok   what" or "  FAIL what"; a failed check makes the exit code 1.
bool Check(bool ok, const Text& what);
int Failures();
int Checks();

bool Equal(const char* a, const char* b);
bool StartsWith(const char* text, const char* prefix);
bool Contains(const char* text, const char* part);

}  // namespace e2e
