// Records of the tariff requests and their replies. Every request but
// TarQuery starts with tTarHeader; a reply carries its request's layout
// with the reply fields filled in by the tariffing subsystem. Date-times are
// days since 1899-12-30 in local time; texts are zero-terminated.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct tTarHeader {
  uint32_t Size;
  uint8_t Unwritten4[8];
  int32_t Mode;          // the send's argument
  int64_t TarSessionID;  // stamped by the send
  int32_t ErrorCode;     // reply: why the request failed
  int32_t Failed;        // reply: 0 = success
  uint8_t Unwritten32[8];
  int32_t ProcTime;  // reply: processing time of the tariffing subsystem
  uint8_t Unwritten44[4];
};
static_assert(sizeof(tTarHeader) == 48);
static_assert(offsetof(tTarHeader, Mode) == 12 && offsetof(tTarHeader, TarSessionID) == 16 &&
              offsetof(tTarHeader, ErrorCode) == 24 && offsetof(tTarHeader, Failed) == 28 &&
              offsetof(tTarHeader, ProcTime) == 40);

// The least length of any request a send accepts.
inline constexpr uint32_t kTarRecMinSize = sizeof(tTarHeader);
inline constexpr std::size_t kTarTextMax = 64;

struct tTarOpenSessionRec {
  tTarHeader Header;
  double Time;
  uint8_t Unwritten56[4];
  int32_t CallNode;        // -1 from the base
  char CallingNumber[33];  // session parameter 8
  uint8_t Unwritten97[4];
  int32_t Param10;
  int32_t Param6;
  char InNumber[65];  // the number received with the call
  uint8_t Unwritten174[4];
  int32_t Param9;  // lowest two bits only
  int32_t Param29;
  int32_t TarSessionData;  // reply
  uint8_t Unwritten190[4];
  char NumberA[65];  // reply
  uint8_t Unwritten259[4];
  int32_t Param5;
  uint8_t Unwritten267[4];
};
static_assert(sizeof(tTarOpenSessionRec) == 271);
static_assert(
    offsetof(tTarOpenSessionRec, Time) == 48 && offsetof(tTarOpenSessionRec, CallNode) == 60 &&
    offsetof(tTarOpenSessionRec, CallingNumber) == 64 &&
    offsetof(tTarOpenSessionRec, Param10) == 101 && offsetof(tTarOpenSessionRec, Param6) == 105 &&
    offsetof(tTarOpenSessionRec, InNumber) == 109 && offsetof(tTarOpenSessionRec, Param9) == 178 &&
    offsetof(tTarOpenSessionRec, Param29) == 182 &&
    offsetof(tTarOpenSessionRec, TarSessionData) == 186 &&
    offsetof(tTarOpenSessionRec, NumberA) == 194 && offsetof(tTarOpenSessionRec, Param5) == 263);

// TarAuthorize as the base prepares it; a scenario may append a block
// after these 133 bytes and name it in BlockLength and BlockOffset.
inline constexpr int32_t kAuthorizeByNumber = 1;
struct tTarAuthorizeRec {
  tTarHeader Header;
  double Time;
  int32_t Value56;
  int32_t Value60;  // -1
  uint8_t Unwritten64[45];
  int32_t Kind;  // kAuthorizeByNumber from the base
  int32_t BlockLength;
  int32_t BlockOffset;
  uint8_t Unwritten121[12];
};
static_assert(sizeof(tTarAuthorizeRec) == 133);
static_assert(offsetof(tTarAuthorizeRec, Value60) == 60 &&
              offsetof(tTarAuthorizeRec, Kind) == 109 &&
              offsetof(tTarAuthorizeRec, BlockLength) == 113 &&
              offsetof(tTarAuthorizeRec, BlockOffset) == 117);

