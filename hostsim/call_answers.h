// The immediate answers of the simulated host to the commands of a transit
// call, for the load and soak modes. This host does each thing at once: a
// tariff request is answered by its reply message, a seizure succeeds, a
// dialled number answers, and once the tariff service starts the
// conversation's tick-timer events and the caller's hang-up follow. The
// messages an answer gives go to the host's sink; a host thread posts them.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace hostsim {

// The calling number every simulated call carries; GetParam answers it too.
inline constexpr char kCallAon[] = "4951112233";

// Takes the messages the answers give, for a host thread to post.
class tMessageSink {
 public:
  virtual void Send(int32_t SessionACT, uint32_t Code, const void* Record, uint32_t Size) = 0;
  // The conversation once the tariff service has started: Seconds events
  // of the tick timer, then the caller's hang-up on CallNode. Sent here
  // one by one; a sink may instead have the host thread make them.
  virtual void Converse(int32_t SessionACT, uint32_t TickTimer, int32_t CallNode, int Seconds);

 protected:
  ~tMessageSink() = default;
};

// The host's picture of one call, as far as its answers need it.
struct tCallLine {
  int32_t CallNode = 0;        // the incoming node
  int32_t OutNode = 0;         // the node a seizure gives
  uint32_t TickTimer = 0;      // the periodic timer the module started
  int32_t BilledSeconds = -1;  // what the closing of the tariff service billed
};

// Writes Value at Offset of a command's record when it fits in its Size bytes.
template <typename T>
void PutField(uint8_t* Record, uint32_t Size, uint32_t Offset, const T& Value) {
  if (Offset + sizeof Value <= Size) std::memcpy(Record + Offset, &Value, sizeof Value);
}

class tCallAnswers {
 public:
  // TalkSeconds: the tick-timer events of the conversation before the
  // caller hangs up.
  tCallAnswers(tMessageSink& Sink, int TalkSeconds) : FSink(Sink), FTalk(TalkSeconds) {}

  // Answers a command of a call's session. True, with the callback's
  // result, for the timers, the calling number, the tariff requests, the
  // seizure, the dial and the connection; false for every other command,
  // which is the caller's own to answer.
  bool Answer(int32_t SessionACT, uint32_t Command, uint8_t* Record, uint32_t Size, tCallLine& Call,
              int32_t& Result);

  // Fills in the id of a timer the module starts (never 0) and returns it.
  uint32_t StartTimer(uint8_t* Record, uint32_t Size);

 private:
  // A tariff request's reply: the record as completed, back as a message.
  void Reply(int32_t SessionACT, uint32_t Command, const uint8_t* Record, uint32_t Size);
  void SendNode(int32_t SessionACT, uint32_t Code, int32_t Node);

  tMessageSink& FSink;
  const int FTalk;
  // Taken from by every thread that starts timers, once per block of ids:
  // on a line of its own, away from what the answers only read.
  alignas(64) std::atomic<uint32_t> FTimerIds{0};
};

// The settings plug-in's reply to a plug-in request (whose record holds at
// least its head): the request's head, then a byte 1 (served), a byte that
// says whether the parameters changed, and the setup text.
std::vector<uint8_t> PluginReply(const uint8_t* Request, bool Changed, std::string_view Text);
// The same reply written into Message, of PluginReplySize(Text) bytes.
std::size_t PluginReplySize(std::string_view Text);
void WritePluginReply(const uint8_t* Request, bool Changed, std::string_view Text,
                      uint8_t* Message);

}  // namespace hostsim
