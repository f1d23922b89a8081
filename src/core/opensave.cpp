#include "core/opensave.h"

#include <cstdio>

#include "core/clock.h"
#include "core/contexts.h"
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
    h.id = s.recordId;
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
    link::LinkContext link = linkContext(s);
    link::showIdentified(link);
    s.ui.showSchedule("");
    if (file.sampleRate) e.eSampleRate = *file.sampleRate;
    if (file.totalRecords) e.eLength = *file.totalRecords;
    if (file.unit) e.eUnit = *file.unit;
    s.ui.updatePanelMonitor();

    s.ui.updateTemperatureChart();
    s.ui.updateTable();
    s.ui.sendUserMessage(s.msg(Msg::FileOpened));
    s.ui.showSchedule("File name: " + record::FileNamePrintOut(s.fileName));
    // What the reader had to work around, in one status line.
    std::string notes;
    auto note = [&](int count, Warn w) {
        if (count <= 0) return;
        if (!notes.empty()) notes += ' ';
        notes += std::to_string(count) + " " + s.warn(w);
    };
    note(file.outOfSequence, Warn::RecordsOutOfSequence);
    note(file.badTimeStamps, Warn::UnreadableDates);
    if (!notes.empty()) s.ui.sendWarnMessage(notes);
    // Records lost to the store's capacity are data the user would otherwise not miss.
    if (file.skipped > 0)
        s.ui.messagePopup(s.warn(Warn::ProgramTitle),
                          std::to_string(file.skipped) + " " + s.warn(Warn::RecordsSkipped));
    // From now on the record comes from a file: the report names the file, and the link asks
    // the logger neither identity nor schedule.
    e.eId.clear();
    s.recordId = file.id.value_or("");
    s.link.identified = true;
    s.link.scheduleRead = true;
}

// Why a file was not opened, as the text after its path.
std::string refusalText(const Session& s, const record::DataFileContents& file) {
    switch (file.refusal) {
    case record::FileRefusal::MissingKeyword:
        return s.warn(Warn::NotADataFile) + " " + std::to_string(file.refusalLine) + " (" +
               record::headerKeyword(file.refusalLine) + ")";
    case record::FileRefusal::ControlBytes:
        return s.warn(Warn::ControlBytesInFile) + " " + std::to_string(file.refusalLine);
    case record::FileRefusal::CannotRead:
    case record::FileRefusal::None:
        break;
    }
    return file.error;
}

} // namespace

bool confirmSavePath(Session& s, const std::string& path) {
    if (s.store.loggedLength <= 0 &&
        !s.ui.confirmPopup(s.warn(Warn::ProgramTitle), s.warn(Warn::SaveEmptyRecord)))
        return false;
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
        record::writeDataFile(path, headerOf(s), s.store, s.dateFormat(), [&s](int n) {
            link::showCountMessage(s.ui, s.texts, s.store.statusText, &s.texts.wSaveFile, n);
        });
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
    options.progress = [&s](int n) {
        link::showCountMessage(s.ui, s.texts, s.store.statusText, &s.texts.wRetrieveFile, n);
    };
    record::DataFileContents file;
    if (!record::readDataFile(path, options, file, s.incoming)) {
        result.error = refusalText(s, file);
        s.ui.messagePopup(s.warn(Warn::FileOpenError), path + "\n" + result.error);
        return result;
    }
    result.opened = true;
    result.samples = s.incoming.loggedLength;
    result.badTimeStamps = file.badTimeStamps;
    result.skipped = file.skipped;
    result.outOfSequence = file.outOfSequence;
    applyDataFile(s, file, path);
    return result;
}

} // namespace yavlo
