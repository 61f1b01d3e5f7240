/*
 * Plays the host's side of a simulated call: a recognised command has its record filled in or its
 * result set, and the messages that follow from it go to the sink before the answer returns. What
 * must last between commands is kept in the caller's tCallLine. The id noted there when the
 * periodic timer starts is the one the conversation's ticks carry, so that timer must start before
 * the tariff service, and both nodes must be set beforehand. The plug-in reply is built apart from
 * this, by free functions that keep no state.
 */
#include "hostsim/call_answers.h"

#include <algorithm>

#include "hostsim/virtual_clock.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/message_codes.h"
#include "session/message_records.h"
#include "session/tariff_records.h"

namespace hostsim {

void tMessageSink::Converse(int32_t SessionACT, uint32_t TickTimer, int32_t CallNode, int Seconds) {
  tTimerMsg Tick{};
  Tick.Size = sizeof Tick;
  Tick.TimerId = TickTimer;
  // The records are locals, so a sink that queues messages must copy the bytes before Send
  // returns. With Seconds at 0 only the hang-up is sent.
  for (int I = 0; I < Seconds; ++I) Send(SessionACT, msg::kTimer, &Tick, sizeof Tick);
  tChanNodeMsg HangUp{};
  HangUp.Size = sizeof HangUp;
  HangUp.Node = CallNode;
  Send(SessionACT, msg::kChanOffline, &HangUp, sizeof HangUp);
}

uint32_t tCallAnswers::StartTimer(uint8_t* Record, uint32_t Size) {
  // Each thread takes its ids from a block of its own, so that the threads
  // starting timers (the module's worker and the host threads that open
  // sessions) do not share a counter for every timer.
  constexpr uint32_t kBlock = 1024;
  thread_local const tCallAnswers* Owner = nullptr;
  thread_local uint32_t Next = 0, End = 0;
  // A thread that turns to another object drops the rest of its block: ids are then skipped, not
  // handed out twice.
  if (Owner != this || Next == End) {
    Owner = this;
    // The added 1 keeps 0 out of the ids: the first block is 1 to 1024, with End at 1025, and the
    // next block taken starts at 1025.
    Next = FTimerIds.fetch_add(kBlock) + 1;
    End = Next + kBlock;
  }
  const uint32_t Id = Next++;
  PutField<uint32_t>(Record, Size, 9, Id);
  return Id;
}

void tCallAnswers::Reply(int32_t SessionACT, uint32_t Command, const uint8_t* Record,
                         uint32_t Size) {
  // The reply code keeps the low 16 bits of the command under a fixed high half: a command ending
  // in 0x0015 is answered by 0x10040015.
  FSink.Send(SessionACT, 0x10040000u | (Command & 0xFFFFu), Record, Size);
}

void tCallAnswers::SendNode(int32_t SessionACT, uint32_t Code, int32_t Node) {
  tChanNodeMsg Message{};
  Message.Size = sizeof Message;
  Message.Node = Node;
  FSink.Send(SessionACT, Code, &Message, sizeof Message);
}

bool tCallAnswers::Answer(int32_t SessionACT, uint32_t Command, uint8_t* Record, uint32_t Size,
                          tCallLine& Call, int32_t& Result) {
  // What the tariffing server grants holds for an hour (3,600 seconds);
  // read only by the answers that carry it.
  const auto InAnHour = [] { return VirtualDateTime(VirtualTime()) + 1.0 / 24; };
  Result = 2;  // the tariff requests and the seizure are answered by a message
  switch (Command) {
    case cmd::kStartTimer: {
      const uint32_t Id = StartTimer(Record, Size);
      // Only a timer with byte 4 of its record set becomes the tick timer; others get an id but
      // leave TickTimer alone.
      if (Size >= sizeof(tTimerRec) && Record[4]) Call.TickTimer = Id;
      Result = 0;
      return true;
    }
    case cmd::kGetParam: {
      // Only the calling number is known.
      tParamQuery Query;
      // Stays 1 for a short record, another parameter or an empty buffer.
      Result = 1;
      if (Size < sizeof Query) return true;
      std::memcpy(&Query, Record, sizeof Query);
      if (Query.Number != 8 || Query.BufferSize <= 0) return true;
      auto* Buffer = reinterpret_cast<char*>(static_cast<uintptr_t>(Query.Buffer));
      // The copy is at most 11 bytes, ten digits and the terminating zero, and is cut to the
      // buffer's size.
      std::memcpy(
          Buffer, kCallAon,
          std::min<std::size_t>(sizeof kCallAon, static_cast<std::size_t>(Query.BufferSize)));
      Result = 0;
      return true;
    }
    case cmd::kTarOpenSession:
      // Widened before the addition, so the sum cannot overflow; session 41 gets 5000041.
      PutField<int64_t>(Record, Size, 16, int64_t{SessionACT} + 5000000);
      PutField<int32_t>(Record, Size, 186, 1);
      // Needs a record of at least 205 bytes (194 + 11); a shorter one goes back without the
      // number.
      if (Size >= 194 + sizeof kCallAon) std::memcpy(Record + 194, kCallAon, sizeof kCallAon);
      Reply(SessionACT, Command, Record, Size);
      return true;
    case cmd::kTarAuthorize:
    case cmd::kTarGetEntranceEntry:
    case cmd::kTarCloseSession:
    case cmd::kTarFixService:
      if (Command == cmd::kTarFixService) {
        PutField<double>(Record, Size, 1110, InAnHour());
        PutField<int32_t>(Record, Size, 1118, 3600);
      }
      Reply(SessionACT, Command, Record, Size);
      return true;
    case cmd::kTarCreateMTRService:
      PutField<int32_t>(Record, Size, 1166, SessionACT);
      PutField<int32_t>(Record, Size, 1170, 60);
      PutField<double>(Record, Size, 1174, InAnHour());
      PutField<int32_t>(Record, Size, 1182, 3600);
      Reply(SessionACT, Command, Record, Size);
      return true;
    case cmd::kTarStartService: {
      PutField<double>(Record, Size, 1178, InAnHour());
      PutField<int32_t>(Record, Size, 1186, 3600);
      Reply(SessionACT, Command, Record, Size);
      // The conversation: the tick timer fires once a second, then the
      // caller hangs up.
      FSink.Converse(SessionACT, Call.TickTimer, Call.CallNode, FTalk);
      return true;
    }
    case cmd::kTarCloseService:
      // The module bills the seconds its tick timer counted.
      if (Size >= sizeof(tTarCloseServiceRec)) {
        int32_t Seconds = 0;
        std::memcpy(&Seconds, Record + 52, 4);
        // A record too short to hold the field leaves the earlier value, -1 if nothing was billed
        // yet.
        Call.BilledSeconds = Seconds;
      }
      PutField<int64_t>(Record, Size, 1105, int64_t{125});
      PutField<int32_t>(Record, Size, 1113, 643);
      Reply(SessionACT, Command, Record, Size);
      return true;
    case cmd::kChanMakeCall:
      PutField<int32_t>(Record, Size, 12, 0);
      PutField<int32_t>(Record, Size, 20, Call.OutNode);
      // The completed record goes back first, since it tells the session the out node that the
      // ready event then names.
      FSink.Send(SessionACT, msg::kChanMakeCall, Record, Size);
      SendNode(SessionACT, msg::kChanReady, Call.OutNode);
      return true;
    case cmd::kChanDial:
      SendNode(SessionACT, msg::kChanDialing, Call.OutNode);
      SendNode(SessionACT, msg::kChanAnswer, Call.OutNode);
      Result = 0;
      return true;
    case cmd::kChanConnect: {
      tChanPairMsg Pair{};
      uint8_t Message[kChanConnectedMsgSize] = {};
      // The size word covers the whole message, not just the pair; the bytes after the pair stay
      // zero.
      Pair.Size = kChanConnectedMsgSize;
      Pair.Node = Call.CallNode;
      Pair.OtherNode = Call.OutNode;
      std::memcpy(Message, &Pair, sizeof Pair);
      FSink.Send(SessionACT, msg::kChanConnected, Message, sizeof Message);
      Result = 0;
      return true;
    }
    default:
      // Result has already been set to 2 here, so the caller must store its own.
      return false;
  }
}

std::size_t PluginReplySize(std::string_view Text) { return sizeof(tPluginMsg) + 2 + Text.size(); }

void WritePluginReply(const uint8_t* Request, bool Changed, std::string_view Text,
                      uint8_t* Message) {
  const std::size_t Size = PluginReplySize(Text);
  tPluginMsg Head{};
  std::memcpy(&Head, Request, sizeof Head);
  Head.Size = static_cast<uint32_t>(Size);
  // Counts the two flag bytes as well as the text: 100 characters of text give 102.
  Head.DataLength = static_cast<int32_t>(Size - sizeof Head);
  Head.DataOffset = sizeof Head;
  std::memcpy(Message, &Head, sizeof Head);
  Message[sizeof Head] = 1;
  Message[sizeof Head + 1] = Changed ? 1 : 0;
  std::memcpy(Message + sizeof Head + 2, Text.data(), Text.size());
}

std::vector<uint8_t> PluginReply(const uint8_t* Request, bool Changed, std::string_view Text) {
  std::vector<uint8_t> Message(PluginReplySize(Text));
  WritePluginReply(Request, Changed, Text, Message.data());
  return Message;
}

}  // namespace hostsim
