// The transit session's states and timers: entering a state (with its
// "StateChange" line, the offer of pending digits and the published
// session information), the state timer, the alert timer, and what each
// timer's event does.
#include <string>

#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "platform/codepage.h"
#include "transit/ats_scenario.h"

namespace {

// A state's name with its length counted while compiling: the name goes
// into a log line and the information text at every state change.
consteval std::string_view Named(const char* Name) { return Name; }

}  // namespace

std::string_view tAutoAtsScenario::GetStateName(int32_t State) const {
  switch (static_cast<tAtsState>(State)) {
    case psSeanceOpening:
      return Named("Открытие сеанса"_cp1251);
    case psWaitCallInfo:
      return Named("Ожид. инф. о вызове"_cp1251);
    case psWaitSessionOpen:
      return Named("Открытие сессии"_cp1251);
    case psAuthorization:
      return Named("Авторизация"_cp1251);
    case psRecoding:
      return Named("Перекодирование"_cp1251);
    case psBlackListCheck:
      return Named("Проверка по ЧС"_cp1251);
    case psSeizeOutChannel:
      return Named("Захват исх. канала"_cp1251);
    case psServiceCreation:
      return Named("Создание сервиса"_cp1251);
    case psNumberSending:
      return Named("Трансляция номера"_cp1251);
    case psWaitAnswer:
      return Named("Ожид. ответа"_cp1251);
    case psServiceStart:
      return Named("Старт сервиса"_cp1251);
    case psWaitConnection:
      return Named("Ожид. соединения"_cp1251);
    case psConversation:
      return Named("Разговор"_cp1251);
    case psSeanceClosing:
      return Named("Закрытие сеанса"_cp1251);
    case psWaitScenarioParams:
      return Named("Ожидание параметров сценария"_cp1251);
    case psWaitDialDelay:
      return Named("Ожидание таймаута на начало дозвона"_cp1251);
  }
  return {};
}

void tAutoAtsScenario::ChangeState(int32_t NewState) {
  if (FStateTimer != 0) {
    KillTimer(FStateTimer, nullptr);
    FStateTimer = 0;
  }
  const int32_t OldState = FState;
  FState = NewState;
  // "StateChange" with the detail State="<the new state's name>".
  LogJoined("StateChange(State=\"", GetStateName(FState), "\")");
  StateChanged(FState);
  while (!CallSoFar().FPendingDigits.empty()) {
    const char Digit = CallSoFar().FPendingDigits.front();
    Call().FPendingDigits.erase(0, 1);
    int32_t Detail = ecNone;
    if (ReplayDigit(Digit, -1, &Detail) == rcError && Detail == ecNotAccepted) {
      std::string& Pending = Call().FPendingDigits;
      Pending.insert(Pending.begin(), Digit);
      break;
    }
  }
  if (FState != OldState) PublishSessionInfo();
}

void tAutoAtsScenario::StateChanged(int32_t) {}

void tAutoAtsScenario::ReenterState(int32_t NewState) {
  const int32_t Saved = FState;
  FState = -1;
  ChangeState(NewState);
  if (FState == -1) FState = Saved;
}

void tAutoAtsScenario::SetState(int32_t NewState, int32_t TimeOutMs) {
  if (NewState != FState) ChangeState(NewState);
  if (FState != NewState) return;
  if (FStateTimer != 0) {
    KillTimer(FStateTimer, nullptr);
    FStateTimer = 0;
  }
  if (TimeOutMs != 0) StartTimer(FStateTimer, TimeOutMs, false, nullptr);
}

void tAutoAtsScenario::StartAlertTimer() {
  if (FAlertTimer != 0) {
    KillTimer(FAlertTimer, nullptr);
    FAlertTimer = 0;
  }
  if (FState == psWaitAnswer && CallSoFar().OutParams().AlertTimeOut > 0)
    StartTimer(FAlertTimer, CallSoFar().OutParams().AlertTimeOut, false, nullptr);
}

void tAutoAtsScenario::SetNumber(std::string_view Number) {
  Call().FCurNumber = Number;
  Call().FOutNumber = Number;
  Call().FTarifNumber = Number;
}

int32_t tAutoAtsScenario::ReplayDigit(char, int32_t, int32_t* ErrorCode) {
  SetErrorCode(ErrorCode, ecNotAccepted);
  return rcError;
}

int32_t tAutoAtsScenario::OnTimer(uint32_t TimerId, int32_t* ErrorCode) {
  SetErrorCode(ErrorCode, ecNone);
  int32_t Result = rcOK;
  bool Matched = false;

  if (FStateTimer != 0 && FStateTimer == TimerId) {
    Matched = true;
    LogJoined(Named("Тайм-аут состояния <"_cp1251), GetStateName(FState), ">");
    switch (static_cast<tAtsState>(FState)) {
      case psWaitCallInfo:
        // The number collected so far is used.
        Result = OpenOrAuthorize(ErrorCode);
        break;
      case psWaitAnswer:
        // Nobody answered: the out line stops ringing and the service is
        // closed before the caller is released.
        Terminate(cause::kNoAnswer);
        break;
      case psWaitDialDelay:
        SendNumber();
        break;
      case psSeanceOpening:
      case psWaitSessionOpen:
      case psAuthorization:
      case psRecoding:
      case psBlackListCheck:
      case psSeizeOutChannel:
      case psServiceCreation:
      case psNumberSending:
      case psServiceStart:
      case psWaitConnection:
      case psConversation:
      case psSeanceClosing:
      case psWaitScenarioParams:
        // Only logged: the session waits for a message or the host.
        break;
    }
  }

  if (FTickTimer != 0 && FTickTimer == TimerId) {
    Matched = true;
    if (FState == psConversation) {
      ++FDuration;
      if (FDuration >= FMaxDur)
        Terminate(cause::kServiceNotAvailable);
      else if (Now() - FLastFixTime > FFixPeriod / 24.0 / 60.0 / 60.0)
        SendFixService();
    }
  }

  // The alert timer's event is not a match: the expired timer is killed
  // below like any stray one, and FAlertTimer keeps its id.
  if (FAlertTimer != 0 && FAlertTimer == TimerId && FState == psWaitAnswer)
    ChanCmd08(FCallNode, nullptr);

  if (!Matched) KillTimer(TimerId, nullptr);
  return Result;
}
