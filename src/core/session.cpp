/*
 * Puts a session into its start-up state: logger-setting defaults from the local settings, device
 * type 1 with that unit, no pending download start, and an empty record laid out for type 1.
 */
#include "core/session.h"

namespace yavlo {

void applyStartupDefaults(Session& s) {
    LoggerSetting& r = s.setting;
    r.startMode = 0;
    r.unit = s.local.defaultUnit == 1 ? 'F' : 'C';
    s.logger.unit = r.unit;
    r.high.fill(s.local.defaultHigh);
    r.low.fill(s.local.defaultLow);
    s.logger.deviceType = 1;
    s.link.stopping = false;
    s.link.requests.drop<StartDownload>();
    s.record.deviceType = s.logger.deviceType;
    s.record.unit = s.logger.unit;
    s.record.samples.loggedLength = 0;
    s.record.samples.layOut(s.record.deviceType);
    s.record.samples.clearLoggedData();
}

} // namespace yavlo
