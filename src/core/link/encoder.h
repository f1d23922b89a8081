#pragma once
// The command encoder: builds each command text and writes it to the serial line.

#include <string>

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::link {

// The text of the command for `letter` from the current state (applies the clock correction to
// rtcValue/lpSchedule for "C" and "S" as sending does). Empty when the model has no such form.
std::string buildCommand(Session& s, char letter);
// Builds and transmits. Returns false when nothing was sent.
bool sendCommand(Session& s, char letter);
void txCommand(Session& s, const std::string& text);

} // namespace yavlo::link
