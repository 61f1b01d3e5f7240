// The platform layer: semaphore limits and time-outs, the start-once
// thread, the date-time epoch, random bounds and the code page.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/days.h"
#include "platform/random.h"
#include "platform/semaphore.h"
#include "platform/thread.h"

namespace {

// Each platform part is driven directly with small fixed values, and the result of each call is
// the check. The semaphore steps build on one another, because each leaves a count that the next
// relies on. The thread tests use a body that spins until terminated, so Terminate has to come
// before WaitFor. The clock source and the random seed are state shared by the whole process, so a
// test that installs a clock must put the system clock back.
TEST(SemaphoreTest, CountsUpToItsMaximumAndTimesOut) {
  platform::tSemaphore Semaphore(0, 2);
  EXPECT_FALSE(Semaphore.Wait(1));
  EXPECT_TRUE(Semaphore.Release());
  EXPECT_TRUE(Semaphore.Release());
  EXPECT_FALSE(Semaphore.Release()) << "the maximum holds";
  EXPECT_TRUE(Semaphore.Wait(0));
  EXPECT_TRUE(Semaphore.Wait(0));
  EXPECT_FALSE(Semaphore.Wait(0));
  ASSERT_TRUE(Semaphore.Release());
  ASSERT_TRUE(Semaphore.Release());
  // Asking for none takes none, so the two permits from the releases are still there for the next
  // line, which asks for 5 and gets 2.
  EXPECT_EQ(0, Semaphore.TakeAvailable(0));
  EXPECT_EQ(2, Semaphore.TakeAvailable(5)) << "no more than are there";
  EXPECT_EQ(0, Semaphore.TakeAvailable(1));
  EXPECT_FALSE(Semaphore.Wait(0));
  // The largest 32-bit count must not overflow on a release. The wait succeeds whether the release
  // comes before or after it begins, and the join keeps the semaphore alive until the thread is
  // done with it.
  platform::tSemaphore Large(0, 2147483647);
  std::thread Releaser([&] { Large.Release(); });
  EXPECT_TRUE(Large.Wait(10000));
  Releaser.join();
}

// The body stays alive until terminated, so late Start calls meet a running thread, not one that
// has already ended.
class tCountingThread : public platform::tThread {
 public:
  // Atomic because the started thread writes it while the test's thread reads it.
  std::atomic<int> Runs{0};

