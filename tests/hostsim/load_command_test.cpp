// The load mode's own figures: the reading of --rate, the latency
// percentiles and the open loop's last line (the run itself is checked by
// the load tests of this folder's CMakeLists; timings are not tested).
#include "hostsim/load_command.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <numeric>
#include <random>
#include <regex>
#include <stdexcept>

#include "hostsim/cli.h"

namespace hostsim {
namespace {

TEST(LoadCommandTest, RateIsCallsPerSecondOrAShareOfTheSaturatedRate) {
  const struct {
    const char* Text;
    double PerSecond, Share;
  } Good[] = {
      {"10000", 10000, 0}, {"2500.5", 2500.5, 0}, {"1000000", 1000000, 0}, {"0.5", 0.5, 0},
      {"50%", 0, 0.5},     {"200%", 0, 2},        {"12.5%", 0, 0.125},
  };
  for (const auto& Case : Good) {
    const tOfferedRate Rate = ReadOfferedRate(Case.Text);
    EXPECT_DOUBLE_EQ(Case.PerSecond, Rate.PerSecond) << Case.Text;
    EXPECT_DOUBLE_EQ(Case.Share, Rate.ShareOfSaturated) << Case.Text;
  }
  for (const char* Bad : {"", "0", "0.0", "0%", "-5", "+5", "10k", "1e4", "50 %", " 50", "%",
                          "1000001", "201%", ".", "1.2.3", "50%%", "0x10"})
    EXPECT_THROW(ReadOfferedRate(Bad), std::invalid_argument) << '"' << Bad << '"';
}

TEST(LoadCommandTest, AMalformedRateIsRefusedBeforeAnyCallIsMade) {
  for (const char* Bad : {"10k", "300%", "0"}) {
    CLI::App App;
    AddLoadCommand(App);
    // No module exists under that name: a rate that passed would fail the
    // run instead of the parse.
    const char* Arguments[] = {"hostsim", "load", "--module", "no_such_module", "--rate", Bad};
    try {
      App.parse(6, Arguments);
      FAIL() << Bad << " was taken";
    } catch (const CLI::ValidationError& Error) {
      EXPECT_NE(std::string::npos, std::string(Error.what()).find("--rate")) << Error.what();
    }
  }
}

TEST(LoadCommandTest, PercentilesAreTheNearestRankOfTheSamples) {
  std::vector<uint32_t> Samples(1000);
  std::iota(Samples.begin(), Samples.end(), 1u);  // 1..1000 units
  std::shuffle(Samples.begin(), Samples.end(), std::mt19937(7));
  const tLatencyFigures Figures = LatencyPercentiles(Samples, 32);  // 32 ns a unit
  EXPECT_EQ(1000u, Figures.Samples);
  EXPECT_DOUBLE_EQ(500 * 0.032, Figures.P50);
  EXPECT_DOUBLE_EQ(990 * 0.032, Figures.P99);
  EXPECT_DOUBLE_EQ(999 * 0.032, Figures.P999);
  EXPECT_DOUBLE_EQ(1000 * 0.032, Figures.Max);

  // Fewer samples than the tail needs: the tail is the largest sample.
  std::vector<uint32_t> Few = {3, 1, 2};
  const tLatencyFigures Tail = LatencyPercentiles(Few, 1000);
  EXPECT_DOUBLE_EQ(2, Tail.P50);
  EXPECT_DOUBLE_EQ(3, Tail.P99);
  EXPECT_DOUBLE_EQ(3, Tail.P999);

  std::vector<uint32_t> None;
  const tLatencyFigures Empty = LatencyPercentiles(None, 32);
  EXPECT_EQ(0u, Empty.Samples);
  EXPECT_EQ(0, Empty.Max);
}

TEST(LoadCommandTest, TheOpenLoopsLastLineHasWholeFiguresInItsOrder) {
  tLatencyFigures Latency;
  Latency.P50 = 4.4;
  Latency.P99 = 99.6;
  Latency.P999 = 480.49;
  Latency.Max = 12345.5;
  EXPECT_EQ("offered/s: 10012 completed/s: 9998 p50 us: 4 p99 us: 100 p999 us: 480 max us: 12346",
            OfferedLoadLine(10011.6, 9998.2, Latency));
  const std::regex Form(
      "offered/s: [0-9]+ completed/s: [0-9]+ p50 us: [0-9]+ p99 us: [0-9]+ p999 us: [0-9]+ "
      "max us: [0-9]+");
  EXPECT_TRUE(std::regex_match(OfferedLoadLine(0, 0, tLatencyFigures{}), Form));
}

}  // namespace
}  // namespace hostsim
