/*
 * Turns each check into one line of transcript. Every number or character overload of Text ends in
 * the string overload, the only one that writes to the buffer, so cutting and termination are
 * settled there. Check counts and prints a result; Failures and Checks read the two counters
 * later, while Fatal exits at once with code 3 and leaves them as they are.
 */
#include "tests/host_e2e/text.hpp"

#include <cstring>

#include "tests/host_e2e/win.hpp"

namespace e2e {

namespace {
int g_checks = 0;
int g_failures = 0;
}  // namespace

Text& Text::operator<<(const char* text) {
  if (text == nullptr) text = "(null)";
  while (*text != 0 && size_ + 1 < sizeof data_) data_[size_++] = *text++;
  data_[size_] = 0;
  return *this;
}

Text& Text::operator<<(char c) {
  const char text[2] = {c, 0};
  return *this << text;
}

Text& Text::operator<<(uint64_t value) {
  // The largest 64-bit value has 20 digits. They come out lowest first and are then written
  // backwards; the do loop makes 0 print one digit.
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *this << digits[--n];
  return *this;
}

Text& Text::operator<<(int value) {
  // Widening before the negation keeps the lowest int, which has no positive counterpart of its
  // own width, from overflowing.
  if (value < 0) return *this << '-' << static_cast<uint64_t>(-static_cast<int64_t>(value));
  return *this << static_cast<uint64_t>(value);
}

Text& Text::operator<<(Hex value) {
  *this << "0x";
  for (int i = value.digits - 1; i >= 0; --i) *this << "0123456789abcdef"[(value.value >> (4 * i)) & 0xf];
  return *this;
}

Text& Text::operator<<(float value) {
  if (value != value) return *this << "nan";
  if (value < 0) {
    *this << '-';
    value = -value;
  }
  // Infinity ends here too, and the limit keeps the cast to uint64_t below in range.
  if (value > 1e15f) return *this << "huge";
  const auto whole = static_cast<uint64_t>(value);
  *this << whole;
  const auto hundredths = static_cast<uint64_t>((value - static_cast<float>(whole)) * 100.0f + 0.5f);
  if (hundredths == 0) return *this;
  return *this << '.' << static_cast<char>('0' + hundredths / 10 % 10) << static_cast<char>('0' + hundredths % 10);
}

void Print(const char* line) {
  void* out = GetStdHandle(win::kStdOutput);
  unsigned long written = 0;
  WriteFile(out, line, static_cast<unsigned long>(strlen(line)), &written, nullptr);
  WriteFile(out, "\n", 1, &written, nullptr);
}

void Fatal(const char* why) {
  Print(Text("FAIL fatal: ") << why);
  ExitProcess(3);
}

bool Check(bool ok, const Text& what) {
  ++g_checks;
  if (!ok) ++g_failures;
  Print(Text(ok ? "  ok   " : "  FAIL ") << what);
  return ok;
}

int Failures() { return g_failures; }
int Checks() { return g_checks; }

bool Equal(const char* a, const char* b) { return a != nullptr && b != nullptr && strcmp(a, b) == 0; }

bool StartsWith(const char* text, const char* prefix) {
  return text != nullptr && strncmp(text, prefix, strlen(prefix)) == 0;
}

bool Contains(const char* text, const char* part) {
  if (text == nullptr) return false;
  const size_t n = strlen(part);
  for (; *text != 0; ++text) {
    if (strncmp(text, part, n) == 0) return true;
  }
  return false;
}

}  // namespace e2e
