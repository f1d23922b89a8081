/*
 * Reads a data file held in memory into the facts the archive keeps about a record. The bytes are
 * turned into a C stream and handed to the core reader, and a refusal from it is turned into
 * words. When some sample dates fail to read, the other date orders are tried and the one with the
 * fewest bad stamps is kept. Then the hash, identifier, model codes, interval, unit, sample range
 * and, when limits are given, the alarm summary are filled in.
 */
#include "archive/recordfacts.h"

#include <QStringList>
#include <array>
#include <cstdio>
#include <memory>

#include "archive/digest.h"
#include "core/clock.h"
#include "core/device/models.h"
#include "core/record/datafile.h"

namespace yavlo::archive {

namespace {

// Lets unique_ptr close the stream with fclose, so every return path of parseIn releases it.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The bytes as a stream the reader takes.
FilePtr streamOf(const QByteArray& bytes) {
#ifdef _WIN32
    // On Windows the stream is a temporary file holding a copy of the bytes, rewound so that the
    // reader starts at the first byte.
    FilePtr f(std::tmpfile());
    if (f && std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f.get()) ==
                 static_cast<std::size_t>(bytes.size()))
        std::rewind(f.get());
    return f;
#else
    // Elsewhere fmemopen reads the QByteArray's own buffer, so the bytes must outlive the stream;
    // parseIn keeps both alive for the whole read. The const_cast only satisfies fmemopen's
    // signature, since the mode is read-only.
    return FilePtr(::fmemopen(const_cast<char*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size()), "rb"));
#endif
}

// A refusal with a line number names that line; CannotRead and None fall through to the reader's
// own error text, decoded as local 8-bit.
QString refusalText(const record::DataFileContents& c) {
    switch (c.refusal) {
    case record::FileRefusal::MissingKeyword:
        return QStringLiteral("not a data file: line %1 does not begin with \"%2\"")
            .arg(c.refusalLine)
            .arg(QString::fromLatin1(record::headerKeyword(c.refusalLine)));
    case record::FileRefusal::ControlBytes:
        return QStringLiteral("not a data file: line %1 holds control characters")
            .arg(c.refusalLine);
    case record::FileRefusal::CannotRead:
    case record::FileRefusal::None:
        break;
    }
    return QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(c.error.c_str()));
}

// Reports a stream that could not be made as CannotRead with "no memory", so refusalText still has
// a reason to show.
bool parseIn(const QByteArray& bytes, int dateOrder, record::DataFileContents& contents,
             record::SampleStore& samples) {
    const FilePtr f = streamOf(bytes);
    if (!f) {
        contents.refusal = record::FileRefusal::CannotRead;
        contents.error = "no memory";
        return false;
    }
    record::ReadOptions options;
    options.dateFormat = dateOrder;
    return record::parseDataFile(f.get(), options, contents, samples);
}

} // namespace

QString wallClockText(uint32_t clock) {
    return QString::fromStdString(dateText(clock, kYearMonthDay) + " " + timeText(clock));
}

// Collects every code listed for the type, in table order; a type with no listed codes gives an
// empty string.
QString modelCodesOf(int deviceType) {
    QStringList codes;
    for (const device::ModelCode& m : device::kModelCodes)
        if (m.deviceType == deviceType)
            codes << QString::fromLatin1(m.code.data(), static_cast<qsizetype>(m.code.size()));
    return codes.join('/');
}

bool readRecordFacts(const QByteArray& bytes, int dateOrder,
                     const std::optional<analysis::AlarmSettings>& alarms, RecordFacts& out,
                     record::SampleStore& samples, QString& error) {
    if (bytes.isEmpty()) {
        error = QStringLiteral("not a data file: it is empty");
        return false;
    }
    record::DataFileContents contents;
    if (!parseIn(bytes, dateOrder, contents, samples)) {
        error = refusalText(contents);
        return false;
    }
    out.dateOrder = dateOrder;
    // Dates that do not read in the user's order may come from a PC set to another one; the
    // order that reads the most of them wins, the user's on a tie.
    if (contents.badTimeStamps > 0 && samples.loggedLength > 0) {
        // Example: the user reads day-month-year and 40 dates fail. If year-month-day also leaves
        // 40 bad, it is skipped, and if month-day-year leaves 0, that order wins.
        for (const int other : {kYearMonthDay, kDayMonthYear, kMonthDayYear}) {
            if (other == dateOrder) continue;
            record::DataFileContents tried;
            record::SampleStore trial;
            // A trial that fails or does not read strictly fewer bad dates is dropped. On a tie,
            // the user's order stays, or the earlier order in this list if one has already
            // replaced it.
            if (!parseIn(bytes, other, tried, trial) ||
                tried.badTimeStamps >= contents.badTimeStamps)
                continue;
            contents = tried;
            samples.swapRecord(trial);
            out.dateOrder = other;
            // No order can beat zero bad dates, so the remaining orders are not tried.
            if (contents.badTimeStamps == 0) break;
        }
    }
    // The hash covers the bytes exactly as given, whichever date order read them.
    out.sha256 = sha256Hex(bytes);
    out.logger = QString::fromStdString(contents.id.value_or(std::string()));
    out.deviceType = contents.deviceType;
    out.model = modelCodesOf(contents.deviceType);
    out.intervalSeconds = contents.sampleRate;
    out.unit = contents.unit ? QString(QChar::fromLatin1(*contents.unit)) : QString();
    out.totalRecords = contents.totalRecords;
    out.samples = samples.loggedLength;
    out.badTimeStamps = contents.badTimeStamps;
    // firstClock and lastClock stay empty for a file with no samples.
    if (samples.loggedLength > 0) {
        out.firstClock = samples.times[0];
        out.lastClock = samples.times[samples.loggedLength - 1];
    }
    if (alarms) {
        AlarmFacts a;
        a.settings = *alarms;
        // The alarm count gets the file's sample rate, or 0 when the file states none.
        a.summary = analysis::countAlarms(samples, *alarms, contents.sampleRate.value_or(0));
        out.alarm = a;
    }
    return true;
}

} // namespace yavlo::archive
