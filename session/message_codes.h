// Codes of the messages the host delivers to a session. Families:
// 0x1001xxxx session, 0x10020001 timer, 0x1003xxxx channel (node) events,
// 0x1004xxxx tariffing replies (the answer to request 0x2004xxxx with the
// same low 16 bits), 0x1006xxxx auxiliary messages.
#pragma once

#include <cstdint>

namespace msg {

inline constexpr uint32_t kClose = 0x10010001;
inline constexpr uint32_t kSessionEvent02 = 0x10010002;
inline constexpr uint32_t kSessionEvent03 = 0x10010003;
// Carries a tRedirectRec, the layout RedirectCall sends, with the other scenario's variables as
// packed text inside the record.
inline constexpr uint32_t kRedirectIn = 0x10010004;
inline constexpr uint32_t kSessionEvent05 = 0x10010005;
// Its items carry message codes of their own; ReadMessageBatch takes them apart.
inline constexpr uint32_t kMessageBatch = 0x10010006;
inline constexpr uint32_t kPluginReply = 0x10010007;
inline constexpr uint32_t kSessionInfoRequest = 0x10010008;
inline constexpr uint32_t kSessionEvent09 = 0x10010009;
inline constexpr uint32_t kSessionEvent0A = 0x1001000A;
// The record must be at least kSessionEvent0BSize (31) bytes long.
inline constexpr uint32_t kSessionEvent0B = 0x1001000B;
// Also the shutdown broadcast: sent with SessionACT -1 it reaches every
// open session.
inline constexpr uint32_t kShutdown = 0x1001000C;

// One code serves every timer; TimerId in tTimerMsg tells which one fired.
inline constexpr uint32_t kTimer = 0x10020001;

inline constexpr uint32_t kChanIncomingCall = 0x10030001;
// Kind in tChanDigitMsg decides how Digit is read: as a code 0 to 15 or as a plain number.
inline constexpr uint32_t kChanDigit = 0x10030002;
// The flag is inverted: HoldFlag 0 means the node is on hold.
inline constexpr uint32_t kChanHolded = 0x10030003;
inline constexpr uint32_t kChanEvent04 = 0x10030004;
inline constexpr uint32_t kChanOffline = 0x10030005;
inline constexpr uint32_t kChanAON = 0x10030006;
inline constexpr uint32_t kChanDialing = 0x10030007;
// The one report among the tChanNodeMsg events whose Value is read, as the reason.
inline constexpr uint32_t kChanBusy = 0x10030008;
inline constexpr uint32_t kChanFree = 0x10030009;
inline constexpr uint32_t kChanAnswer = 0x1003000A;
// Read as the 12-byte tChanPairMsg, though the report itself is 13 bytes long
// (kChanConnectedMsgSize).
inline constexpr uint32_t kChanConnected = 0x1003000B;
inline constexpr uint32_t kChanError = 0x1003000C;
inline constexpr uint32_t kChanMakeCall = 0x1003000D;
inline constexpr uint32_t kChanEvent0E = 0x1003000E;
inline constexpr uint32_t kChanEvent0F = 0x1003000F;
inline constexpr uint32_t kChanReady = 0x10030010;
inline constexpr uint32_t kChanEvent11 = 0x10030011;
inline constexpr uint32_t kChanEvent12 = 0x10030012;
inline constexpr uint32_t kChanEvent13 = 0x10030013;
inline constexpr uint32_t kChanBridged = 0x10030014;

// For example, 0x10040002 answers request 0x20040002. Apart from the header's reply fields, a
// reply repeats its request's layout, so Failed has to be looked at before the other reply fields
// mean anything.
inline constexpr uint32_t kTarOpenSession = 0x10040002;
inline constexpr uint32_t kTarAuthorize = 0x10040014;
inline constexpr uint32_t kTarReply15 = 0x10040015;
inline constexpr uint32_t kTarGetEntranceEntry = 0x10040019;
inline constexpr uint32_t kTarReply1A = 0x1004001A;
inline constexpr uint32_t kTarReply1B = 0x1004001B;
inline constexpr uint32_t kTarCreateMTRService = 0x1004001E;
inline constexpr uint32_t kTarStartService = 0x10040028;
// In this reply and the one to closing a service, Duration holds an amount, no longer the seconds
// talked that the request put there.
inline constexpr uint32_t kTarFixService = 0x10040032;
inline constexpr uint32_t kTarCloseService = 0x1004003C;
inline constexpr uint32_t kTarCloseSession = 0x10040063;
inline constexpr uint32_t kTarReply64 = 0x10040064;

inline constexpr uint32_t kAuxEvent1 = 0x10060001;
inline constexpr uint32_t kAuxEvent2 = 0x10060002;
inline constexpr uint32_t kAuxEvent3 = 0x10060003;
inline constexpr uint32_t kAuxEvent4 = 0x10060004;

}  // namespace msg
