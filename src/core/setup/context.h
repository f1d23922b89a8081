#pragma once
// What the logger-setting, clock/identifier and calibration logic works with: the values the
// window holds, the attached logger, the link's request queue, the settings and texts, the
// windows for its refusals, the PC clock and the preset file. A caller builds it from its session
// (core/contexts.h). It holds references only and is passed as const: the context never changes,
// what it refers to does.

#include <string>

#include "core/config/localisation.h"
#include "core/linkstate.h"
#include "core/loggersetting.h"
#include "core/loggerstate.h"
#include "core/seams.h"

namespace yavlo::setup {

struct SetupContext {
    LoggerSetting& setting;
    const LoggerState& logger;
    LinkState& link;
    const config::LocalSettings& local;
    const config::Texts& texts;
    UiPort& ui;
    const ClockSource& clock;
    const config::ConfigPaths& paths; // YavloSetting.ini among them

    uint32_t now() const { return clock.now(); }
    int dateFormat() const { return local.dateFormat; }
    const std::string& msg(config::Msg m) const { return texts[m]; }
    std::string warn(config::Warn w) const { return texts[w]; }
};

} // namespace yavlo::setup
