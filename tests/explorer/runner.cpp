/*
 * Run opens one session for each sequence, registers its model in FModels, then alternates between
 * Advance for every session and a wait for the worker. Commands issued by the module come back
 * through the host's hook, which finds the model by session number and lets it set the result.
 * FMutex guards the map alone; the wait that ends a round lets Advance read a model after its
 * session's last message was handled. Once no session sends anything, the models are unregistered,
 * checked and turned into results in the order of the sequences.
 */
#include "tests/explorer/runner.h"

#include <algorithm>

#include "hostsim/describe.h"
#include "platform/codepage.h"
#include "session/command_codes.h"

namespace explorer {

namespace {

// Further messages a session may need to end after the close request.
constexpr int kEndingLimit = 16;

}  // namespace

std::string TraceText(const tCallModel& Model, const std::vector<tEvent>& Delivered) {
  std::string Text;
  // Starts below -1 so that a first command with step -1 still differs and gets its "[open]"
  // heading.
  int Step = -2;
  for (const tSentCommand& Command : Model.Trace()) {
    if (Command.Step != Step) {
      Step = Command.Step;
      Text += Step < 0 ? std::string("[open]\n")
                       : "[" + std::to_string(Step) + "] " +
                             (static_cast<std::size_t>(Step) < Delivered.size()
                                  ? EventName(Delivered[static_cast<std::size_t>(Step)])
                                  : std::string("?")) +
                             "\n";
    }
    // Skipped after the heading is written, so a step with only these commands still shows.
    if (Command.Code == cmd::kWriteLog || Command.Code == cmd::kGetParam) continue;
    Text += "    " + hostsim::CommandName(Command.Code) + " -> " + std::to_string(Command.Result);
    if (Command.Node >= 0) Text += " node=" + std::to_string(Command.Node);
    if (Command.Node2 >= 0) Text += " node2=" + std::to_string(Command.Node2);
    if (Command.Cause) Text += " cause=" + std::to_string(Command.Cause);
    // Only the upper half of the code is compared, so 0x20040003 matches as well as 0x20040000.
    if ((Command.Code & 0xFFFF0000u) == 0x20040000u)
      Text += " tariff=" + std::to_string(Command.TarSession);
    if (Command.Service >= 0) Text += " service=" + std::to_string(Command.Service);
    if (Command.Timer) Text += " timer=" + std::to_string(Command.Timer);
    if (Command.ForeignRelease) Text += " (foreign)";
    if (!Command.State.empty()) Text += " state=\"" + platform::Cp1251ToUtf8(Command.State) + "\"";
    Text += "\n";
  }
  return Text;
}

// FModels holds a raw pointer to Model, so a tLive must keep its address while registered; Run
// therefore owns each one through a unique_ptr.
struct tRunner::tLive {
  explicit tLive(const tFlow& Flow) : Model(Flow) {}
  tCallModel Model;
  int32_t SessionACT = 0;
  // Borrowed from the caller's list, which has to outlive the run.
  const std::vector<tEvent>* Sequence = nullptr;
  std::size_t Next = 0;
  tRunResult Result;
  bool Snapshotted = false;
  bool Diverged = false;
  int Ending = -1;           // messages of the ending sent; -1 before it
  std::size_t EndingAt = 0;  // commands recorded before the ending began
  bool ShutdownSent = false;
  bool Done = false;
};

tRunner::tRunner(const std::string& ModuleName) : FHost(ModuleName) {
  FHost.Api().Initialize();
  FHost.SetHook([this](const testhost::tCommand& Command, void* Record, int32_t& Result) {
    // A session without a registered model keeps the Result it came with. The lock in Find covers
    // the lookup, not OnCommand.
    if (tCallModel* Model = Find(Command.SessionACT))
      Result = Model->OnCommand(Command.Code, Record);
  });
}

tRunner::~tRunner() {
  // Cleared first, so that commands issued during Finalize no longer reach this object.
  FHost.SetHook(nullptr);
  FHost.Api().Finalize();
}

tCallModel* tRunner::Find(int32_t SessionACT) {
  std::lock_guard<std::mutex> Guard(FMutex);
  const auto Found = FModels.find(SessionACT);
  return Found == FModels.end() ? nullptr : Found->second;
}

void tRunner::Snapshot(tLive& Live) {
  Live.Snapshotted = true;
  Live.Result.Hash = Live.Model.StateHash();
  Live.Result.StateText = Live.Model.StateText();
  Live.Result.EndedInSequence = Live.Model.Ended();
  Live.Result.State = Live.Model.State();
  if (!Live.Model.Ended()) Live.Result.Enabled = Live.Model.Enabled();
}

// Returns true after handing the module one message, and false once the session is done. Events
// that change only the host's answers are consumed in the loop, so one call may deliver several
// events.
bool tRunner::Advance(tLive& Live, eEnding Ending) {
  while (!Live.Done) {
    if (Live.Model.Ended()) {
      if (!Live.Snapshotted) Snapshot(Live);
      Live.Done = true;
      return false;
    }
    std::optional<tEvent> Event;
    if (!Live.Diverged && Live.Next < Live.Sequence->size()) {
      Event = (*Live.Sequence)[Live.Next++];
    } else {
      if (!Live.Snapshotted) Snapshot(Live);
      // Ending is 0 after the close request and grows by one with each further event, so at 16 the
      // close and 16 more have been tried. Events that do not fit count too, which bounds the
      // loop.
      if (Ending == eEnding::None || Live.Ending >= kEndingLimit) {
        Live.Done = true;
        return false;
      }
      if (Live.Ending < 0) {
        // Taken before the close request is delivered, so ClosingReply can tell later commands
        // from earlier ones.
        Live.EndingAt = Live.Model.Trace().size();
        Event = tEvent{eKind::CloseRequest};
      } else if (Ending == eEnding::Patient) {
        Event = Live.Model.DefaultReply();
      } else {
        Event = Live.Model.ClosingReply(Live.EndingAt);
        if (!Event && !Live.ShutdownSent) {
          Live.ShutdownSent = true;
          Event = tEvent{eKind::Shutdown};
        }
      }
      if (!Event) {
        Live.Done = true;
        return false;
      }
      ++Live.Ending;
    }
    // The step number is the index the event will get in Delivered, which is how TraceText finds
    // its name. It must be set before the message can cause commands.
    Live.Model.BeginStep(static_cast<int>(Live.Result.Delivered.size()), Event);
    std::optional<tMessage> Message = Live.Model.Deliver(*Event);
    if (!Message) {
      // The recorded sequence no longer fits the call: the module changed.
      Live.Diverged = true;
      Live.Result.Violations.push_back(
          {"replay-diverged", "\"" + EventName(*Event) + "\" does not fit the call at message " +
                                  std::to_string(Live.Result.Delivered.size())});
      continue;
    }
    Live.Result.Delivered.push_back(*Event);
    if (Message->Code == 0) continue;  // only the host's answers changed
    int32_t Detail = 0;
    FHost.Api().ProcessMessage(Live.SessionACT, Message->Code,
                               Message->Record.empty() ? nullptr : Message->Record.data(), 0, -1,
                               &Detail);
    ++FMessages;
    return true;
  }
  return false;
}

std::vector<tRunResult> tRunner::Run(const tFlow& Flow,
                                     const std::vector<std::vector<tEvent>>& Sequences,
                                     eEnding Ending) {
  std::vector<std::unique_ptr<tLive>> Lives;
  Lives.reserve(Sequences.size());
  for (const std::vector<tEvent>& Sequence : Sequences) {
    auto Live = std::make_unique<tLive>(Flow);
    Live->SessionACT = FNextSessionACT++;
    Live->Sequence = &Sequence;
    {
      // Registered before Open, since commands issued while the session opens already need their
      // model.
      std::lock_guard<std::mutex> Guard(FMutex);
      FModels[Live->SessionACT] = &Live->Model;
    }
    int32_t Result = 0;
    FHost.Open(Live->SessionACT, Flow.Scenario, Flow.OpenText, &Result);
    if (Result != 0) {
      {
        std::lock_guard<std::mutex> Guard(FMutex);
        // The exception destroys all the models, so their pointers leave the map first.
        for (const auto& Each : Lives) FModels.erase(Each->SessionACT);
        FModels.erase(Live->SessionACT);
      }
      throw tScenarioMissing("the module did not open a session of \"" + Flow.Scenario +
                             "\" (result " + std::to_string(Result) + ")");
    }
    Lives.push_back(std::move(Live));
  }

  std::vector<char> Buffer(8192);
  for (;;) {
    bool Sent = false;
    // Advance stands on the left of the || so that it runs for each session even when Sent is
    // already true.
    for (auto& Live : Lives) Sent = Advance(*Live, Ending) || Sent;
    if (!Sent) break;
    if (!FHost.WaitIdle()) throw std::runtime_error("the module's worker did not answer");
    FHost.ClearCommands();
    for (auto& Live : Lives) {
      if (Live->Done || Live->Model.Ended()) continue;
      // Passed by address to the call, so it is set afresh for each session.
      uint32_t Size = static_cast<uint32_t>(Buffer.size());
      int32_t Detail = 0;
      if (FHost.Api().GetSessionInfo(Live->SessionACT, Buffer.data(), &Size, &Detail) == 0)
        Live->Model.SetInfo(std::string(Buffer.data()));
    }
  }
  FHost.ClearCommands();

  std::vector<tRunResult> Results;
  Results.reserve(Lives.size());
  {
    std::lock_guard<std::mutex> Guard(FMutex);
    for (const auto& Live : Lives) FModels.erase(Live->SessionACT);
  }
  for (auto& Live : Lives) {
    if (!Live->Snapshotted) Snapshot(*Live);
    for (tViolation& Violation : CheckCall(Live->Model)) {
      // Closed and left without a reply to what it waited for, the session
      // must still end.
      const std::string NotEnded = "session-does-not-end";
      // Tests for a prefix and keeps whatever follows it: "session-does-not-end-x" would become
      // "host-cannot-end-session-x".
      if (Ending == eEnding::Impatient && Violation.Kind.rfind(NotEnded, 0) == 0)
        Violation.Kind = "host-cannot-end-session" + Violation.Kind.substr(NotEnded.size());
      Live->Result.Violations.push_back(std::move(Violation));
    }
    if (FKeepTraces) Live->Result.Trace = TraceText(Live->Model, Live->Result.Delivered);
    Results.push_back(std::move(Live->Result));
  }
  return Results;
}

}  // namespace explorer
