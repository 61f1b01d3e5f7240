// What a reader of the exchange setup text can be told, for the operator's
// tools that explain a setup: every line as the reader classed it, and every
// key the setup manager read with the value it took. The module itself
// passes no observer; an observer changes no answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class tSetupLineKind {
  Skipped,        // empty, or a comment beginning with ";"
  Section,        // "[name]" opens section name
  Key,            // key=value in the current section
  NoEquals,       // in a section but without "=": matches no key
  BeforeSection,  // before the first section line: ignored
  TextEnd,        // a zero byte on this line ends the text
};

enum class tSetupValueKind { Text, Integer, Boolean };

class tSetupTextObserver {
 public:
  virtual ~tSetupTextObserver() = default;

  // Line counts from 1 over the whole text. Section: Name is the section
  // name; Key: Name and Value are the key and its value, both stripped;
  // otherwise Name is the stripped line.
  virtual void OnLine(int32_t Line, tSetupLineKind Kind, std::string_view Name,
                      std::string_view Value) = 0;

  // A key read of the given kind. Written is the value as written, null when
  // the key or its section is missing; Taken is false when a written value
  // was no integer and the default was used. InForce is the value the read
  // gave: the text, or the integer (a boolean as 0 or 1) in decimal.
  virtual void OnRead(std::string_view Section, std::string_view Key, tSetupValueKind Kind,
                      const std::string* Written, bool Taken, std::string_view InForce) = 0;
};