 protected:
  void Execute() override {
    ++Runs;
    while (!Terminated()) std::this_thread::yield();
  }
};

TEST(ThreadTest, StartsOnceEvenWhenStartedConcurrently) {
  tCountingThread Thread;
  EXPECT_FALSE(Thread.Started());
  std::vector<std::thread> Starters;
  // Eight threads race to start the same object; a second launch would show as Runs above 1.
  for (int I = 0; I < 8; ++I) Starters.emplace_back([&] { Thread.Start(); });
  for (auto& Starter : Starters) Starter.join();
  Thread.Terminate();
  Thread.WaitFor();
  EXPECT_EQ(1, Thread.Runs.load());
}

TEST(ThreadTest, WaitForEndsAThreadThatNeverStarted) {
  tCountingThread Thread;
  // Terminate first: WaitFor still leads to one run of Execute, as the count of 1 shows, and
  // without the flag its loop would not end.
  Thread.Terminate();
  Thread.WaitFor();
  EXPECT_EQ(1, Thread.Runs.load());
}

TEST(ClockTest, DateTimeCountsDaysFromTheEpoch) {
  EXPECT_DOUBLE_EQ(0.0, platform::DateTimeFromParts(1899, 12, 30, 0, 0, 0, 0));
  EXPECT_DOUBLE_EQ(2.0, platform::DateTimeFromParts(1900, 1, 1, 0, 0, 0, 0));
  EXPECT_DOUBLE_EQ(46022.75, platform::DateTimeFromParts(2025, 12, 31, 18, 0, 0, 0));
  const double Now = platform::SystemLocalDateTime();
  EXPECT_GT(Now, 45000.0);
  EXPECT_LT(Now, 60000.0);
}

#if !defined(_WIN32)
// The date-time of a reading converted on its own, as every reading was
// before the conversion of its second was kept.
double ConvertedAlone(int64_t UnixSeconds, int32_t Milliseconds) {
  const time_t Seconds = static_cast<time_t>(UnixSeconds);
  tm Local{};
  localtime_r(&Seconds, &Local);
  return platform::DateTimeFromParts(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday,
                                     Local.tm_hour, Local.tm_min, Local.tm_sec, Milliseconds);
}

// Readings second by second and within seconds across the changes of day,
// month, year, leap day and daylight saving time of a zone with summer
// time, and readings that jump back and forth between them: each stamp
// is exactly the one its reading converted on its own gives.
TEST(ClockTest, KeptSecondsGiveTheStampOfEveryReading) {
  const char* OldZone = std::getenv("TZ");
  const std::string Saved = OldZone ? OldZone : "";
  setenv("TZ", "XST-3XDT,M3.5.0/2,M10.5.0/3", 1);
  tzset();
  const int64_t Changes[] = {
      1767214800,  // 2026-01-01 00:00 local (year)
      1769893200,  // 2026-02-01 00:00 local (month)
      1709154000,  // 2024-02-29 00:00 local (leap day)
      1774738800,  // 2026-03-29 01:59:59 standard time, then 03:00 summer time
      1792882800,  // 2026-10-25 02:59:59 summer time, then 02:00 standard time
      1782849600,  // 2026-07-01 00:00 local, in summer time
  };
  for (const int64_t Change : Changes) {
    for (int64_t Second = Change - 3; Second <= Change + 3; ++Second)
      for (const int32_t Ms : {0, 1, 499, 999}) {
        ASSERT_EQ(ConvertedAlone(Second, Ms), platform::LocalDateTimeAt(Second, Ms))
            << Second << "." << Ms;
        const int64_t Other = Change == Changes[0] ? Changes[1] : Changes[0];
        ASSERT_EQ(ConvertedAlone(Other, Ms), platform::LocalDateTimeAt(Other, Ms)) << Other;
      }
  }
  // The stamps in the zone's own time: midnight is a whole day, and the
  // hour the end of summer time repeats is shown twice.
  EXPECT_EQ(46023.0, platform::LocalDateTimeAt(1767214800, 0));
  EXPECT_EQ(platform::DateTimeFromParts(2026, 10, 25, 2, 59, 59, 999),
            platform::LocalDateTimeAt(1792882800 - 1, 999));
  EXPECT_EQ(platform::DateTimeFromParts(2026, 10, 25, 2, 0, 0, 0),
            platform::LocalDateTimeAt(1792882800, 0));
  if (OldZone)
    setenv("TZ", Saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
#endif

// The tick value lies 16 below the 32-bit wrap, so a conversion to a signed or narrower type would
// show.
int32_t FakeClock(uint32_t* Tick, double* Now) {
  *Tick = 0xFFFFFFF0u;
  *Now = 45000.5;
  return 0;
}

TEST(ClockTest, AnInstalledSourceReplacesTheSystemClock) {
  platform::SetClockSource(&FakeClock);
  EXPECT_EQ(0xFFFFFFF0u, platform::TickCount());
  EXPECT_DOUBLE_EQ(45000.5, platform::LocalDateTime());
  // Null brings the system clock back; otherwise later tests in this process would read the fixed
  // time.
  platform::SetClockSource(nullptr);
  EXPECT_GT(platform::LocalDateTime(), 45000.5);
}

TEST(RandomTest, StaysWithinItsBoundAndRepeatsFromASeed) {
  EXPECT_EQ(0, platform::RandomBelow(0));
  EXPECT_EQ(0, platform::RandomBelow(1));
  std::set<int32_t> Seen;
  // With 2000 draws, the chance of missing one of five values is negligible, so the count of 5
  // below is a firm check.
  for (int I = 0; I < 2000; ++I) {
    const int32_t Value = platform::RandomBelow(5);
    ASSERT_GE(Value, 0);
    ASSERT_LT(Value, 5);
    Seen.insert(Value);
  }
  EXPECT_EQ(5u, Seen.size());
  platform::SeedRandom(7);
  const int32_t First = platform::RandomBelow(1000000);
  platform::SeedRandom(7);
  EXPECT_EQ(First, platform::RandomBelow(1000000));
}

TEST(CodePageTest, LiteralsAreConvertedWhileCompiling) {
  // constexpr makes the compiler do the conversion, so a literal it cannot convert stops the
  // build.
  constexpr const char* Text = "Ёё№ Номер Счет АОН"_cp1251;
  EXPECT_STREQ("\xA8\xB8\xB9 \xCD\xEE\xEC\xE5\xF0 \xD1\xF7\xE5\xF2 \xC0\xCE\xCD", Text);
  EXPECT_EQ("Общая неопределенная группа каналов",
            platform::Cp1251ToUtf8("Общая неопределенная группа каналов"_cp1251));
  EXPECT_EQ(std::string("Номер"_cp1251), platform::Utf8ToCp1251("Номер"));
  // The three bytes form one character and give one question mark, not three.
  EXPECT_EQ("?", platform::Utf8ToCp1251("\xE4\xB8\xAD"));  // no such character
}

TEST(CodePageTest, TableRoundTripsEveryByte) {
  for (int Byte = 1; Byte < 256; ++Byte) {
    if (Byte == 0x98) continue;  // the one byte without a character
    const std::string One(1, static_cast<char>(Byte));
    EXPECT_EQ(One, platform::Utf8ToCp1251(platform::Cp1251ToUtf8(One))) << Byte;
  }
}

TEST(CodePageTest, LetterCaseFoldsLatinAndCyrillic) {
  EXPECT_TRUE(platform::SameTextCp1251("Transit ATS", "tRANSIT ats"));
  // Ё and ё are 0xA8 and 0xB8, 16 apart and outside the main alphabet, where the two cases differ
  // by 32. They need handling of their own.
  EXPECT_TRUE(platform::SameTextCp1251("Номер Ёж"_cp1251, "НОМЕР ЁЖ"_cp1251));
  EXPECT_TRUE(platform::SameTextCp1251("ёж"_cp1251, "Ёж"_cp1251));
  EXPECT_FALSE(platform::SameTextCp1251("abc", "abd"));
  EXPECT_FALSE(platform::SameTextCp1251("abc", "ab"));
}

}  // namespace
