// Records of the messages the host delivers, as far as the module reads
// them. Replies that complete a command carry the command's own layout
// (tMakeCallRec, tPluginMsg and tRedirectRec in command_records.h; tariff
// replies in tariff_records.h). Every record starts with its whole length;
// a handler checks that length before it reads a field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "session/command_records.h"

#pragma pack(push, 1)

// 0x10020001: a timer started with StartTimer fired.
struct tTimerMsg {
  uint32_t Size;
  uint32_t TimerId;  // as StartTimer returned it
  uint8_t Unread[4];
};
static_assert(sizeof(tTimerMsg) == 12);
static_assert(offsetof(tTimerMsg, TimerId) == 4);

// One-node channel events (holded, offline, dialing, busy, free, answer,
// ready, event 4).
struct tChanNodeMsg {
  uint32_t Size;
  int32_t Node;
  int32_t Value;     // the reason of a busy report; not read for the others
  uint8_t HoldFlag;  // hold report: 0 = the node is holded
};
static_assert(sizeof(tChanNodeMsg) == 13);
static_assert(offsetof(tChanNodeMsg, Node) == 4 && offsetof(tChanNodeMsg, Value) == 8 &&
              offsetof(tChanNodeMsg, HoldFlag) == 12);

// Two nodes connected (0x1003000B) or bridged (0x10030014).
struct tChanPairMsg {
  uint32_t Size;
  int32_t Node;
  int32_t OtherNode;  // bridged: the node bridged to the first
};
static_assert(sizeof(tChanPairMsg) == 12);
static_assert(offsetof(tChanPairMsg, OtherNode) == 8);
// A connection report is one byte longer than the part that is read; a
// scenario that acts on it checks this length.
inline constexpr uint32_t kChanConnectedMsgSize = 13;

struct tChanErrorMsg {
  uint32_t Size;
  int32_t Node;
  int32_t Error;
};
static_assert(sizeof(tChanErrorMsg) == 12);
static_assert(offsetof(tChanErrorMsg, Error) == 8);

// Kind of a received digit.
inline constexpr int32_t kDigitIsCode = 1;  // a code 0 to 15 (see digit_text.h)
struct tChanDigitMsg {
  uint32_t Size;
  int32_t Node;
  int32_t Digit;
  int32_t Kind;  // kDigitIsCode, or a plain number shown in decimal
  uint8_t Unread;
};
static_assert(sizeof(tChanDigitMsg) == 17);
static_assert(offsetof(tChanDigitMsg, Digit) == 8 && offsetof(tChanDigitMsg, Kind) == 12);

// Call information of the incoming call.
struct tChanCallInfoMsg {
  uint32_t Size;
  int32_t Node;     // the call node
  char Number[65];  // received number, one character per digit
  uint8_t Unread1[45];
  char CallRootName[33];
  uint8_t Unread2[4];
};
static_assert(sizeof(tChanCallInfoMsg) == 155);
static_assert(offsetof(tChanCallInfoMsg, Number) == 8 &&
              offsetof(tChanCallInfoMsg, CallRootName) == 118);

// Calling-party number of the call.
struct tChanAONMsg {
  uint32_t Size;
  uint8_t Unread[4];
  char Number[37];  // zero-terminated
};
static_assert(sizeof(tChanAONMsg) == 45);
static_assert(offsetof(tChanAONMsg, Number) == 8);

// 0x10010006: messages kept for the session, delivered together. The items
// start at FirstItem; each begins with tMessageBatchItem.
struct tMessageBatchMsg {
  uint32_t Size;
  uint8_t Unread[8];
  uint32_t Count;
  uint32_t FirstItem;  // offset from the record start
};
static_assert(sizeof(tMessageBatchMsg) == 20);
static_assert(offsetof(tMessageBatchMsg, Count) == 12 &&
              offsetof(tMessageBatchMsg, FirstItem) == 16);

struct tMessageBatchItem {
  uint32_t Length;  // the next item starts this many bytes later
  uint32_t Code;
  int32_t ContextA;
  int32_t ContextB;
  int32_t Unread;
  uint32_t RecordOffset;  // from the item start; the record begins with its own length
};
static_assert(sizeof(tMessageBatchItem) == 24);
static_assert(offsetof(tMessageBatchItem, Code) == 4 &&
              offsetof(tMessageBatchItem, ContextA) == 8 &&
              offsetof(tMessageBatchItem, ContextB) == 12 &&
              offsetof(tMessageBatchItem, RecordOffset) == 20);

#pragma pack(pop)

// Least lengths the base handlers check.
inline constexpr uint32_t kRedirectMsgSize = sizeof(tRedirectRec);
inline constexpr uint32_t kSessionEvent0BSize = 31;
