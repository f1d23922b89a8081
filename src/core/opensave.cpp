#include "core/opensave.h"

#include <cstdio>

#include "core/clock.h"
#include "core/contexts.h"
#include "core/link/download.h"
#include "core/record/datafile.h"
#include "core/session.h"
#include "core/timezone/pczone.h"

namespace yavlo {

namespace {

record::DataFileHeader headerOf(const Session& s) {
    const record::Record& r = s.record;
    record::DataFileHeader h;
    h.deviceType = r.deviceType;
    h.savedDate = dateStr(s.now(), s.dateFormat());
    h.id = r.id;
    h.sampleRate = r.interval;
    h.totalRecords = r.readings;
    h.unit = r.unit;
    // An empty record has no clock to speak of.
    if (r.source.kind != record::RecordSource::Kind::None || r.sampleCount() > 0)
        h.timeBasis = r.timeBasis;
    return h;
}

// Makes a file just read the record on screen and tells the windows. A header line without its
// value leaves what the record had.
void applyDataFile(Session& s, const record::DataFileContents& file, const std::string& path) {
    record::Record& r = s.record;
    r.samples.swapRecord(s.incoming);
    r.deviceType = file.deviceType;
    r.model.clear(); // a data file names the type only
    r.id = file.id.value_or("");
    if (file.sampleRate) r.interval = *file.sampleRate;
    if (file.totalRecords) r.readings = *file.totalRecords;
    if (file.unit) r.unit = *file.unit;
    r.firstSampleTime = r.sampleCount() > 0 ? r.samples.times[0] : 0;
    // The zone and offset line 2 gives; a file without them is in the PC's zone, assumed.
    const timezone::FileBasis basis =
        timezone::basisOfFile(file.timeTokens, timezone::pcZone().zone, r.firstSampleTime);
    r.timeBasis = basis.basis;
    r.source = record::RecordSource{};
    r.source.kind = record::RecordSource::Kind::File;
    r.source.path = path;
    r.file = path;
    r.complete = false;
    r.alarmLimits.reset(); // a data file does not carry them
    s.ui.recordChanged(RecordChange::Replaced);

    // A record that crosses a daylight-saving change says so where the user looks first.
    const std::string crossing =
        record::crossingNote(r, s.dateFormat(), config::crossingWords(s.texts));
    s.ui.sendUserMessage(crossing.empty() ? s.msg(Msg::FileOpened)
                                          : s.msg(Msg::FileOpened) + " (" + crossing + ")");
    const std::string* fileWord = config::findCaption(s.texts.mainWindow, "TXTFileName");
    s.ui.showSchedule((fileWord ? *fileWord : std::string("File name")) + ": " +
                      record::shortFileName(r.file));
    // What the reader had to work around, in one status line.
    std::string notes;
    auto note = [&](int count, Warn w) {
        if (count <= 0) return;
        if (!notes.empty()) notes += ' ';
        notes += std::to_string(count) + " " + s.warn(w);
    };
    note(file.outOfSequence, Warn::RecordsOutOfSequence);
    note(file.badTimeStamps, Warn::UnreadableDates);
    auto add = [&](Warn w, const std::string& what) {
        if (!notes.empty()) notes += ' ';
        notes += s.warn(w) + " " + what;
    };
    if (file.isDateOrderDetected)
        add(Warn::DateOrderDetected, record::dateOrderToken(file.dateOrder));
    if (basis.unknownZoneName) add(Warn::UnknownFileZone, *basis.unknownZoneName);
    if (!notes.empty()) s.ui.sendWarnMessage(notes);
    // Records lost to the store's capacity are data the user would otherwise not miss.
    if (file.skipped > 0)
        s.ui.messagePopup(s.warn(Warn::ProgramTitle),
                          std::to_string(file.skipped) + " " + s.warn(Warn::RecordsSkipped));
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
    if (s.record.sampleCount() <= 0 &&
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
    return record::dataFileText(headerOf(s), s.record.samples, s.dateFormat());
}

SaveResult saveDataFile(Session& s, const std::string& path) {
    const record::WriteResult w =
        record::writeDataFile(path, headerOf(s), s.record.samples, s.dateFormat(), [&s](int n) {
            link::showCountMessage(s.ui, s.texts, s.record.samples.statusText, &s.texts.wSaveFile,
                                   n);
        });
    SaveResult result;
    result.ok = w.ok;
    result.error = w.error;
    if (!w.ok) {
        s.ui.messagePopup(s.warn(Warn::CannotCreateFile),
                          w.error.empty() ? path : path + "\n" + w.error);
        return result;
    }
    s.record.file = path;
    s.ui.recordChanged(RecordChange::Changed);
    s.ui.sendUserMessage(s.msg(Msg::DataSaved));
    return result;
}

LoadResult loadDataFile(Session& s, const std::string& path) {
    LoadResult result;
    record::ReadOptions options;
    options.dateFormat = s.dateFormat();
    options.intervalIfAbsent = s.record.interval;
    options.progress = [&s](int n) {
        link::showCountMessage(s.ui, s.texts, s.record.samples.statusText, &s.texts.wRetrieveFile,
                               n);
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
    result.isDateOrderDetected = file.isDateOrderDetected;
    result.dateOrder = file.dateOrder;
    applyDataFile(s, file, path);
    return result;
}

} // namespace yavlo