// TarGetEntranceEntry, also the record of TarRequest1A.
struct tTarGetEntranceEntryRec {
  tTarHeader Header;
  int32_t TarSessionData;
  uint8_t Unwritten52[4];
  char Number[65];
  uint8_t Unwritten121[4];
  char EntrancePrefix[65];  // reply
  uint8_t Unwritten190[4];
  char OutPrefix[65];  // reply
  uint8_t Unwritten259[4];
  char TarifPrefix[65];  // reply
  uint8_t Unwritten328[73];
};
static_assert(sizeof(tTarGetEntranceEntryRec) == 401);
static_assert(offsetof(tTarGetEntranceEntryRec, Number) == 56 &&
              offsetof(tTarGetEntranceEntryRec, EntrancePrefix) == 125 &&
              offsetof(tTarGetEntranceEntryRec, OutPrefix) == 194 &&
              offsetof(tTarGetEntranceEntryRec, TarifPrefix) == 263);

struct tTarCreateMTRServiceRec {
  tTarHeader Header;
  int32_t Value48;  // 0
  int32_t Value52;  // 12 from the base
  double Time;
  char TarifNumber[69];
  uint8_t Zero133[1024];
  uint8_t Unwritten1157[5];
  int32_t OutNode;    // -1 from the base
  int32_t ServiceID;  // reply
  int32_t FixPeriod;  // reply, seconds
  double TermTime;    // reply
  int32_t Amount;     // reply: granted seconds
  uint8_t Unwritten1186[4];
  char NumberToDial[65];
  uint8_t Unwritten1255[73];
};
static_assert(sizeof(tTarCreateMTRServiceRec) == 1328);
static_assert(offsetof(tTarCreateMTRServiceRec, Value52) == 52 &&
              offsetof(tTarCreateMTRServiceRec, Time) == 56 &&
              offsetof(tTarCreateMTRServiceRec, TarifNumber) == 64 &&
              offsetof(tTarCreateMTRServiceRec, OutNode) == 1162 &&
              offsetof(tTarCreateMTRServiceRec, ServiceID) == 1166 &&
              offsetof(tTarCreateMTRServiceRec, FixPeriod) == 1170 &&
              offsetof(tTarCreateMTRServiceRec, TermTime) == 1174 &&
              offsetof(tTarCreateMTRServiceRec, Amount) == 1182 &&
              offsetof(tTarCreateMTRServiceRec, NumberToDial) == 1190);

struct tTarStartServiceRec {
  tTarHeader Header;
  int32_t ServiceID;
  double Time;
  int32_t OutNode;  // -1 from the base
  int32_t Value64;
  double Time68;
  int32_t Value76;
  char TarifNumber[69];
  uint8_t Zero149[1024];
  uint8_t Unwritten1173[5];
  double TermTime;  // reply
  int32_t Amount;   // reply: granted seconds
  uint8_t Unwritten1190[4];
};
static_assert(sizeof(tTarStartServiceRec) == 1194);
static_assert(offsetof(tTarStartServiceRec, Time) == 52 &&
              offsetof(tTarStartServiceRec, OutNode) == 60 &&
              offsetof(tTarStartServiceRec, Value64) == 64 &&
              offsetof(tTarStartServiceRec, Time68) == 68 &&
              offsetof(tTarStartServiceRec, Value76) == 76 &&
              offsetof(tTarStartServiceRec, TarifNumber) == 80 &&
              offsetof(tTarStartServiceRec, TermTime) == 1178 &&
              offsetof(tTarStartServiceRec, Amount) == 1186);

struct tTarFixServiceRec {
  tTarHeader Header;
  int32_t ServiceID;
  int32_t Duration;  // request: seconds talked; reply: amount
  double Time;
  uint8_t Value64;
  double Time65;
  uint8_t Zero73[1024];
  uint8_t Unwritten1097[13];
  double TermTime;  // reply
  int32_t Amount;   // reply: granted seconds
  uint8_t Unwritten1122[16];
  int32_t Value1138;
  uint8_t Unwritten1142[4];
};
static_assert(sizeof(tTarFixServiceRec) == 1146);
static_assert(offsetof(tTarFixServiceRec, Duration) == 52 &&
              offsetof(tTarFixServiceRec, Time) == 56 &&
              offsetof(tTarFixServiceRec, Value64) == 64 &&
              offsetof(tTarFixServiceRec, Time65) == 65 &&
              offsetof(tTarFixServiceRec, TermTime) == 1110 &&
              offsetof(tTarFixServiceRec, Amount) == 1118 &&
              offsetof(tTarFixServiceRec, Value1138) == 1138);

