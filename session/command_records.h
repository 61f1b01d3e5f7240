// Records of the commands a session sends to the host (tariff requests
// have their own header, tariff_records.h). Every record starts with its
// whole length; fields are little-endian and packed; records are built
// zero-filled, so a field not set here is 0. Texts are zero-terminated
// code page 1251 strings, cut to the length noted beside the field.
//
// The host completes some records in place (tMakeCallRec, tTimerRec, the
// answer fields); the make-call and plug-in records also come back as
// messages with the same layout.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// GetParam: the host writes the value of parameter Number into the
// caller's buffer, at most BufferSize bytes.
struct tParamQuery {
  uint32_t Size;
  int32_t Number;
  uint32_t Buffer;  // the buffer's address: module and host share one 32-bit space
  int32_t BufferSize;
};
static_assert(sizeof(tParamQuery) == 16);
static_assert(offsetof(tParamQuery, Number) == 4 && offsetof(tParamQuery, Buffer) == 8 &&
              offsetof(tParamQuery, BufferSize) == 12);

// WriteLog: one log line stamped with the local date-time.
inline constexpr std::size_t kLogLineMax = 260;
struct tLogRec {
  uint32_t Size;
  double DateTime;  // days since 1899-12-30
  char Line[265];   // at most kLogLineMax characters
};
static_assert(sizeof(tLogRec) == 277);
static_assert(offsetof(tLogRec, DateTime) == 4 && offsetof(tLogRec, Line) == 12);

// StartTimer and KillTimer.
struct tTimerRec {
  uint32_t Size;
  uint8_t Periodic;  // 1 periodic, 0 one-shot
  int32_t Interval;  // milliseconds
  uint32_t TimerId;  // filled by the host on start, given by the module on kill; never 0
};
static_assert(sizeof(tTimerRec) == 13);
static_assert(offsetof(tTimerRec, Periodic) == 4 && offsetof(tTimerRec, Interval) == 5 &&
              offsetof(tTimerRec, TimerId) == 9);

// The one-node channel commands (release, disconnect, connect, play, ...).
inline constexpr std::size_t kSoundCodes = 32;
struct tChanCmdRec {
  uint32_t Size;
  int32_t Node;
  int32_t Argument;            // second node, cause or value; 0 when the command has none
  int16_t Codes[kSoundCodes];  // ChanPlay only: sound codes, -1 past the list
  uint8_t Flag;                // ChanPlay only
};
static_assert(sizeof(tChanCmdRec) == 77);
static_assert(offsetof(tChanCmdRec, Node) == 4 && offsetof(tChanCmdRec, Argument) == 8 &&
              offsetof(tChanCmdRec, Codes) == 12 && offsetof(tChanCmdRec, Flag) == 76);

// ChanMakeCall and ChanMakeCallShort; the host answers in place or with
// message 0x1003000D carrying this layout.
inline constexpr std::size_t kMakeCallTextMax = 63;
struct tMakeCallRec {
  uint32_t Size;
  int32_t CallNode;  // the incoming node the outgoing channel is for
  int32_t CallerValue;
  int32_t Status;     // host: 0 = an outgoing node was seized
  int32_t ErrorCode;  // host: the callback's detail word points here
  int32_t OutNode;    // in: current out node (-1 none); out: the node seized
  int32_t AONIndex;   // index of the calling-party number to present
  int32_t Category;
  char Number[69];  // at most kMakeCallTextMax characters
  uint8_t Flag101;
  uint8_t Flag102;
  char CallRootName[69];  // at most kMakeCallTextMax characters
};
static_assert(sizeof(tMakeCallRec) == 172);
static_assert(offsetof(tMakeCallRec, CallNode) == 4 && offsetof(tMakeCallRec, CallerValue) == 8 &&
              offsetof(tMakeCallRec, Status) == 12 && offsetof(tMakeCallRec, ErrorCode) == 16 &&
              offsetof(tMakeCallRec, OutNode) == 20 && offsetof(tMakeCallRec, AONIndex) == 24 &&
              offsetof(tMakeCallRec, Category) == 28 && offsetof(tMakeCallRec, Number) == 32 &&
              offsetof(tMakeCallRec, Flag101) == 101 && offsetof(tMakeCallRec, Flag102) == 102 &&
              offsetof(tMakeCallRec, CallRootName) == 103);

