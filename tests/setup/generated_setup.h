// A large generated setup text: many incoming and outgoing groups whose node
// lists mix every item form (numbers, ranges, hexadecimal ends, quotes,
// reversed ranges, junk), most of them holding only a few nodes so that
// lookups walk deep into the lists. Deterministic for a given seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds the text from the section headers down, drawing every random choice from Next and its
// single state. Adding, removing or moving a draw therefore changes whatever is generated after
// it.
class tSetupGenerator {
 public:
  // The multiplication wraps at 32 bits and spreads neighbouring seeds far apart: 1 starts at
  // 2654435762, 2 at 1013904227.
  explicit tSetupGenerator(uint32_t Seed) : FState(Seed * 2654435761u + 1) {}

  std::vector<std::string> Lines(int Incoming, int Outgoing) {
    std::vector<std::string> Text = {"[Common]", "UpdateProcess=Off",
                                     "Incoming=" + std::to_string(Incoming),
                                     "Outgoing=" + std::to_string(Outgoing)};
    for (int N = 1; N <= Incoming; ++N) {
      Text.push_back("[Incoming_" + std::to_string(N) + "]");
      Text.push_back("Nodes=" + NodeList());
      Text.push_back("Name=In" + std::to_string(N));
      Text.push_back("MasksCount=2");
      Text.push_back("Masks_1=8xxxxxxxxxx");
      Text.push_back("Masks_2=" + std::to_string(100 + N));
      Text.push_back("Prefix=" + std::to_string(Next(10)));
    }
    for (int N = 1; N <= Outgoing; ++N) {
      Text.push_back("[Outgoing_" + std::to_string(N) + "]");
      Text.push_back("Nodes=" + NodeList());
      Text.push_back("Name=Out" + std::to_string(N));
      Text.push_back("AlertTimeOut=" + std::to_string(1000 * Next(60)));
      // Drawn once and kept, because MasksCount and the number of Masks_ lines must agree. It
      // ranges from 0 to 4, so some groups have no masks.
      const uint32_t Masks = Next(5);
      Text.push_back("MasksCount=" + std::to_string(Masks));
      for (uint32_t K = 1; K <= Masks; ++K)
        Text.push_back("Masks_" + std::to_string(K) + "=" +
                       (Next(4) == 0 ? "DISABLED" : "[1]8(" + std::to_string(K) + "-)"));
    }
    return Text;
  }

  // A node list of one to four items.
  std::string NodeList() {
    std::string List;
    const uint32_t Items = 1 + Next(4);
    for (uint32_t I = 0; I < Items; ++I) {
      if (I) List += Separator();
      List += Item();
    }
    return List;
  }

  // A linear congruential step modulo 2^32, giving 0 to Bound - 1. The low eight bits are dropped
  // because they repeat after short periods. Bound must not be zero.
  uint32_t Next(uint32_t Bound) {
    FState = FState * 1664525u + 1013904223u;
    return (FState >> 8) % Bound;
  }

 private:
  std::string Separator() {
    static const char* const kSeparators[] = {",", " ", ", ", " ,  ", "\t"};
    return kSeparators[Next(5)];
  }

  std::string Number(uint32_t Value) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string Hex;
    // Testing for an empty string first makes zero come out as "0"; 255 gives "FF".
    for (uint32_t V = Value; Hex.empty() || V; V /= 16) Hex.insert(Hex.begin(), kHex[V % 16]);
    switch (Next(6)) {
      case 0:
        return "$" + Hex;
      case 1:
        return "0x" + Hex;
      case 2:
        return "x" + Hex;
      default:
        return std::to_string(Value);
    }
  }

  std::string Item() {
    // One start in 40 lies above the usual 0 to 2047, at 2048 to 5047.
    const uint32_t Low = Next(40) == 0 ? 2048 + Next(3000) : Next(2048);
    // Mostly 0 to 5 nodes beyond the start; one time in eight up to 199.
    const uint32_t Width = Next(8) == 0 ? Next(200) : Next(6);
    switch (Next(12)) {
      case 0:
        return "\"" + Number(Low) + "-" + Number(Low + Width) + "\"";
      case 1:
        // The added 1 keeps the range reversed even at width 0: from 10 it makes 11-10, where
        // 10-10 would hold a node.
        return Number(Low + Width + 1) + "-" + Number(Low);  // reversed: holds nothing
      case 2:
        return "junk";
      case 3:
        return "-";
      case 4:
        return Number(Low) + "-";
      case 5:
        return Number(Low);
      // Cases 6 to 11 end here, so half the items are plain ranges.
      default:
        return Number(Low) + "-" + Number(Low + Width);
    }
  }

  uint32_t FState;
};