struct tTarCloseServiceRec {
  tTarHeader Header;
  int32_t ServiceID;  // request; reply: the service closed
  int32_t Duration;   // request: seconds talked; reply: amount
  double Time;
  int32_t Reason;  // release cause
  int32_t Value68;
  uint8_t Unwritten72[1033];
  int64_t Payment;   // reply: ten-thousandths of the currency unit
  int32_t Currency;  // reply
  uint8_t Unwritten1117[12];
  double AnswerTime;
  double CloseTime;
  uint8_t Unwritten1145[125];
};
static_assert(sizeof(tTarCloseServiceRec) == 1270);
static_assert(offsetof(tTarCloseServiceRec, Duration) == 52 &&
              offsetof(tTarCloseServiceRec, Time) == 56 &&
              offsetof(tTarCloseServiceRec, Reason) == 64 &&
              offsetof(tTarCloseServiceRec, Value68) == 68 &&
              offsetof(tTarCloseServiceRec, Payment) == 1105 &&
              offsetof(tTarCloseServiceRec, Currency) == 1113 &&
              offsetof(tTarCloseServiceRec, AnswerTime) == 1129 &&
              offsetof(tTarCloseServiceRec, CloseTime) == 1137);

inline constexpr std::size_t kDialedDigitsMax = 300;
struct tTarCloseSessionRec {
  tTarHeader Header;
  double Time;
  int32_t Value56;
  int32_t Value60;
  char DialedDigits[1025];  // at most kDialedDigitsMax characters
  uint8_t Unwritten1089[4];
};
static_assert(sizeof(tTarCloseSessionRec) == 1093);
static_assert(offsetof(tTarCloseSessionRec, Time) == 48 &&
              offsetof(tTarCloseSessionRec, Value56) == 56 &&
              offsetof(tTarCloseSessionRec, Value60) == 60 &&
              offsetof(tTarCloseSessionRec, DialedDigits) == 64);

struct tTarRequest15Rec {
  tTarHeader Header;
  uint8_t Body[61];
};
static_assert(sizeof(tTarRequest15Rec) == 109);

struct tTarRequest03Rec {
  tTarHeader Header;
  uint8_t Body[4];
};
static_assert(sizeof(tTarRequest03Rec) == 52);

// TarRequest04: this head, then Count int16 items. The caller places Count
// before the preparation, which sizes the record by it.
struct tTarRequest04Head {
  tTarHeader Header;
  uint8_t Unwritten48[4];
  int32_t Count;
  uint8_t Unwritten56[2];
};
static_assert(sizeof(tTarRequest04Head) == 58);
static_assert(offsetof(tTarRequest04Head, Count) == 52);

// TarRequest64: this head, then Count int16 items, as TarRequest04.
struct tTarRequest64Head {
  tTarHeader Header;
  uint8_t Unwritten48[5];
  int32_t Count;
  uint8_t Unwritten57[10];
};
static_assert(sizeof(tTarRequest64Head) == 67);
static_assert(offsetof(tTarRequest64Head, Count) == 53);
inline constexpr uint32_t kTarRequest64MinSize = 69;

// TarRequest1B is built by the caller.
inline constexpr uint32_t kTarRequest1BMinSize = 125;

// TarQuery has no tariff header.
struct tTarQueryRec {
  uint32_t Size;
  uint8_t Unwritten4[4];
  int32_t DBIndex;
  int32_t Answer;  // filled by the host
  uint8_t Unwritten16[4];
};
static_assert(sizeof(tTarQueryRec) == 20);
static_assert(offsetof(tTarQueryRec, DBIndex) == 8 && offsetof(tTarQueryRec, Answer) == 12);

#pragma pack(pop)
