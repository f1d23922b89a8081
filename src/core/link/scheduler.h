#pragma once
// The link scheduler: one tick at a time it shows the clock, judges the command on the wire and,
// when idle, sends at most one command by a fixed priority; each received line is parsed and its
// answers are applied here.

#include <string>
#include <string_view>

#include "core/link/context.h"
#include "core/link/parser.h"

namespace yavlo::link {

inline constexpr int kGiveUpTicks = 5;  // a command on the wire is given up after this
inline constexpr int kSilentTicks = 15; // silence that ends a download
inline constexpr int kStopTicks = 20;   // ticks "Q" is repeated to stop a stream

// The link as at start-up: nothing asked, nothing waiting.
void resetLink(const LinkContext& c);
// The timer tick.
void onTick(const LinkContext& c);
// The serial line's callback: a carriage return arrived on `port`.
void onLineReceived(const LinkContext& c, int port);
// Parses one received line (without its carriage return) and applies its answers.
void applyLine(const LinkContext& c, std::string_view line);
// What the parser is to expect of the next answer, from the conversation so far.
Expectation expectation(const LinkContext& c);
// Locks or unlocks the controls that change the logger's settings.
void lockSettings(const LinkContext& c);
void unlockSettings(const LinkContext& c);
// The serial layer lost the line (`why`: the device and the system's reason): keep the
// samples, tell the user, reopen later.
void lineLost(const LinkContext& c, const std::string& why);

} // namespace yavlo::link
