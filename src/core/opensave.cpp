#include "core/opensave.h"

#include <cstdio>

#include "core/clock.h"
#include "core/device/traits.h"
#include "core/link/download.h"
#include "core/record/datafile.h"
#include "core/session.h"

namespace yavlo {

namespace {

record::DataFileHeader headerOf(const Session& s) {
    record::DataFileHeader h;
    h.deviceType = s.logger.currDeviceId;
    h.savedDate = dateStr(s.now(), s.dateFormat());
    h.id = s.logger.eId;
    h.sampleRate = s.logger.eSampleRate;
    h.totalRecords = s.logger.eLength;
    h.unit = s.logger.eUnit;
    return h;
}

// Makes a file just read the session's record and tells the windows.
void applyDataFile(Session& s, const record::DataFileContents& file, const std::string& path) {
    LoggerState& e = s.logger;
    s.fileName = path;
    e.currDeviceId = file.deviceType;
    s.view.leftYScalMode = 255;
    s.view.fLeftYScalEnable = device::hasSecondTemperature(file.deviceType) ? 1 : 0;
    s.ui.setScalingMenuCheck(255);
    s.store.swapRecord(s.incoming);

    if (file.id) e.eId = *file.id;
    link::updateId(s);
    s.ui.showSchedule("");
    if (file.sampleRate) e.eSampleRate = *file.sampleRate;
    if (file.totalRecords) e.eLength = *file.totalRecords;
    if (file.unit) e.eUnit = *file.unit;
    s.ui.updatePanelMonitor();

    s.ui.updateTemperatureChart();
    s.ui.updateTable();
    s.ui.sendUserMessage(s.msg(Msg::FileOpened));
    s.ui.showSchedule("File name: " + record::FileNamePrintOut(s.fileName));
    if (file.badTimeStamps > 0) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "%d records had unreadable dates; their times were derived from the "
                      "interval.",
                      file.badTimeStamps);
        s.ui.sendWarnMessage(text);
    }
    // From now on the record comes from a file: the report names the file, and the link asks
    // the logger neither identity nor schedule.
    e.eId.clear();
    s.link.identified = true;
    s.link.scheduleRead = true;
}

} // namespace

bool confirmSavePath(Session& s, const std::string& path) {
    s.ui.showSchedule(path);
    std::FILE* existing = std::fopen(path.c_str(), "rb");
    if (!existing) return true;
    std::fclose(existing);
    return s.ui.confirmPopup(s.warn(Warn::ProgramTitle), s.warn(Warn::TheFile) + " " + path + " " +
                                                             s.warn(Warn::AlreadyExists));
}

std::string dataFileText(const Session& s) {
    return record::dataFileText(headerOf(s), s.store, s.dateFormat());
}

SaveResult saveDataFile(Session& s, const std::string& path) {
    const record::WriteResult w =
        record::writeDataFile(path, headerOf(s), s.store, s.dateFormat(),
                              [&s](int n) { showCountMessage(s, &s.texts.wSaveFile, n); });
    SaveResult result;
    result.ok = w.ok;
    result.error = w.error;
    if (!w.ok) {
        s.ui.messagePopup(s.warn(Warn::CannotCreateFile),
                          w.error.empty() ? path : path + "\n" + w.error);
        return result;
    }
    s.fileName = path;
    s.link.completeUnsaved = false;
    s.ui.sendUserMessage(s.msg(Msg::DataSaved));
    return result;
}

LoadResult loadDataFile(Session& s, const std::string& path) {
    LoadResult result;
    record::ReadOptions options;
    options.dateFormat = s.dateFormat();
    options.intervalIfAbsent = s.logger.eSampleRate;
    options.progress = [&s](int n) { showCountMessage(s, &s.texts.wRetrieveFile, n); };
    record::DataFileContents file;
    if (!record::readDataFile(path, options, file, s.incoming)) {
        s.ui.messagePopup(s.warn(Warn::FileOpenError), path);
        return result;
    }
    result.opened = true;
    result.samples = s.incoming.loggedLength;
    result.badTimeStamps = file.badTimeStamps;
    result.skipped = file.skipped;
    applyDataFile(s, file, path);
    return result;
}

} // namespace yavlo
