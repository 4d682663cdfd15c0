// A growable array of plain records, and copies of texts, for a program
// without a C++ library. Nothing is freed before the process ends.
#pragma once

#include <cstddef>
#include <cstring>

namespace e2e {

template <typename T>
class Vec {
 public:
  Vec() = default;
  // A copy would share the block, which either array deletes when it grows.
  Vec(const Vec&) = delete;
  Vec& operator=(const Vec&) = delete;

  // Capacity runs 16, 32, 64 and so on. The returned reference, like any pointer into the array,
  // holds only until a later push grows the block.
  T& push(const T& value) {
    if (size_ == capacity_) {
      capacity_ = capacity_ == 0 ? 16 : capacity_ * 2;
      T* grown = new T[capacity_];
      for (size_t i = 0; i < size_; ++i) grown[i] = data_[i];
      delete[] data_;
      data_ = grown;
    }
    data_[size_] = value;
    return data_[size_++];
  }
  // Keeps the order of the rest by moving each later element down one. The index must be below
  // size(), so the array may not be empty.
  void erase(size_t index) {
    for (size_t i = index; i + 1 < size_; ++i) data_[i] = data_[i + 1];
    --size_;
  }
  // Keeps the block, so refilling up to the old capacity allocates nothing.
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

inline const char* Copy(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t n = strlen(text);
  char* copy = new char[n + 1];
  // The extra byte brings the terminator along.
  memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace e2e
