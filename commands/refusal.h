// A refusal or a failure of a command, in words, as a value.
#pragma once

#include <string>

// A refusal or a failure of a command, in words, as a value: said as
// "tvkplaty COMMAND: message" and the command ends with 1. Empty: none.
struct Refusal {
  std::string message;
  explicit operator bool() const { return !message.empty(); }
};