// Texts of the dial, bridge and 0x0E channel commands.
inline constexpr std::size_t kChanTextMax = 64;

struct tChanDialRec {
  uint32_t Size;
  int32_t Node;
  int32_t AONIndex;
  int32_t Category;
  char Number[69];  // at most kChanTextMax characters
};
static_assert(sizeof(tChanDialRec) == 85);
static_assert(offsetof(tChanDialRec, AONIndex) == 8 && offsetof(tChanDialRec, Category) == 12 &&
              offsetof(tChanDialRec, Number) == 16);

struct tChanBridgeRec {
  uint32_t Size;
  int32_t Node;
  int32_t BridgeTo;
  char Number[69];  // at most kChanTextMax characters
};
static_assert(sizeof(tChanBridgeRec) == 81);
static_assert(offsetof(tChanBridgeRec, BridgeTo) == 8 && offsetof(tChanBridgeRec, Number) == 12);

struct tChanCmd0ERec {
  uint32_t Size;
  int32_t Node;
  uint8_t Reserved[8];
  char Text[69];  // at most kChanTextMax characters
};
static_assert(sizeof(tChanCmd0ERec) == 85);
static_assert(offsetof(tChanCmd0ERec, Text) == 16);

// ChanCmd0C: this head, then Count int32 values.
struct tChanCmd0CHead {
  uint32_t Size;
  int32_t Value;  // in and out
  uint8_t Flag;
  int32_t Count;
  int32_t ValuesOffset;  // sizeof(tChanCmd0CHead)
};
static_assert(sizeof(tChanCmd0CHead) == 17);
static_assert(offsetof(tChanCmd0CHead, Value) == 4 && offsetof(tChanCmd0CHead, Flag) == 8 &&
              offsetof(tChanCmd0CHead, Count) == 9 && offsetof(tChanCmd0CHead, ValuesOffset) == 13);

struct tChanCmd13Rec {
  uint32_t Size;
  int32_t FirstValue;
  int32_t SecondValue;
  char FirstText[69];  // at most 63 characters
  uint8_t Flag;
  char SecondText[69];  // at most 63 characters
  int32_t ThirdValue;
  int32_t RecordLength;  // 163
  int32_t Zero;
};
inline constexpr std::size_t kChanCmd13TextMax = 63;
static_assert(sizeof(tChanCmd13Rec) == 163);
static_assert(offsetof(tChanCmd13Rec, FirstText) == 12 && offsetof(tChanCmd13Rec, Flag) == 81 &&
              offsetof(tChanCmd13Rec, SecondText) == 82 &&
              offsetof(tChanCmd13Rec, ThirdValue) == 151 &&
              offsetof(tChanCmd13Rec, RecordLength) == 155 && offsetof(tChanCmd13Rec, Zero) == 159);

struct tChanCmd14Rec {
  uint32_t Size;
  int32_t Node;
  int32_t Answer;  // filled by the host
  int32_t Value;
  uint8_t Flag;
};
static_assert(sizeof(tChanCmd14Rec) == 17);
static_assert(offsetof(tChanCmd14Rec, Answer) == 8 && offsetof(tChanCmd14Rec, Value) == 12 &&
              offsetof(tChanCmd14Rec, Flag) == 16);

struct tChanCmd1ERec {
  uint32_t Size;
  int32_t Answer;  // filled by the host
  int32_t Value1;
  int32_t Value2;
  int32_t Value3;
};
static_assert(sizeof(tChanCmd1ERec) == 20);
static_assert(offsetof(tChanCmd1ERec, Value1) == 8 && offsetof(tChanCmd1ERec, Value3) == 16);

struct tChanCmd1FRec {
  uint32_t Size;
  int32_t Value;
  uint8_t Reserved[12];
};
static_assert(sizeof(tChanCmd1FRec) == 20);

// ChanCmd20: this head, then the text bytes, not terminated.
struct tChanCmd20Head {
  uint32_t Size;
  int32_t Node;
  int32_t Zero;
  int32_t Flag;        // 0 or 1
  int32_t TextOffset;  // sizeof(tChanCmd20Head)
  int32_t TextLength;
  uint8_t Reserved[4];
};
static_assert(sizeof(tChanCmd20Head) == 28);
static_assert(offsetof(tChanCmd20Head, Flag) == 12 && offsetof(tChanCmd20Head, TextOffset) == 16 &&
              offsetof(tChanCmd20Head, TextLength) == 20);

