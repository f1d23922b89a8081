#pragma once
// One session owns every piece of state of the program: the attached logger and the link, the
// record on screen, the logger-setting values, the local settings and texts, the view state and
// the port settings, with the three seams. The program has one; every test makes a fresh one.

#include <string>

#include "core/config/localisation.h"
#include "core/linkstate.h"
#include "core/loggersetting.h"
#include "core/loggerstate.h"
#include "core/portsettings.h"
#include "core/record/chartview.h"
#include "core/record/record.h"
#include "core/record/store.h"
#include "core/seams.h"
#include "core/timezone/basis.h"

namespace yavlo {

struct Session {
    Session(SerialLine& serialLine, UiPort& ui, const ClockSource& clock)
        : serial(serialLine), ui(ui), clock(clock) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SerialLine& serial;
    UiPort& ui;
    const ClockSource& clock;

    // The attached logger as it last answered, and the conversation with it.
    LoggerState logger;
    LinkState link;
    // The record on screen.
    record::Record record;
    // A file is read into this block and then exchanged with the record's: opening allocates
    // nothing, and a file that cannot be read leaves the record untouched.
    record::SampleStore incoming;
    LoggerSetting setting;
    config::LocalSettings local;
    config::Texts texts;
    config::ConfigPaths paths;
    PortSettings port;
    record::ViewState view;
    // The zone and offset this program set loggers' clocks with, until their records are
    // downloaded.
    timezone::ClockSettings clockSettings;
    // The device was named on the command line: no scan at start-up.
    bool skipPortScan = false;
    // Where the port settings are kept between runs (Yavlo.ini, or memory in the demo).
    PortSettingsStore portSettingsStore;

    // Convenience.
    int dateFormat() const { return local.dateFormat; }
    uint32_t now() const { return clock.now(); }
    const std::string& msg(Msg m) const { return texts[m]; }
    std::string warn(Warn w) const { return texts[w]; }
    // What the chart arithmetic reads of the session.
    record::ChartContext chartContext() const { return {record, texts, local.dateFormat}; }
};

// Start-up defaults that do not need a window: the logger-setting defaults from the local
// settings, device type 1, an empty record laid out for type 1.
void applyStartupDefaults(Session& s);

} // namespace yavlo
