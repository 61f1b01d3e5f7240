// Parts of the transit scenario tested inside the process: how the tariff
// log lines show payments and date-times, and the messages of a batch as a
// session keeps them.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/locale.h"
#include "runtime/scenario_class.h"
#include "session/message_codes.h"
#include "transit/ats_scenario.h"
#include "transit/tariff_texts.h"

namespace {

TEST(TariffTextsTest, PaymentInCurrencyUnits) {
  const std::string Sep(1, platform::DecimalSeparator());
  const struct {
    int64_t Payment;
    std::string Text;
  } Cases[] = {
      {125, "0" + Sep + "0125"},
      {0, "0"},
      {10000, "1"},
      {-125, "-0" + Sep + "0125"},
      {123456789, "12345" + Sep + "6789"},
      {1, "0" + Sep + "0001"},
      // 15 significant digits at most.
      {std::numeric_limits<int64_t>::max(), "922337203685478"},
      {12345678901234567, "1234567890123" + Sep + "46"},
      // The last amounts written digit by digit, and the first rounded ones.
      {999999999999999, "99999999999" + Sep + "9999"},
      {-999999999999999, "-99999999999" + Sep + "9999"},
      {1000000000000000, "100000000000"},
      {1000000000000001, "100000000000"},
      {std::numeric_limits<int64_t>::min(), "-922337203685478"},
      {1234500, "123" + Sep + "45"},
      {50, "0" + Sep + "005"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Case.Text, PaymentText(Case.Payment)) << Case.Payment;
}

TEST(TariffTextsTest, PaymentDigitsAsTheShortestFormOfItsDouble) {
  // Amounts below 10^15 are written from their digits; the text must be the
  // one the general form of the amount's double gives.
  const auto General = [](int64_t Payment) {
    char Text[64];
    const auto End = std::to_chars(Text, Text + sizeof Text, static_cast<double>(Payment) / 10000.0,
                                   std::chars_format::general, 15)
                         .ptr;
    std::string Result(Text, End);
    for (char& C : Result)
      if (C == '.') C = platform::DecimalSeparator();
    return Result;
  };
  std::vector<int64_t> Payments;
  for (int64_t Payment = -20010; Payment <= 20010; ++Payment) Payments.push_back(Payment);
  // Where the amount stops fitting 32 bits.
  for (int64_t Near = 4294967290; Near <= 4294967300; ++Near)
    for (int64_t Sign : {1, -1}) Payments.push_back(Sign * Near);
  for (int64_t Power = 10; Power <= 1000000000000000; Power *= 10)
    for (int64_t Near : {Power - 1, Power, Power + 1, Power * 7 / 3, Power * 9 + 99})
      for (int64_t Sign : {1, -1}) Payments.push_back(Sign * Near);
  for (int64_t Payment : Payments) EXPECT_EQ(General(Payment), PaymentText(Payment)) << Payment;
}

TEST(TariffTextsTest, DateTimeAsDayMonthYearAndTime) {
  const struct {
    double DateTime;
    const char* Text;
  } Cases[] = {
      {0, "30/12/1899 00:00:00"},
      {46000.5, "09/12/2025 12:00:00"},
      {46000.75 + 59.0 / 86400, "09/12/2025 18:00:59"},
      {46000.0 + 86399.0 / 86400, "09/12/2025 23:59:59"},
      // Rounded to the millisecond before the seconds are cut.
      {46000.5 + 0.9996 / 86400, "09/12/2025 12:00:01"},
      {46000.5 + 0.9994 / 86400, "09/12/2025 12:00:00"},
      {46000.0 - 0.1 / 86400000, "09/12/2025 00:00:00"},
      // Before the epoch the fraction is still the time of day.
      {-1.25, "29/12/1899 06:00:00"},
      {60.0, "28/02/1900 00:00:00"},
      {61.0, "01/03/1900 00:00:00"},
      {2958465.0, "31/12/9999 00:00:00"},
      {-693593.0, "01/01/0001 00:00:00"},
      // What a malformed reply may carry.
      {2958466.0, ""},
      {-693594.0, ""},
      {std::nan(""), ""},
      {std::numeric_limits<double>::infinity(), ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Case.Text, LogDateTimeText(Case.DateTime)) << Case.DateTime;
}

// ---- Message batches ----

int32_t TRANSIT_CALL AcceptEverything(uint32_t, int32_t, uint32_t, void*, int32_t, int32_t,
                                      int32_t*) {
  return 2;
}

struct tDestroy {
  void operator()(tScenarioSession* Session) const { DestroySession(Session); }
};

void Put32(std::vector<uint8_t>& Record, std::size_t Offset, uint32_t Value) {
  std::memcpy(Record.data() + Offset, &Value, 4);
}

using tEntries = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;

// A batch record: its 20-byte head, then each entry as its 24-byte head
// followed by the message record; contexts numbered from FirstContext.
std::vector<uint8_t> BatchOf(const tEntries& Entries, uint32_t FirstContext) {
  std::vector<uint8_t> Batch(20, 0);
  for (const auto& [Code, Record] : Entries) {
    std::vector<uint8_t> Entry(24, 0);
    Put32(Entry, 0, static_cast<uint32_t>(24 + Record.size()));
    Put32(Entry, 4, Code);
    Put32(Entry, 8, FirstContext++);
    Put32(Entry, 12, FirstContext++);
    Put32(Entry, 20, 24);
    Entry.insert(Entry.end(), Record.begin(), Record.end());
    Batch.insert(Batch.end(), Entry.begin(), Entry.end());
  }
  Put32(Batch, 0, static_cast<uint32_t>(Batch.size()));
  Put32(Batch, 12, static_cast<uint32_t>(Entries.size()));
  Put32(Batch, 16, 20);
  return Batch;
}

TEST(MessageBatchTest, EntriesAreKeptInOrderWithCopiesOfTheirRecords) {
  static const tScenarioClassOf<tAutoAtsScenario> Class;
  std::unique_ptr<tAutoAtsScenario, tDestroy> Session(
      static_cast<tAutoAtsScenario*>(Class.Create(nullptr, 41, "", &AcceptEverything)));
  ASSERT_TRUE(Session);

  // A 13-byte record, an empty one (length 0), a 5-byte one.
  const tEntries Entries = {
      {msg::kChanOffline, {13, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}},
      {msg::kChanDigit, {0, 0, 0, 0}},
      {msg::kChanBusy, {5, 0, 0, 0, 0xEE}},
  };
  std::vector<uint8_t> Batch = BatchOf(Entries, 100);
  uint32_t Code = msg::kMessageBatch;
  Session->Dispatch(Code, Batch.data(), 0, -1, nullptr);
  // The batch is gone; the items hold their own copies.
  std::fill(Batch.begin(), Batch.end(), 0xCC);

  const auto& Queue = Session->FStateMsgQueue;
  ASSERT_EQ(3u, Queue.size());
  EXPECT_EQ(msg::kChanOffline, Queue[0]->FMsgCode);
  EXPECT_EQ(100u, Queue[0]->FContextA);
  EXPECT_EQ(101u, Queue[0]->FContextB);
  EXPECT_EQ(Entries[0].second, Queue[0]->FMsgData);
  EXPECT_EQ(msg::kChanDigit, Queue[1]->FMsgCode);
  EXPECT_FALSE(Queue[1]->HasRecord());
  EXPECT_EQ(msg::kChanBusy, Queue[2]->FMsgCode);
  EXPECT_EQ(104u, Queue[2]->FContextA);
  EXPECT_EQ(Entries[2].second, Queue[2]->FMsgData);

  // A later batch goes behind the first; nothing is replayed or dropped.
  Batch = BatchOf({{msg::kChanAnswer, {4, 0, 0, 0}}}, 200);
  Code = msg::kMessageBatch;
  Session->Dispatch(Code, Batch.data(), 0, -1, nullptr);
  ASSERT_EQ(4u, Queue.size());
  EXPECT_EQ(msg::kChanOffline, Queue[0]->FMsgCode);
  EXPECT_EQ(msg::kChanAnswer, Queue[3]->FMsgCode);
  EXPECT_EQ(200u, Queue[3]->FContextA);
}

}  // namespace
