#include "boundary/record_helpers.h"

#include <cstdlib>
#include <string_view>

#include "boundary/comma_text.h"
#include "boundary/int_text.h"
#include "boundary/result_codes.h"
#include "platform/host_memory.h"

void* InitRecord(void* Record, uint32_t Size) {
  if (!Record) return nullptr;
  std::memset(Record, 0, Size);
  if (Size >= sizeof(uint32_t)) std::memcpy(Record, &Size, sizeof Size);
  return Record;
}

void* AllocRecord(uint32_t Size) {
  // Raised before allocating, so InitRecord always has room for the size word and stores the
  // raised size.
  if (Size < sizeof(uint32_t)) Size = sizeof(uint32_t);
  return InitRecord(std::malloc(Size), Size);
}

void* FreeRecord(void* Record) {
  std::free(Record);
  return nullptr;
}

int32_t CopyOut(void* Destination, int32_t* DestinationSize, const void* Source, int32_t* ErrorCode,
                int32_t Count) {
  int32_t Result;
  // The capacity is compared here, before the word is overwritten with Count below: capacity 10
  // with Count 24 is refused and leaves 24.
  if (Destination && DestinationSize && Count >= 0 && *DestinationSize >= Count &&
      (Source || Count == 0)) {
    if (Count > 0 &&
        !platform::WriteHostMemory(Destination, Source, static_cast<std::size_t>(Count))) {
      SetErrorCode(ErrorCode, ecException);
      Result = rcException;
    } else {
      SetErrorCode(ErrorCode, ecNone);
      Result = rcOK;
    }
  } else {
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    Result = rcError;
  }
  if (DestinationSize) *DestinationSize = Count;
  return Result;
}

int32_t ParseShortList(const char* Text, int16_t Items[32], int32_t* ErrorCode) {
  if (!Items) {
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    return rcError;
  }
  for (int I = 0; I < 32; ++I) Items[I] = -1;
  if (!Text || !*Text) {
    SetErrorCode(ErrorCode, ecBufferTooSmall);
    return rcError;
  }
  // The items are read where they lie; a quoted item with doubled quotes
  // is the only one copied.
  int Stored = 0;
  bool Truncated = false;
  ForEachCommaItem(Text, [&](std::string_view Item) {
    if (Stored == 32) {
      Truncated = true;
      return false;
    }
    int32_t Value;
    if (!TryParseInt32(Item, Value)) Value = 65535;
    const uint16_t Low = static_cast<uint16_t>(Value);
    if (Low != 0xFFFF) Items[Stored++] = static_cast<int16_t>(Low);
    return true;
  });
  SetErrorCode(ErrorCode, Truncated ? ecListTruncated : ecNone);
  return rcOK;
}
