// Reading and writing boundary records through their one layout definition.
//
// Records are packed structures (see the *_records.h headers). A record from
// the host may be shorter than the structure that describes it, so reading
// copies only the bytes the record's size word covers into a zeroed
// structure; writing copies a whole structure into a caller's buffer. Both
// go through memcpy, so no record is ever touched through a misaligned or
// foreign-typed pointer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "boundary/record_helpers.h"

// The structure tRecord as far as Record's size word covers it; bytes past
// the record read as zero. A null record reads as all zero.
template <typename tRecord>
tRecord LoadRecord(const void* Record) {
  tRecord Value{};
  if (!Record) return Value;
  // A record that holds the whole structure (the usual case) is copied
  // with a copy of known length.
  if (RecordSize(Record) >= sizeof(tRecord)) {
    std::memcpy(&Value, Record, sizeof(tRecord));
    return Value;
  }
  std::memcpy(&Value, Record, RecordSize(Record));
  return Value;
}

// Writes the whole structure to the start of Destination.
template <typename tRecord>
void StoreRecord(void* Destination, const tRecord& Value) {
  std::memcpy(Destination, &Value, sizeof(tRecord));
}

// Copies at most MaxChars characters of Text into a text field of FieldSize
// bytes and terminates it; the rest of the field is left as it was (records
// are built zero-filled).
inline void CopyText(char* Field, std::size_t FieldSize, std::string_view Text,
                     std::size_t MaxChars) {
  const std::size_t Count = std::min({Text.size(), MaxChars, FieldSize - 1});
  if (Count > 0) std::memcpy(Field, Text.data(), Count);
  Field[Count] = 0;
}

// The text of a fixed field, up to its first zero byte or the field's end;
// FieldView looks at it where it lies (for comparing it, no copy).
inline std::string_view FieldView(const char* Field, std::size_t FieldSize) {
  const char* End = static_cast<const char*>(std::memchr(Field, 0, FieldSize));
  return std::string_view(Field, End ? static_cast<std::size_t>(End - Field) : FieldSize);
}
inline std::string FieldText(const char* Field, std::size_t FieldSize) {
  return std::string(FieldView(Field, FieldSize));
}

// An empty record of type tRecord: zero-filled, its size word set to the
// structure's size.
template <typename tRecord>
tRecord EmptyRecord() {
  tRecord Value{};
  const uint32_t Size = sizeof(tRecord);
  std::memcpy(&Value, &Size, sizeof Size);
  return Value;
}

// The whole structure at Record, whatever its size word says now (for
// reading back a record of the module's own after the host completed it).
template <typename tRecord>
tRecord CopyRecord(const void* Record) {
  tRecord Value;
  std::memcpy(&Value, Record, sizeof(tRecord));
  return Value;
}

// A record made of Head followed by Length bytes of Tail, with the head's
// size word set to the whole length.
template <typename tHead>
std::vector<unsigned char> RecordWithTail(tHead Head, const void* Tail, std::size_t Length) {
  std::vector<unsigned char> Record(sizeof(tHead) + Length);
  const uint32_t Size = static_cast<uint32_t>(Record.size());
  std::memcpy(&Head, &Size, sizeof Size);
  StoreRecord(Record.data(), Head);
  if (Length > 0) std::memcpy(Record.data() + sizeof(tHead), Tail, Length);
  return Record;
}

// The record RecordWithTail makes, built for the length of one call only:
// on the stack when it is small (as a command's record is), else on the
// heap. Use gets the record's bytes; its result is returned.
template <typename tHead, typename tUse>
auto WithTailRecord(tHead Head, const void* Tail, std::size_t Length, tUse&& Use) {
  constexpr std::size_t kOnStack = 512;
  const std::size_t Size = sizeof(tHead) + Length;
  const uint32_t SizeWord = static_cast<uint32_t>(Size);
  std::memcpy(&Head, &SizeWord, sizeof SizeWord);
  // Head and tail cover the whole record: nothing is left to clear.
  const auto Fill = [&](unsigned char* Record) {
    StoreRecord(Record, Head);
    if (Length > 0) std::memcpy(Record + sizeof(tHead), Tail, Length);
    return Use(Record);
  };
  if (Size <= kOnStack) {
    alignas(8) unsigned char Record[kOnStack];
    return Fill(Record);
  }
  std::vector<unsigned char> Record(Size);
  return Fill(Record.data());
}

// One field of a record layout: its type and where it lies. The tariffing
// records run past a thousand bytes, of which a request sets a few fields
// and a handler reads a few of the reply; these copy only the field's
// bytes, where a whole structure would be cleared and copied each time.
template <typename tValue>
struct tRecordField {
  std::size_t Offset;
};
// The field Member (nested ones too: Header.Failed) of the layout tRecord.
#define RECORD_FIELD(tRecord, Member) \
  (tRecordField<decltype(std::declval<tRecord&>().Member)>{offsetof(tRecord, Member)})

// The field's value in Record, which holds the whole layout.
template <typename tValue>
tValue LoadField(const void* Record, tRecordField<tValue> Field) {
  tValue Value;
  std::memcpy(&Value, static_cast<const unsigned char*>(Record) + Field.Offset, sizeof Value);
  return Value;
}
template <typename tValue>
void StoreField(void* Record, tRecordField<tValue> Field, std::type_identity_t<tValue> Value) {
  std::memcpy(static_cast<unsigned char*>(Record) + Field.Offset, &Value, sizeof Value);
}
template <typename tValue>
void ClearField(void* Record, tRecordField<tValue> Field) {
  std::memset(static_cast<unsigned char*>(Record) + Field.Offset, 0, sizeof(tValue));
}
// A text field: CopyText into it, its text where it lies.
template <std::size_t N>
void CopyText(void* Record, tRecordField<char[N]> Field, std::string_view Text,
              std::size_t MaxChars) {
  CopyText(static_cast<char*>(Record) + Field.Offset, N, Text, MaxChars);
}
template <std::size_t N>
std::string_view FieldView(const void* Record, tRecordField<char[N]> Field) {
  return FieldView(static_cast<const char*>(Record) + Field.Offset, N);
}

// A 64-bit id from its two 32-bit halves, low first as records hold it.
inline int64_t JoinHalves(int32_t Low, int32_t High) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(High)) << 32) |
                              static_cast<uint32_t>(Low));
}
