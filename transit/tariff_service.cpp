// part two: tariff service
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "transit/ats_scenario.h"

int32_t tAutoAtsScenario::PrepareTarCreateMTRService(void* Record, int32_t* ErrorCode) {
  return tAutoScenarioSession::PrepareTarCreateMTRService(Record, ErrorCode);
}

int32_t tAutoAtsScenario::OnTarCreateMTRService(const void* Record, int32_t* ErrorCode) {
  return tAutoScenarioSession::OnTarCreateMTRService(Record, ErrorCode);
}

int32_t tAutoAtsScenario::PrepareTarStartService(void* Record, int32_t* ErrorCode) {
  return tAutoScenarioSession::PrepareTarStartService(Record, ErrorCode);
}

int32_t tAutoAtsScenario::OnTarStartService(const void* Record, int32_t* ErrorCode) {
  return tAutoScenarioSession::OnTarStartService(Record, ErrorCode);
}

int32_t tAutoAtsScenario::PrepareTarFixService(void* Record, int32_t* ErrorCode) {
  return tAutoScenarioSession::PrepareTarFixService(Record, ErrorCode);
}

int32_t tAutoAtsScenario::OnTarFixService(const void* Record, int32_t* ErrorCode) {
  return tAutoScenarioSession::OnTarFixService(Record, ErrorCode);
}

void tAutoAtsScenario::SendFixService() {}
