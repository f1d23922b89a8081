#pragma once
// One session owns every piece of state of the program: the logger and link state, the sample
// store, the logger-setting record, the local settings and texts, the view state and the port
// settings, with the three seams. The program has one; every test makes a fresh one.

#include <string>

#include "localisation.h"
#include "loggerform.h"
#include "portsetup.h"
#include "seams.h"
#include "state.h"
#include "store.h"
#include "view.h"

namespace yavlo {

struct Session {
    Session(SerialLine& serialLine, UiPort& ui, const ClockSource& clock)
        : serial(serialLine), ui(ui), clock(clock) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SerialLine& serial;
    UiPort& ui;
    const ClockSource& clock;

    LoggerState logger;
    RxState rx;
    LinkState link;
    SampleStore store;
    LoggerSetting setting;
    LocalSettings local;
    Texts texts;
    ConfigPaths paths;
    PortSettings port;
    ViewState view;
    std::string fileName; // the current data file
    // The calibration section of the logger-setting window is enabled (the model has one).
    bool calibrationEnabled = false;
    // The working port is open.
    bool portOpen = false;
    // The device was named on the command line: no scan at start-up.
    bool skipPortScan = false;

    // Convenience.
    int dateFormat() const { return local.dateFormat; }
    uint32_t now() const { return clock.now(); }
    const std::string& msg(int n) const { return texts.msg[static_cast<std::size_t>(n)]; }
    const std::string& warn(int n) const { return texts.warn[static_cast<std::size_t>(n)]; }
};

// Start-up defaults of the record and the store that do not need a window: the lp... defaults
// from the local settings, device type 1, an empty store laid out for type 1.
void applyStartupDefaults(Session& s);

} // namespace yavlo
