// part two: redirect and message batches
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "transit/ats_scenario.h"

int32_t tAutoAtsScenario::ProcessRedirect(const void* Record, int32_t* ErrorCode) {
  return tAutoScenarioSession::ProcessRedirect(Record, ErrorCode);
}

int32_t tAutoAtsScenario::FillRedirectData(const void* Record, int32_t* ErrorCode) {
  return tAutoScenarioSession::FillRedirectData(Record, ErrorCode);
}

int32_t tAutoAtsScenario::OnMessageBatch(const void* Record, int32_t* ErrorCode) {
  return tAutoScenarioSession::OnMessageBatch(Record, ErrorCode);
}

void tAutoAtsScenario::StoreMessageBatch(const void*) {}

void tAutoAtsScenario::RequestBatch(int32_t) {}

void tAutoAtsScenario::StartRedirectedCall() {}
