// What a call's TarAuthorize request carries, chosen from its incoming
// group: the request's kind and size, and the PIN (kind 1) or account
// (kind 6). Shared by the scenario's request preparation and the operator's
// setup tools, which show the authorization a call would carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "transit/trim.h"

// Kind 1 authorises by a number (927 bytes), kind 6 by an account (578
// bytes); the variable part follows the 133-byte head.
inline constexpr int32_t kAuthorizeKindNumber = 1;
inline constexpr int32_t kAuthorizeKindAccount = 6;
inline constexpr uint32_t kAuthorizeNumberSize = 927;
inline constexpr uint32_t kAuthorizeAccountSize = 578;
inline constexpr uint8_t kAuthorByAccount = 2;
inline constexpr uint8_t kAuthorByNumber = 1;

inline bool AuthorizesByAccount(uint8_t AuthorType) { return AuthorType == kAuthorByAccount; }
inline int32_t AuthorizeKind(uint8_t AuthorType) {
  return AuthorizesByAccount(AuthorType) ? kAuthorizeKindAccount : kAuthorizeKindNumber;
}
inline uint32_t AuthorizeRecordSize(uint8_t AuthorType) {
  return AuthorizesByAccount(AuthorType) ? kAuthorizeAccountSize : kAuthorizeNumberSize;
}

// Where the PIN or account of a request comes from.
enum class tPinSource {
  AuthorParam,    // the group's Author_param, trimmed (types 1 and 2)
  NumberA,        // the A-number the tariff session was opened with
  CallingNumber,  // the calling number (parameter 8), when there is no A-number
};

// The PIN or account before the record cuts it to its field. CallingNumber
// is asked only when the text comes from it: in the scenario that is a
// parameter query, which may reach the host.
template <typename tCallingNumberFn>
std::string AuthorizationPin(uint8_t AuthorType, std::string_view AuthorParam,
                             std::string_view NumberA, tCallingNumberFn&& CallingNumber,
                             tPinSource* Source = nullptr) {
  const auto From = [&](tPinSource Taken) {
    if (Source) *Source = Taken;
  };
  if (AuthorizesByAccount(AuthorType) || (AuthorType == kAuthorByNumber && !AuthorParam.empty())) {
    From(tPinSource::AuthorParam);
    return TrimBlanks(AuthorParam);
  }
  if (!NumberA.empty()) {
    From(tPinSource::NumberA);
    return std::string(NumberA);
  }
  From(tPinSource::CallingNumber);
  return CallingNumber();
}
