#pragma once
// The link scheduler: one tick at a time it shows the clock, judges the outstanding command and,
// when idle, sends at most one command by a fixed priority.

#include <string>

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::link {

void linkInit(Session& s);
void timeTickCallBack(Session& s);
void linkEventHandler(Session& s, char event);
void comPortCharDetCallBack(Session& s, int port);
void SetLoggerDisable(Session& s);
void SetLoggerEnable(Session& s);
// The serial layer lost the line (`why`: the device and the system's reason): keep the
// samples, tell the user, reopen later.
void lineLost(Session& s, const std::string& why);

} // namespace yavlo::link
