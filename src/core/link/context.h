#pragma once
// What the link works with: the serial line, the windows, the PC clock, the texts and settings it
// shows and reads, the logger and link state it keeps, the record a download replaces and the
// working port. A caller builds it from its session (core/contexts.h). It holds references only
// and is passed as const: the context never changes, what it refers to does; it is cheap to copy,
// so the serial line's callback keeps one.

#include <string>

#include "core/config/localisation.h"
#include "core/linkstate.h"
#include "core/loggerstate.h"
#include "core/portsettings.h"
#include "core/record/record.h"
#include "core/seams.h"
#include "core/timezone/basis.h"

namespace yavlo::link {

struct LinkContext {
    SerialLine& serial;
    UiPort& ui;
    const ClockSource& clock;
    const config::Texts& texts;
    const config::LocalSettings& local;
    LoggerState& logger;
    LinkState& link;
    PortSettings& port;
    record::Record& record; // the record on screen, which a download replaces
    // The zone and offset each logger's clock was set with in this run.
    timezone::ClockSettings& clockSettings;

    uint32_t now() const { return clock.now(); }
    const std::string& msg(config::Msg m) const { return texts[m]; }
    std::string warn(config::Warn w) const { return texts[w]; }
};

// What setting up the port needs besides the link.
struct PortContext {
    LinkContext link;
    PortSettingsStore& kept;
    const config::ConfigPaths& paths; // Yavlo.ini among them
    bool namedOnCommandLine;          // the device was named on the command line: no scan
};

} // namespace yavlo::link
