#include "core/session.h"

#include <charconv>

#include "core/device/traits.h"
#include "core/record/datafile.h"

namespace yavlo {

void applyStartupDefaults(Session& s) {
    setup::LoggerSetting& r = s.setting;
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

void showCountMessage(Session& s, const std::string* caption, int n) {
    // Built by hand into the store's reused string: this runs once per sample, so no printf and
    // no allocation once the string's capacity suffices.
    std::string& out = s.store.statusText;
    out.clear();
    if (caption) {
        out += *caption;
        out += ": ";
    }
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    const auto len = static_cast<std::size_t>(r.ptr - digits);
    if (len < 4) out.append(4 - len, ' ');
    out.append(digits, len);
    out += ' ';
    out += s.texts.wPoints;
    out += '.';
    s.ui.sendUserMessage(out);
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
