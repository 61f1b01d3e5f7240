// Small free functions that build and check boundary records. Every record
// that crosses the boundary begins with an unsigned 32-bit size word holding
// the whole record's length; fields are little-endian and packed.
#pragma once

#include <cstdint>
#include <cstring>

#include "boundary/result_codes.h"

// Stores Code when ErrorCode is not null.
inline void SetErrorCode(int32_t* ErrorCode, int32_t Code) {
  if (ErrorCode) *ErrorCode = Code;
}

// Zero-fills Size bytes and stores Size in the size word; null stays null.
void* InitRecord(void* Record, uint32_t Size);
// A zero-filled record of Size bytes (at least the size word) from the
// module's heap, or null when memory is short.
void* AllocRecord(uint32_t Size);
// Releases a record from AllocRecord; null is ignored. Returns null.
void* FreeRecord(void* Record);

// The size word of a record (unaligned read).
inline uint32_t RecordSize(const void* Record) {
  uint32_t Size;
  std::memcpy(&Size, Record, sizeof Size);
  return Size;
}

// rcOK with ErrorCode 0 when the record is present and MinimumSize <= its
// size word; otherwise rcError with ecBufferTooSmall. (Every handler checks
// its record: inline.)
inline int32_t CheckRecordSize(const void* Record, uint32_t MinimumSize, int32_t* ErrorCode) {
  if (Record && MinimumSize <= RecordSize(Record)) {
    SetErrorCode(ErrorCode, ecNone);
    return rcOK;
  }
  SetErrorCode(ErrorCode, ecBufferTooSmall);
  return rcError;
}

// Copies Count bytes when Destination is present and *DestinationSize >=
// Count (rcOK; a fault while writing the destination: rcException with
// detail 1), else rcError/ecBufferTooSmall with Destination untouched.
// Either way *DestinationSize becomes Count, so a refused caller learns the
// size it needs.
int32_t CopyOut(void* Destination, int32_t* DestinationSize, const void* Source, int32_t* ErrorCode,
                int32_t Count);

// Fills the 32 items from a comma list of integers (decimal or $hex): all
// items start at -1; every list item is consumed, and its low 16 bits are
// stored unless they are all ones (-1, 65535, or an item that is no number).
// A null or empty text: rcError/ecBufferTooSmall. Items left after 32 were
// stored: rcOK with ecListTruncated.
int32_t ParseShortList(const char* Text, int16_t Items[32], int32_t* ErrorCode);

// Bits 0-31 from Low, bits 32-35 from the low four bits of High.
inline int64_t MakeInt64Hi4(uint32_t Low, uint32_t High) {
  return static_cast<int64_t>((static_cast<uint64_t>(High & 0xF) << 32) | Low);
}

// Unaligned little-endian field access at a byte offset of a record.
template <typename T>
inline T ReadField(const void* Record, uint32_t Offset) {
  T Value;
  std::memcpy(&Value, static_cast<const unsigned char*>(Record) + Offset, sizeof Value);
  return Value;
}
template <typename T>
inline void WriteField(void* Record, uint32_t Offset, T Value) {
  std::memcpy(static_cast<unsigned char*>(Record) + Offset, &Value, sizeof Value);
}
