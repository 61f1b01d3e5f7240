// Codes of the commands a session sends to the host through its callback.
// Families: 0x2001xxxx session, 0x2002xxxx timers, 0x2003xxxx channels,
// 0x2004xxxx tariffing (answered by 0x1004xxxx with the same low 16 bits),
// 0x2005xxxx and 0x2006xxxx further host services.
#pragma once

#include <cstdint>

namespace cmd {

// Names the numbers that tell the host which command a record belongs to. A session passes one as
// the Command argument of its callback, mostly through CallHost, together with the record laid out
// for that command. The host receives the bare number, so changing a value breaks the agreement
// with it, and a code must stay paired with its record type. The numbering has gaps, so a code
// cannot be derived from its neighbour.
inline constexpr uint32_t kNotifyClosed = 0x20010001;
inline constexpr uint32_t kWriteLog = 0x20010003;
// Sent only where pointers are 32 bits wide, because the record names the buffer by a 32-bit
// address; elsewhere GetParam returns ecNotSupported without calling the host.
inline constexpr uint32_t kGetParam = 0x20010004;
inline constexpr uint32_t kSessionCmd05 = 0x20010005;
inline constexpr uint32_t kRedirectCall = 0x20010006;
inline constexpr uint32_t kSendRedirectResult = 0x20010007;
inline constexpr uint32_t kSessionCmd08 = 0x20010008;
inline constexpr uint32_t kSessionCmd09 = 0x20010009;
inline constexpr uint32_t kPluginRequest = 0x2001000A;
inline constexpr uint32_t kPublishSessionInfo = 0x2001000B;

// The host puts the new timer's id into the record, and that id is what kKillTimer must carry
// later.
inline constexpr uint32_t kStartTimer = 0x20020001;
inline constexpr uint32_t kKillTimer = 0x20020002;

inline constexpr uint32_t kChanRelease = 0x20030001;
inline constexpr uint32_t kChanCmd02 = 0x20030002;
inline constexpr uint32_t kChanCmd03 = 0x20030003;
inline constexpr uint32_t kChanPlay = 0x20030004;
inline constexpr uint32_t kChanDisconnect = 0x20030005;
// The same-low-bits rule of tariffing does not hold here: the later answer to 0x20030006 is
// message 0x1003000D.
inline constexpr uint32_t kChanMakeCall = 0x20030006;
inline constexpr uint32_t kChanConnect = 0x20030007;
inline constexpr uint32_t kChanCmd08 = 0x20030008;
inline constexpr uint32_t kChanDial = 0x2003000A;
inline constexpr uint32_t kChanCmd0B = 0x2003000B;
inline constexpr uint32_t kChanCmd0C = 0x2003000C;
inline constexpr uint32_t kChanBridge = 0x2003000D;
inline constexpr uint32_t kChanCmd0E = 0x2003000E;
inline constexpr uint32_t kChanCmd13 = 0x20030013;
inline constexpr uint32_t kChanCmd14 = 0x20030014;
inline constexpr uint32_t kChanCmd1E = 0x2003001E;
inline constexpr uint32_t kChanCmd1F = 0x2003001F;
inline constexpr uint32_t kChanCmd20 = 0x20030020;

inline constexpr uint32_t kTarOpenSession = 0x20040002;
inline constexpr uint32_t kTarRequest03 = 0x20040003;
inline constexpr uint32_t kTarRequest04 = 0x20040004;
inline constexpr uint32_t kTarAuthorize = 0x20040014;
inline constexpr uint32_t kTarRequest15 = 0x20040015;
inline constexpr uint32_t kTarGetEntranceEntry = 0x20040019;
inline constexpr uint32_t kTarRequest1A = 0x2004001A;
inline constexpr uint32_t kTarRequest1B = 0x2004001B;
inline constexpr uint32_t kTarCreateMTRService = 0x2004001E;
inline constexpr uint32_t kTarStartService = 0x20040028;
inline constexpr uint32_t kTarFixService = 0x20040032;
inline constexpr uint32_t kTarCloseService = 0x2004003C;
inline constexpr uint32_t kTarCloseSession = 0x20040063;
inline constexpr uint32_t kTarRequest64 = 0x20040064;
inline constexpr uint32_t kTarQuery = 0x2004FFFF;

inline constexpr uint32_t kRequest50003 = 0x20050003;

// Requests 1 and 3 share tAuxTextRec, while 2 and 4 share tAuxValuesRec.
inline constexpr uint32_t kAuxRequest1 = 0x20060001;
inline constexpr uint32_t kAuxRequest2 = 0x20060002;
inline constexpr uint32_t kAuxRequest3 = 0x20060003;
inline constexpr uint32_t kAuxRequest4 = 0x20060004;

}  // namespace cmd
