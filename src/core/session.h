#pragma once
// One session owns every piece of state of the program: the logger and link state, the sample
// store, the logger-setting record, the local settings and texts, the view state and the port
// settings, with the three seams. The program has one; every test makes a fresh one.

#include <string>

#include "core/config/localisation.h"
#include "core/linkstate.h"
#include "core/loggersetting.h"
#include "core/loggerstate.h"
#include "core/portsettings.h"
#include "core/record/chartview.h"
#include "core/record/store.h"
#include "core/seams.h"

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
    LinkState link;
    record::SampleStore store;
    // A file is read into this block and then exchanged with the store: opening allocates
    // nothing, and a file that cannot be read leaves the record untouched.
    record::SampleStore incoming;
    LoggerSetting setting;
    config::LocalSettings local;
    config::Texts texts;
    config::ConfigPaths paths;
    PortSettings port;
    record::ViewState view;
    std::string fileName; // the current data file
    // The identifier the record came with: the logger's for a download, the file's for an
    // opened file. Saving writes it, whatever logger is attached meanwhile.
    std::string recordId;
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
    record::ChartContext chartContext() const { return {store, logger, texts, local.dateFormat}; }
};

// Start-up defaults of the record and the store that do not need a window: the logger-setting
// defaults from the local settings, device type 1, an empty store laid out for type 1.
void applyStartupDefaults(Session& s);

// The record holds samples that no data file holds: downloaded and not saved yet.
bool hasUnsavedRecord(const Session& s);

// The caption naming where the record came from: "<word>: ID= <identifier>" after a download,
// "<word>: FILE= <short path>" after a file was opened.
std::string dataSourceCaption(const Session& s, const std::string& word);

} // namespace yavlo