// RedirectCall, and message 0x10010004 (a call handed to this session):
// this head, then the session variables as packed text.
struct tRedirectRec {
  uint32_t Size;
  int32_t TextOffset;  // from the record start; sizeof(tRedirectRec) when built here
  int32_t TextLength;
  int32_t Value12;
  int64_t TarSessionID;  // -1 = none
  int32_t TarSessionData;
  uint8_t Flag28;
  uint8_t Flag29;
  int32_t SrcServiceID;   // -1 from the module: left for the host
  int32_t SrcScenarioID;  // -1 from the module
  int32_t RecServiceID;
  int32_t RecScenarioID;
  int32_t RedirectID;  // 0 from the module; negative: the call comes from a subsystem
};
static_assert(sizeof(tRedirectRec) == 50);
static_assert(offsetof(tRedirectRec, TextOffset) == 4 && offsetof(tRedirectRec, TextLength) == 8 &&
              offsetof(tRedirectRec, Value12) == 12 && offsetof(tRedirectRec, TarSessionID) == 16 &&
              offsetof(tRedirectRec, TarSessionData) == 24 &&
              offsetof(tRedirectRec, Flag28) == 28 && offsetof(tRedirectRec, Flag29) == 29 &&
              offsetof(tRedirectRec, SrcServiceID) == 30 &&
              offsetof(tRedirectRec, SrcScenarioID) == 34 &&
              offsetof(tRedirectRec, RecServiceID) == 38 &&
              offsetof(tRedirectRec, RecScenarioID) == 42 &&
              offsetof(tRedirectRec, RedirectID) == 46);

struct tRedirectResultRec {
  uint32_t Size;
  uint8_t Result;
  int32_t RedirectID;  // of the redirect received
};
static_assert(sizeof(tRedirectResultRec) == 9);
static_assert(offsetof(tRedirectResultRec, RedirectID) == 5);

// SessionCmd08 passes the caller's own record, which must hold this much.
inline constexpr uint32_t kSessionCmd08MinSize = 20;

// SessionCmd09: asks the host for the message batch of a redirect.
struct tSessionCmd09Rec {
  uint32_t Size;
  int32_t MinusOne;  // -1
  int32_t RedirectID;
  int32_t Zero;
  int32_t RecordLength;  // 20
};
static_assert(sizeof(tSessionCmd09Rec) == 20);
static_assert(offsetof(tSessionCmd09Rec, RedirectID) == 8 &&
              offsetof(tSessionCmd09Rec, RecordLength) == 16);

// PluginRequest, and message 0x10010007 (the plug-in's reply): this head,
// then DataLength data bytes, not terminated.
inline constexpr std::size_t kPluginNameMax = 60;
struct tPluginMsg {
  uint32_t Size;
  char Name[65];  // at most kPluginNameMax characters
  int32_t DataLength;
  int32_t DataOffset;  // from the record start; sizeof(tPluginMsg) when built here
};
static_assert(sizeof(tPluginMsg) == 77);
static_assert(offsetof(tPluginMsg, Name) == 4 && offsetof(tPluginMsg, DataLength) == 69 &&
              offsetof(tPluginMsg, DataOffset) == 73);

// PublishSessionInfo: the size word (text length + 1 + 4), then the session
// information text with its zero.
inline constexpr uint32_t kPublishSessionInfoTextOffset = 4;

struct tRequest50003Rec {
  uint32_t Size;
  int32_t Value;
  int32_t Answer;  // filled by the host
};
static_assert(sizeof(tRequest50003Rec) == 12);

// AuxRequest1 and AuxRequest3.
inline constexpr std::size_t kAuxTextMax = 255;
struct tAuxTextRec {
  uint32_t Size;
  int32_t Value;
  char Text[260];  // at most kAuxTextMax characters
  int32_t SecondValue;
};
static_assert(sizeof(tAuxTextRec) == 272);
static_assert(offsetof(tAuxTextRec, Text) == 8 && offsetof(tAuxTextRec, SecondValue) == 268);

// AuxRequest2 and AuxRequest4.
struct tAuxValuesRec {
  uint32_t Size;
  int32_t Value1;
  int32_t Value2;
};
static_assert(sizeof(tAuxValuesRec) == 12);

#pragma pack(pop)
