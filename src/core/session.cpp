#include "core/session.h"

namespace yavlo {

void applyStartupDefaults(Session& s) {
    LoggerSetting& r = s.setting;
    r.startMode = 0;
    r.unit = s.local.defaultUnit == 1 ? 'F' : 'C';
    s.logger.eUnit = r.unit;
    r.high.fill(s.local.defaultHigh);
    r.low.fill(s.local.defaultLow);
    s.logger.currDeviceId = 1;
    s.link.stopping = false;
    s.link.requests.drop<StartDownload>();
    s.record.deviceType = s.logger.currDeviceId;
    s.record.unit = s.logger.eUnit;
    s.record.samples.loggedLength = 0;
    s.record.samples.ValPtrInit(s.record.deviceType);
    s.record.samples.clearLoggedData();
}

} // namespace yavlo
