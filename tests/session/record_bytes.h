// Record bytes in tests: fields put and got by offset, the bytes of a
// structure, and copies of packed fields for gtest's comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

template <typename T>
void Put(std::vector<uint8_t>& Bytes, std::size_t Offset, T Value) {
  std::memcpy(Bytes.data() + Offset, &Value, sizeof Value);
}
template <typename T>
T Get(const std::vector<uint8_t>& Bytes, std::size_t Offset) {
  T Value{};
  std::memcpy(&Value, Bytes.data() + Offset, sizeof Value);
  return Value;
}
// A copy of a field of a packed record: gtest takes its arguments by
// reference, and a packed field may lie at a misaligned address.
template <typename T>
T FieldValue(T Value) {
  return Value;
}
// The bytes of a structure, as the module sends it.
template <typename T>
std::vector<uint8_t> BytesOf(const T& Value) {
  std::vector<uint8_t> Bytes(sizeof Value);
  std::memcpy(Bytes.data(), &Value, sizeof Value);
  return Bytes;
}
