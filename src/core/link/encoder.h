#pragma once
// The command encoder: the text of each command for the model attached when it goes out, and
// writing it to the serial line.

#include <string>

#include "core/commands.h"
#include "core/link/context.h"

namespace yavlo::link {

// The model a command is encoded for.
struct Addressee {
    int deviceType = 1;
    float firmwareVersion = 2.4f; // old firmware gets times in its own clock form
};

// "I", "M", "t", "D", "Q" and "r": the letter and a carriage return.
std::string plainCommand(char letter);
// The text of a request; empty when the model has no such command (no alarm form, no
// calibration) or a text field would not stay one field.
std::string commandText(const Command& command, const Addressee& to);
// Writes `text` up to its first NUL to the working port and keeps it as the last command sent.
void transmit(const LinkContext& c, const std::string& text);

} // namespace yavlo::link
