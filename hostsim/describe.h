// Names and readable key fields of the messages and commands that pass
// between the host and the module, for the trace and the diagrams. Texts in
// the records are code page 1251; the descriptions are UTF-8.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hostsim {

// "OnChanAnswer", "ChanMakeCall", ...; unknown codes as "0x%08X".
std::string MessageName(uint32_t Code);
std::string CommandName(uint32_t Code);
// Whether a command name is one this host knows (for expectations).
bool IsCommandName(const std::string& Name);

// Key fields of a record, such as: node=5 number="123".
std::string DescribeMessage(uint32_t Code, const std::vector<uint8_t>& Record);
std::string DescribeCommand(uint32_t Code, const std::vector<uint8_t>& Record);

// "normal call clearing" for 16, and so on; empty for causes without a name.
std::string Q850Name(int32_t Cause);

// A zero-terminated text field of at most Width bytes at Offset, in UTF-8;
// empty when the record is too short.
std::string TextField(const std::vector<uint8_t>& Record, std::size_t Offset, std::size_t Width);

template <typename T>
T Field(const std::vector<uint8_t>& Record, std::size_t Offset) {
  T Value{};
  if (Offset + sizeof Value <= Record.size())
    std::memcpy(&Value, Record.data() + Offset, sizeof Value);
  return Value;
}

}  // namespace hostsim
