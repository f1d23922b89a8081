#include "session.h"

#include "models.h"

namespace yavlo {

void applyStartupDefaults(Session& s) {
    LoggerSetting& r = s.setting;
    r.lpStartMode = 0;
    r.lpSamplePoints = 3;
    r.lpSampleRate = 2;
    r.lpUnit = s.local.defaultUnit == 1 ? 'F' : 'C';
    s.logger.eUnit = r.lpUnit;
    r.lpTmpHigh.fill(s.local.defaultHigh);
    r.lpTmpLow.fill(s.local.defaultLow);
    s.logger.currDeviceId = 1;
    s.link.keyEnd = 0;
    s.link.keyStart = 0;
    s.store.loggedLength = 0;
    s.store.ValPtrInit(s.logger.currDeviceId);
    s.store.clearLoggedData();
}

} // namespace yavlo
