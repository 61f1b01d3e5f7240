// Names and readable fields of the messages and commands that pass between
// the host and the module, for the trace, the expectations and the
// diagrams. Texts in the records are code page 1251; the descriptions are
// UTF-8.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// "OnChanAnswer", "ChanMakeCall", ...; unknown codes as "0x%08X".
std::string MessageName(uint32_t Code);
std::string CommandName(uint32_t Code);
// The code of a command name this host knows.
std::optional<uint32_t> CommandCode(const std::string& Name);
// Every command name, in code order (for messages about a name that is none).
std::vector<std::string> CommandNames();

// What the host does on a command known only by its number, as far as this
// host's documentation knows it ("ring-back on" for ChanCmd0B); empty for
// the others.
std::string CommandMeaning(uint32_t Code);

// One field as the trace shows it: key=value, a text value in quotes.
struct tField {
  std::string Key;
  std::string Value;
  bool Text = false;
};
using tFields = std::vector<tField>;

// "node=5 number=\"123\"".
std::string FormatFields(const tFields& Fields);

// The key fields of a record, as the trace prints them.
tFields MessageFields(uint32_t Code, const std::vector<uint8_t>& Record);
tFields CommandFields(uint32_t Code, const std::vector<uint8_t>& Record);
// The keys CommandFields can give for a command, for expectations that
// name them.
std::vector<std::string> CommandKeys(uint32_t Code);

// The whole record, one line per field of its layout with its offset
// ("@20 out_node = 40"), bytes the layout does not name included.
std::vector<std::string> DecodeMessage(uint32_t Code, const std::vector<uint8_t>& Record);
std::vector<std::string> DecodeCommand(uint32_t Code, const std::vector<uint8_t>& Record);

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
