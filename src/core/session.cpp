#include "core/session.h"

#include "core/device/traits.h"
#include "core/record/datafile.h"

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
    s.store.loggedLength = 0;
    s.store.ValPtrInit(s.logger.currDeviceId);
    s.store.clearLoggedData();
}

bool hasUnsavedRecord(const Session& s) {
    // Saving and opening name the record's file; a download starts without one.
    return s.store.loggedLength > 0 && s.fileName.empty();
}

std::string dataSourceCaption(const Session& s, const std::string& word) {
    if (!s.logger.eId.empty()) return word + ": ID= " + s.logger.eId;
    return word + ": FILE= " + record::FileNamePrintOut(s.fileName);
}

} // namespace yavlo
