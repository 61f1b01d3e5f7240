// The load mode's own figures as the simulator reads and prints them, apart
// from the run so that their reading and their form can be checked without
// a module (hostsim load itself is in load_command.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostsim {

// What --rate asks for: new calls offered per second, or a share of the
// saturated rate (the closed-loop rate, measured first in the same run).
// Exactly one of the two is above 0.
struct tOfferedRate {
  double PerSecond = 0;
  double ShareOfSaturated = 0;  // 0.5 for "50%"
};

// The most calls per second --rate may offer, and the largest share.
inline constexpr double kMaxOfferedRate = 1000000;
inline constexpr double kMaxOfferedShare = 2;

// Reads "N" (calls per second: a decimal number above 0, at most
// kMaxOfferedRate) or "P%" (above 0, at most 200); throws
// std::invalid_argument saying what is wrong otherwise.
tOfferedRate ReadOfferedRate(const std::string& Text);

// Delivery latencies of one or more rounds, in microseconds.
struct tLatencyFigures {
  double P50 = 0, P99 = 0, P999 = 0, Max = 0;
  std::size_t Samples = 0;
};

// The nearest-rank percentiles (the least sample that at least that share
// of the samples does not exceed) of Samples, each NsPerUnit nanoseconds;
// sorts Samples. All 0 for no samples.
tLatencyFigures LatencyPercentiles(std::vector<uint32_t>& Samples, double NsPerUnit);

// The last line of an open-loop run:
// "offered/s: <n> completed/s: <n> p50 us: <n> p99 us: <n> p999 us: <n> max us: <n>",
// each figure rounded to a whole number.
std::string OfferedLoadLine(double OfferedPerSecond, double CompletedPerSecond,
                            const tLatencyFigures& Latency);

}  // namespace hostsim
