#pragma once
// The messages of the language file by name. Each value is the number of its key: Msg::DataSaved
// is the text of "MSG5", Warn::NotAcknowledged that of "WARN16". Code names a text, never its
// number. Keys a language file may lack have their English text here, the only English texts of
// the program outside the language files.

#include <cstddef>
#include <string_view>

namespace yavlo::config {

enum class Msg : int {
    LoggerFound = 1,
    ScheduleRead = 2,
    DownloadComplete = 3,
    FileOpened = 4,
    DataSaved = 5,
    ChartHint = 6,
    StartFieldHint = 7,
    SpanHint = 8,
    SettingsAccepted = 9,
    ClockSet = 10,
    SendingIdentifier = 11,
    PrintReport = 12,
    ReportPrinted = 13,
    ReportRangePrompt = 14,
    PortOpened = 15,
    CalibrationVerified = 16,
};

enum class Warn : int {
    PortUnavailable = 1,
    NoLoggerAnswers = 2,
    DownloadNotSaved = 3,
    Downloading = 4,
    DownloadStopped = 5,
    CannotCreateFile = 6,
    PrintingError = 7,
    DownloadIncomplete = 8,
    ProgramTitle = 9,
    ClearUnsavedData = 10,
    LoggerSettingsTitle = 11,
    BadDate = 12,
    BadTime = 13,
    LowAboveHigh = 14,
    CannotOpenFile = 15,
    NotAcknowledged = 16,
    CalibrationMismatch = 17,
    BadInterval = 18,
    BadHumidityCalibration = 19,
    WindowNotPrinted = 20,
    TheFile = 21,
    AlreadyExists = 22,
    PleaseWait = 23,
    PortSearchTitle = 28,
    PortSearchPrompt = 29,
    ExitTitle = 30,
    ForgetPortSettings = 31,
    // Keys a language file may lack (English below).
    UnsafeIdentifier = 32,
    FileOpenError = 33,
    LineLost = 34,
    NoCalibrationAnswer = 35,
    SaveBeforeQuit = 36,
    ClearData = 37,
    NoHelp = 38,
    NotADataFile = 39,       // follows the path: a header line lacks its keyword
    ControlBytesInFile = 40, // follows the path: control bytes in the header
    RecordsSkipped = 41,     // follows a count
    RecordsOutOfSequence = 42,
    UnreadableDates = 43,
    SampleLinesCutOff = 44,
    SampleLinesShort = 45,
    SaveEmptyRecord = 46,
    NoPrinter = 47,
    PrintJobFailed = 48,
    NotASettingsFile = 49, // follows a settings file's path and WARN6
    // Time and date orders of data files (numbered apart from the keys above).
    DateOrderDetected = 70, // followed by the order, "D-M-Y"
    UnknownFileZone = 71,   // followed by the zone name the file gives
    CsvTimesTitle = 72,     // the CSV export's question how its times are given
    LoggerClockAsRecorded = 73,
};

inline constexpr int kLastMsg = 16;
inline constexpr int kLastWarn = 73;

// The English text of an optional key; empty for the keys every language file has.
constexpr std::string_view fallbackText(Warn w) {
    switch (w) {
    case Warn::UnsafeIdentifier:
        return "The identifier can have at most 11 characters, without blanks or control "
               "characters.";
    case Warn::FileOpenError:
        return "File Open Error! ";
    case Warn::LineLost:
        return "The connection to the logger was lost:";
    case Warn::NoCalibrationAnswer:
        return "The logger did not answer the calibration request.";
    case Warn::SaveBeforeQuit:
        return "The downloaded data have not been saved. Save them before quitting?";
    case Warn::ClearData:
        return "Clear the data from the window?";
    case Warn::NoHelp:
        return "No help was found beside the program.";
    case Warn::NotADataFile:
        return "Not a data file. Header line lacking its keyword:";
    case Warn::ControlBytesInFile:
        return "Not a data file. Header line holding control characters:";
    case Warn::RecordsSkipped:
        return "records did not fit into the memory for this model and were skipped.";
    case Warn::RecordsOutOfSequence:
        return "record numbers were missing or out of order; the records are kept in the order "
               "read.";
    case Warn::UnreadableDates:
        return "records had unreadable dates; their times were derived from the interval.";
    case Warn::SampleLinesCutOff:
        return "sample lines were cut off and not stored.";
    case Warn::SampleLinesShort:
        return "sample lines had too few values and were not stored.";
    case Warn::SaveEmptyRecord:
        return "The record holds no samples. Save a file with the header only?";
    case Warn::NoPrinter:
        return "No printer is installed.";
    case Warn::PrintJobFailed:
        return "The printer did not accept the print job.";
    case Warn::NotASettingsFile:
        return "not a settings file of this program; it was left as it is.";
    case Warn::DateOrderDetected:
        return "The dates do not read in the date order set here; read in the only order that "
               "reads them all:";
    case Warn::UnknownFileZone:
        return "The file's time zone is not known here; the PC's zone stands in for:";
    case Warn::CsvTimesTitle:
        return "Times in the CSV file";
    case Warn::LoggerClockAsRecorded:
        return "Logger clock as recorded";
    default:
        return {};
    }
}

// The English text of an optional caption key of a window section; empty for the others.
constexpr std::string_view fallbackCaption(std::string_view key) {
    // Logger settings: the line that says how long the logger will record.
    if (key == "RecordingSpan") return "%1 samples every %2: %3, until %4";
    if (key == "SpanDay") return "day";
    if (key == "SpanDays") return "days";
    if (key == "SpanHours") return "h";
    if (key == "SpanMinutes") return "min";
    if (key == "SpanSeconds") return "s";
    return {};
}

} // namespace yavlo::config

namespace yavlo {
// Every part of the program names its texts: the names are shared vocabulary.
using config::Msg;
using config::Warn;
} // namespace yavlo
