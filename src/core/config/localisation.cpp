/*
 * Reads the local settings file and the chosen language file into LocalSettings and Texts.
 * loadTextFile reads every file as bytes, turns UTF-16 into UTF-8 and detects the encoding (UTF-8
 * mark, a first-line encoding comment, else valid UTF-8 or ISO-8859-1); saveString then uses that
 * encoding to cut values to fixed capacities without splitting a character. The window readers
 * share one path: openLanguageFile checks the name and loads the file, readSection checks that a
 * section has keys, and readKeys walks a KeySpec table, filling Texts members and collecting
 * captions. Failures are appended to the caller's ReadProblems with each reader's error texts. The
 * readers take the language file name from LocalSettings, which localized fills from [General]
 * "Language File"; while it is empty they report the file error.
 */
#include "core/config/localisation.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "core/config/ini.h"

namespace yavlo::config {

namespace {

// Each capacity counts one terminating byte, so saveString keeps at most capacity - 1 bytes of a
// value, the matching Max.
constexpr std::size_t kMsgCapacity = kMessageMax + 1;
constexpr std::size_t kWordCapacity = kWordMax + 1;
constexpr std::size_t kCmdCapacity = kCmdWordMax + 1;

// Lowers ASCII letters only, so bytes of other encodings pass unchanged and matching never depends
// on the locale.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// --- Encodings -------------------------------------------------------------------------------

enum class Scheme { Utf8, SingleByte, DoubleByte, Gb18030 };

// canonicalEncoding gives empty for an unknown name, so an unknown name counts as UTF-8, like an
// empty one; every recognised name not listed here is single-byte.
Scheme schemeOf(const std::string& encoding) {
    const std::string e = canonicalEncoding(encoding);
    if (e == "UTF-8" || e.empty()) return Scheme::Utf8;
    if (e == "Big5" || e == "GB2312" || e == "GBK") return Scheme::DoubleByte;
    if (e == "GB18030") return Scheme::Gb18030;
    return Scheme::SingleByte;
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length in bytes of the character starting at `i`. Malformed sequences count byte by byte so
// that a cut never runs past the end.
std::size_t charLength(std::string_view s, std::size_t i, Scheme scheme) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t left = s.size() - i;
    switch (scheme) {
    case Scheme::Utf8: {
        std::size_t n = 1;
        // Lead bytes C0, C1 and F5..FF, and bare continuation bytes, keep n = 1 and so count as
        // one byte each.
        if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 4;
        // A sequence cut by the end of the text, or broken by a non-continuation byte, counts as
        // one byte: E2 82 followed by 'A' gives 1, so a cut may fall right after E2.
        if (n > left) return 1;
        for (std::size_t k = 1; k < n; ++k)
            if (!isContinuation(static_cast<unsigned char>(s[i + k]))) return 1;
        return n;
    }
    case Scheme::DoubleByte:
        // Big5, GB2312 and GBK: a lead byte 81..FE takes the next byte with it, whatever that byte
        // is; a lead byte that is the last byte stands alone.
        return (c >= 0x81 && c <= 0xFE && left >= 2) ? 2 : 1;
    case Scheme::Gb18030:
        // GB18030: a second byte 30..39 marks a four-byte form, which counts as one byte when
        // fewer than four bytes are left.
        if (c < 0x81 || c > 0xFE || left < 2) return 1;
        if (const auto c2 = static_cast<unsigned char>(s[i + 1]); c2 >= 0x30 && c2 <= 0x39)
            return left >= 4 ? 4 : 1;
        return 2;
    case Scheme::SingleByte:
        break;
    }
    return 1;
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = charLength(s, i, Scheme::Utf8);
        // At this point n == 1 means a bad lead byte (80..C1, F5..FF) or a broken sequence.
        if (n == 1) return false;
        // Overlong three- and four-byte forms and surrogates.
        const auto c1 = static_cast<unsigned char>(s[i + 1]);
        // charLength accepts any lead E0..F4 that is followed by continuation bytes, so the second
        // byte is checked here. E0 9F 80 is overlong, ED A0 80 is a surrogate, and F4 90 80 80
        // lies above 10FFFF: all three fail.
        if (c == 0xE0 && c1 < 0xA0) return false;
        if (c == 0xED && c1 >= 0xA0) return false;
        if (c == 0xF0 && c1 < 0x90) return false;
        if (c == 0xF4 && c1 >= 0x90) return false;
        i += n;
    }
    return true;
}

// Writes one code point as one to four bytes. Its only caller passes at most 0x10FFFF (the largest
// surrogate pair) and never a lone surrogate, which it replaces with U+FFFD.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Editors on Windows save "Unicode" text as UTF-16 with a byte-order mark; the ini reader works
// on bytes, so such a file is turned into UTF-8 first. Returns false when there is no UTF-16 mark.
bool utf16ToUtf8(const std::string& in, std::string& out) {
    if (in.size() < 2) return false;
    const auto b0 = static_cast<unsigned char>(in[0]), b1 = static_cast<unsigned char>(in[1]);
    bool little;
    if (b0 == 0xFF && b1 == 0xFE)
        little = true;
    else if (b0 == 0xFE && b1 == 0xFF)
        little = false;
    else
        return false;
    out.clear();
    out.reserve(in.size());
    // The 16-bit unit at byte offset i, in the byte order the mark chose.
    auto unit = [&](std::size_t i) -> uint32_t {
        const auto lo = static_cast<unsigned char>(in[little ? i : i + 1]);
        const auto hi = static_cast<unsigned char>(in[little ? i + 1 : i]);
        return static_cast<uint32_t>(hi) << 8 | lo;
    };
    // Starts after the two-byte mark; an odd last byte is never read, since i + 1 must lie inside.
    for (std::size_t i = 2; i + 1 < in.size(); i += 2) {
        uint32_t cp = unit(i);
        // A high surrogate with a unit after it joins a following low surrogate. Worked: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i += 2 skips the second unit.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < in.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                // A high surrogate not followed by a low one becomes U+FFFD; the unit after it is
                // read on its own in the next round.
                cp = 0xFFFD;
            }
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A lone low surrogate, or a high one in the last unit, also becomes U+FFFD.
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return true;
}

// The NAME of a first-line "; encoding=NAME" comment, or empty.
std::string declaredEncoding(std::string_view s) {
    // The UTF-8 mark is skipped so that the declaration can still be found on the first line.
    if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    const std::size_t eol = s.find_first_of("\r\n");
    std::string_view line = s.substr(0, eol == std::string_view::npos ? s.size() : eol);
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    // Only a comment line counts: ';' or '#' after optional blanks.
    if (i >= line.size() || (line[i] != ';' && line[i] != '#')) return {};
    ++i;
    while (i < line.size() && isBlank(line[i])) ++i;
    constexpr std::string_view word = "encoding";
    // "encoding" matches without regard to ASCII case, and blanks are allowed around '=' or ':',
    // so "# Encoding : GBK" gives "GBK".
    if (line.size() - i < word.size() || !equalsNoCase(line.substr(i, word.size()), word))
        return {};
    i += word.size();
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i >= line.size() || (line[i] != '=' && line[i] != ':')) return {};
    ++i;
    while (i < line.size() && isBlank(line[i])) ++i;
    // The name ends at the next blank; anything after it is ignored.
    std::size_t end = i;
    while (end < line.size() && !isBlank(line[end])) ++end;
    return std::string(line.substr(i, end - i));
}

// Reads a file for the readers: UTF-16 becomes UTF-8; `encoding` gets the bytes' encoding.
IniFile::Status loadTextFile(IniFile& ini, const std::string& path, std::string& encoding) {
    std::string bytes;
    if (!IniFile::readBytes(path, bytes)) return IniFile::Status::CannotRead;
    std::string converted;
    // The conversion drops the UTF-16 mark and yields valid UTF-8, so detection then gives UTF-8
    // unless the first line declares a recognised other encoding.
    if (utf16ToUtf8(bytes, converted)) bytes.swap(converted);
    encoding = languageFileEncoding(bytes);
    return ini.loadData(bytes);
}

// --- Reading values --------------------------------------------------------------------------

// A value copied into a buffer of `capacity` bytes; a missing key leaves the target unchanged.
void readInto(const IniFile& ini, const std::string& section, const char* key, std::string& target,
              std::size_t capacity, const std::string& encoding) {
    // The stored value is cut to capacity - 1 bytes on a character boundary of `encoding`.
    if (auto v = ini.get(section, key)) target = saveString(*v, capacity, encoding);
}

// from_chars accepts neither leading blanks nor a '+', so both are skipped first. Text after the
// number is ignored ("1.5abc" gives 1.5); "inf", "nan" and out-of-range values fail. On failure
// `out` is unchanged.
bool parseDouble(const std::string& text, double& out) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first < last && isBlank(*first)) ++first;
    if (first < last && *first == '+') ++first;
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec != std::errc() || ptr == first || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// --- The window readers ----------------------------------------------------------------------

// Where a key's value goes besides the window's caption list.
using WordTarget = std::string* (*)(Texts&);

// One language-file key: `word`, when set, names the Texts member that gets the value cut to
// `capacity`; `caption` also appends the key and its full value to the window's caption list.
struct KeySpec {
    const char* key;
    WordTarget word = nullptr;
    std::size_t capacity = kWordCapacity;
    bool caption = true; // also put on a window element
};

// A captureless lambda converts to the WordTarget function pointer; the macro is undefined again
// after the tables.
#define YAVLO_WORD(member) [](Texts& t) -> std::string* { return &t.member; }

// Each reader's three texts: file unreadable or its name rejected, no sections, and section
// missing or without keys. Several readers share the same numbers.
constexpr ReaderErrors kMainErrors{"ERROR 610: Error reading ini file !",
                                   "ERROR 612: Error reading ini sections !",
                                   "ERROR 611: Error reading [General] items !"};
constexpr ReaderErrors kCommSetErrors{"ERROR 616: Error reading ini file !",
                                      "ERROR 618: Error reading ini sections !",
                                      "ERROR 617: Error reading [General] items !"};
constexpr ReaderErrors kLoggerSetErrors{"ERROR 628: Error reading ini file !",
                                        "ERROR 630: Error reading ini sections !",
                                        "ERROR 629: Error reading [General] items !"};
constexpr ReaderErrors kTempCaliErrors{"ERROR 619: Error reading ini file !",
                                       "ERROR 621: Error reading ini sections !",
                                       "ERROR 620: Error reading [TempCaliWindow] items !"};
constexpr ReaderErrors kRhCaliErrors{"ERROR 619: Error reading ini file !",
                                     "ERROR 621: Error reading ini sections !",
                                     "ERROR 620: Error reading [RhCaliWindow] items !"};
constexpr ReaderErrors kTableErrors{"ERROR 619: Error reading ini file !",
                                    "ERROR 621: Error reading ini sections !",
                                    "ERROR 620: Error reading [TableWindows] items !"};
constexpr ReaderErrors kStatisticErrors{"ERROR 622: Error reading ini file !",
                                        "ERROR 624: Error reading ini sections !",
                                        "ERROR 623: Error reading [General] items !"};
constexpr ReaderErrors kGroupErrors{"ERROR 625: Error reading ini file !",
                                    "ERROR 627: Error reading ini sections !",
                                    "ERROR 626: Error reading [General] items !"};

// Captions come out in this table's order, not the file's; readKeys skips any key the file lacks.
// Entries with caption false only fill Texts members.
const KeySpec kMainWindowKeys[] = {
    {"MainTitle"},
    {"Menu1", YAVLO_WORD(wRetrieveFile)},
    {"Menu2", YAVLO_WORD(wSaveFile)},
    {"Menu3"},
    {"Menu4"},
    {"Menu5"},
    {"Menu6"},
    {"Menu7"},
    {"Menu8"},
    {"Menu9"},
    {"CMDGetID"},
    {"TXTDate", YAVLO_WORD(wDate)},
    {"TXTTime", YAVLO_WORD(wTime)},
    {"GraphSectionName"},
    {"TXTOnGraph1", YAVLO_WORD(wTemperature), kWordCapacity, false},
    {"TXTOnGraph4", YAVLO_WORD(wTemperature2), kWordCapacity, false},
    {"TXTYAxisL11", YAVLO_WORD(wTemp1C), kWordCapacity, false},
    {"TXTYAxisL12", YAVLO_WORD(wTemp1F), kWordCapacity, false},
    {"TXTYAxisL21", YAVLO_WORD(wTemp2C), kWordCapacity, false},
    {"TXTYAxisL22", YAVLO_WORD(wTemp2F), kWordCapacity, false},
    {"TXTOnGraph1_K1220", YAVLO_WORD(wTemperature_K1220), kWordCapacity, false},
    {"TXTOnGraph4_K1220", YAVLO_WORD(wTemperature2_K1220), kWordCapacity, false},
    {"TXTYAxisL11_K1220", YAVLO_WORD(wTemp1C_K1220), kWordCapacity, false},
    {"TXTYAxisL12_K1220", YAVLO_WORD(wTemp1F_K1220), kWordCapacity, false},
    {"TXTYAxisL21_K1220", YAVLO_WORD(wTemp2C_K1220), kWordCapacity, false},
    {"TXTYAxisL22_K1220", YAVLO_WORD(wTemp2F_K1220), kWordCapacity, false},
    {"TXTOnGraph2", YAVLO_WORD(wHumidity), kWordCapacity, false},
    {"TXTYAxisL1", YAVLO_WORD(wTempC), kWordCapacity, false},
    {"TXTYAxisL2", YAVLO_WORD(wTempF), kWordCapacity, false},
    {"TXTYAxisR", YAVLO_WORD(wRh)},
    {"SWXAxisL"},
    {"SWXAxisR"},
    {"CursorSectionName"},
    {"Cursor1", YAVLO_WORD(wCursor1)},
    {"Cursor2", YAVLO_WORD(wCursor2)},
    {"DownloadSectionName"},
    {"CMDStart"},
    {"CMDEnd"},
    {"DisplayControlSectionName"},
    {"SWOffset"},
    {"SWRange"},
    {"ScaleMenu1"},
    {"ScaleMenu2"},
    {"ScaleMenu3"},
    // Optional: the window keeps its English texts without them.
    {"Locale"},
    {"SWRangeAll"},
    {"TipTitle"},
    {"TipMenu1"},
    {"TipMenu2"},
    {"TipMenu3"},
    {"TipMenu4"},
    {"TipMenu5"},
    {"TipMenu6"},
    {"TipMenu7"},
    {"TipMenu8"},
    {"TipMenu9"},
    {"TipGetID"},
    {"TipStart"},
    {"TipEnd"},
    {"TipExit"},
    {"TipLocked"},
    {"TipDownloading"},
    {"TipNoDownload"},
    {"TipLater"},
    {"MenuExportData"},
    {"MenuExportReport"},
    {"ReportTitle"},
    {"ReportCreated"},
    {"ReportSource"},
    {"ReportModel"},
    {"ReportSamples"},
    {"ReportFirst"},
    {"ReportLast"},
    {"ReportYes"},
    {"ReportNo"},
    // The certificate and printing.
    {"MenuReportListing"},
    {"MenuReportPdfA"},
    {"CertTitle"},
    {"CertLoggerId"},
    {"CertTimeZone"},
    {"CertAssumed"},
    {"CertDownloaded"},
    {"CertClockChange"},
    {"CertCrossing"},
    {"CertLimits"},
    {"CertCondition"},
    {"CertHigh"},
    {"CertLow"},
    {"CertNoLimit"},
    {"CertConditionBoth"},
    {"CertConditionEither"},
    {"CertConditionHigh"},
    {"CertConditionLow"},
    {"CertConditionErrors"},
    {"CertConditionNone"},
    {"CertNotChecked"},
    {"CertNeverMet"},
    {"CertPassBand"},
    {"CertPassHigh"},
    {"CertPassLow"},
    {"CertPassErrors"},
    {"CertFail"},
    {"CertFailOne"},
    {"CertFailAbove"},
    {"CertFailBelow"},
    {"CertFailErrors"},
    {"CertFirstAt"},
    {"CertMkt"},
    {"CertSignatures"},
    {"CertNotInFile"},
    {"CertNoSignature"},
    {"CertSignature"},
    {"CertSignatureValid"},
    {"CertSignatureChanged"},
    {"CertSignatureUnknown"},
    {"CertSignatureOther"},
    {"CertSignatureDamaged"},
    {"CertName"},
    {"CertDate"},
    {"CertSignHere"},
    {"CertPageOf"},
    {"PrintNoPrinter"},
    {"PrintPreviewOf"},
    {"PrintSent"},
    {"PrintSavedPdf"},
    {"MenuRecentFiles"},
    {"MenuExportChart"},
    {"TXTFileName"},
    {"MenuTimeShown"},
    {"MenuTimeLogger"},
    {"MenuTimeLocal"},
    {"MenuTimeUtc"},
    {"TXTTimeLogger"},
    {"TXTTimeLocal"},
    {"TXTTimeUtc"},
    {"CrossingSentence"},
    {"CrossingToSummerTime"},
    {"CrossingToStandardTime"},
    {"CrossingAnd"},
};

// Button words go only to Texts, with the shorter command capacity.
const KeySpec kCommandsKeys[] = {
    {"CMDExit", YAVLO_WORD(cmdExit), kCmdCapacity, false},
    {"CMDOk", YAVLO_WORD(cmdOk), kCmdCapacity, false},
    {"CMDCancel", YAVLO_WORD(cmdCancel), kCmdCapacity, false},
    {"CMDGo", YAVLO_WORD(cmdGo), kCmdCapacity, false},
    {"CMDSet", YAVLO_WORD(cmdSet), kCmdCapacity, false},
    {"CMDRecall", YAVLO_WORD(cmdRecall), kCmdCapacity, false},
};

const KeySpec kOthersKeys[] = {
    {"File", YAVLO_WORD(wFile), kWordCapacity, false},
    {"Notes", YAVLO_WORD(wNotes), kWordCapacity, false},
    {"Records", YAVLO_WORD(wRecords), kWordCapacity, false},
    {"Points", YAVLO_WORD(wPoints), kWordCapacity, false},
    {"Index", YAVLO_WORD(wIndex), kWordCapacity, false},
    {"Version", YAVLO_WORD(wVersion), kWordCapacity, false},
    {"DegreeC", YAVLO_WORD(wDegree[0]), kWordCapacity, false},
    {"DegreeF", YAVLO_WORD(wDegree[1]), kWordCapacity, false},
    {"RHUnit", YAVLO_WORD(wRhUnit), kWordCapacity, false},
    {"Statistic", YAVLO_WORD(wStatistic), kWordCapacity, false},
    {"Unit", YAVLO_WORD(wUnit), kWordCapacity, false},
    {"Rate", YAVLO_WORD(wRate), kWordCapacity, false},
};

const KeySpec kCommSetKeys[] = {
    {"CommSetTitle"},
    {"CommSectionName"},
    {"PortNo"},
    {"BaudRate"},
    {"DataBits"},
    {"Parity"},
    {"StopBits"},
    {"CommAuto"},
    // Optional.
    {"TipCommAuto"},
    {"CommFound"},
    {"CommNoneFound"},
};

// Key names must match the language file's as written, including spellings such as SetionName; the
// lookup ignores only ASCII case.
const KeySpec kLoggerSetKeys[] = {
    {"LoggerSetTitle"},
    {"LoggerSetSectionName"},
    {"SamplePoints"},
    {"SampleRate"},
    {"StartMode"},
    {"StartDate"},
    {"StartTime"},
    {"Unit"},
    {"StartMode0", YAVLO_WORD(wStartMode0), kWordCapacity, false},
    {"StartMode1", YAVLO_WORD(wStartMode1), kWordCapacity, false},
    {"StartMode2", YAVLO_WORD(wStartMode2), kWordCapacity, false},
    {"StartMode3", YAVLO_WORD(wStartMode3), kWordCapacity, false},
    {"StartMode4", YAVLO_WORD(wStartMode4), kWordCapacity, false},
    {"StartMode20", YAVLO_WORD(wStartMode20), kWordCapacity, false},
    {"Unit4", YAVLO_WORD(wUnit4), kWordCapacity, false},
    {"Unit3", YAVLO_WORD(wUnit3), kWordCapacity, false},
    {"Unit2", YAVLO_WORD(wUnit2), kWordCapacity, false},
    {"Unit1", YAVLO_WORD(wUnit1), kWordCapacity, false},
    {"AlarmSetSetionName"},
    {"AlarmChannel"},
    {"HighAlarm"},
    {"LowAlarm"},
    {"ClockSetSectionName"},
    {"LoggerDate"},
    {"LoggerTime"},
    {"SleepSetSectionName"},
    {"SleepMode1"},
    {"SleepMode2"},
    {"IDSetSectionName"},
    {"Identifier"},
    {"CaliSetSetionName"},
    {"CaliTitle"},
    {"SettingTitle"},
    // Optional (fallbackCaption): the recording span line.
    {"RecordingSpan"},
    {"SpanDay"},
    {"SpanDays"},
    {"SpanHours"},
    {"SpanMinutes"},
    {"SpanSeconds"},
};

const KeySpec kTempCaliKeys[] = {
    {"TempCaliTitle"},      {"TempCaliSectionName"}, {"TempCaliStep1Lable"},
    {"TempCaliStep2Lable"}, {"TempCaliStep3Lable"},  {"TempCaliNote"},
};

const KeySpec kRhCaliKeys[] = {{"RhCaliTitle"}, {"RhCaliSectionName"}};

const KeySpec kTableKeys[] = {
    {"TableTitle"},
    {"TableSectionName"},
    {"Col3"},
    {"Col2"},
    {"Col1"},
    {"DataManipulationName"},
    {"TableChannel"},
    {"TableConditionName"},
    {"TableCondition1"},
    {"TableCondition2"},
    {"TableColor"},
    {"High"},
    {"Low"},
    {"Err"},
    {"AlarmCounterUsageName"},
    {"Counter"},
    {"Usage"},
    {"FirstAlarm"},
    {"LongestRun"},
    {"TimeInAlarm"},
    {"CopyRows"},
    {"TableFirstPage"},
    {"TablePreviousPage"},
    {"TableNextPage"},
    {"TableLastPage"},
    {"TablePageRows"},
    {"TableGoTo"},
    {"TableGo"},
    {"TableAlarmRowsOnly"},
};

// The histogram names go both to Texts and to the caption list, since caption defaults to true.
const KeySpec kStatisticKeys[] = {
    {"StatisticTitle"},
    {"StatisticChannel"},
    {"THistogramName", YAVLO_WORD(wHistogramT)},
    {"T2HistogramName", YAVLO_WORD(wHistogramT2)},
    {"RHistogramName", YAVLO_WORD(wHistogramR)},
    {"Range1"},
    {"Range2"},
    {"Intervals"},
    {"Maximum"},
    {"Minimum"},
    {"Mean"},
    {"StdDev"},
    {"Num"},
    {"Records"},
    {"MKT"},
    {"ExportHistogram"},
};

const KeySpec kGroupFilesKeys[] = {
    {"GroupFilesTitle"}, {"EmptySlot"},     {"ExportChart"}, {"SlotColour"},
    {"AlignFiles"},      {"AlignBySample"}, {"AlignByTime"}, {"TimeAxisUtc"},
};

// The group window reads these [MainWindow] keys as a second section into the same caption list.
const KeySpec kGroupMainWindowKeys[] = {
    {"GraphSectionName"},          {"TXTYAxisL"}, {"TXTYAxisR"}, {"SWXAxisL"},
    {"DisplayControlSectionName"}, {"SWOffset"},  {"SWRange"},
};

#undef YAVLO_WORD

// t.encoding must already hold the file's encoding (openLanguageFile sets it) for cuts to respect
// characters. Stored words are cut, but captions keep the full value.
template <std::size_t N>
void readKeys(const IniFile& ini, const char* section, const KeySpec (&keys)[N], Texts& t,
              Captions& out) {
    for (const KeySpec& k : keys) {
        auto v = ini.get(section, k.key);
        if (!v) continue;
        if (k.word) *k.word(t) = saveString(*v, k.capacity, t.encoding);
        if (k.caption) out.emplace_back(k.key, *v);
    }
}

// MSGn and WARNn land at index n of t.msg and t.warn, from 1 to kLastMsg or kLastWarn; index 0 is
// not written here.
void readMessages(const IniFile& ini, Texts& t) {
    const std::string section = "Message";
    for (int n = 1; n <= kLastMsg; ++n)
        readInto(ini, section, ("MSG" + std::to_string(n)).c_str(), t.msg[n], kMsgCapacity,
                 t.encoding);
    for (int n = 1; n <= kLastWarn; ++n) {
        if (n >= 24 && n <= 27) continue; // there are no such keys
        readInto(ini, section, ("WARN" + std::to_string(n)).c_str(), t.warn[n], kMsgCapacity,
                 t.encoding);
    }
}

// Opens the language file for a reader; reports the file and sections errors.
bool openLanguageFile(IniFile& ini, Texts& t, const LocalSettings& s, const ConfigPaths& p,
                      ReadProblems& problems, const ReaderErrors& e) {
    // Problems are reported under the local settings file's path, not the language file's.
    const std::string title = p.localIniPath();
    // The name is checked before any path is built from it, so a name with separators or ".."
    // never reaches languageFilePath.
    if (!isSafeLanguageFileName(s.languageFileName)) {
        problems.push_back({title, e.file});
        return false;
    }
    std::string encoding;
    switch (loadTextFile(ini, p.languageFilePath(s), encoding)) {
    case IniFile::Status::CannotRead:
        problems.push_back({title, e.file});
        return false;
    case IniFile::Status::NoSections:
        problems.push_back({title, e.sections});
        return false;
    case IniFile::Status::Ok:
        break;
    }
    // Set only after a successful load; a failed open leaves the previous encoding.
    t.encoding = encoding;
    return true;
}

// Checks one section for keys (items error when empty or missing) and reads it.
template <std::size_t N>
bool readSection(const IniFile& ini, const char* section, const KeySpec (&keys)[N], Texts& t,
                 Captions& out, ReadProblems& problems, const std::string& title,
                 const ReaderErrors& e) {
    // has() is false both for an absent section and for one without keys; either case adds the
    // items problem.
    if (!ini.has(section)) {
        problems.push_back({title, e.items});
        return false;
    }
    readKeys(ini, section, keys, t, out);
    return true;
}

// Captions are gathered in a local list and moved to `out` only on success, so a failure leaves
// the window's previous captions as they were.
template <std::size_t N>
bool readWindow(const char* section, const KeySpec (&keys)[N], const ReaderErrors& e, Texts& t,
                Captions& out, const LocalSettings& s, const ConfigPaths& p,
                ReadProblems& problems) {
    IniFile ini;
    if (!openLanguageFile(ini, t, s, p, problems, e)) return false;
    Captions read;
    if (!readSection(ini, section, keys, t, read, problems, p.localIniPath(), e)) return false;
    out = std::move(read);
    return true;
}

} // namespace

// --- Public ----------------------------------------------------------------------------------

std::string canonicalEncoding(const std::string& name) {
    // Drops '-', '_' and blanks and lowers ASCII before matching, so "UTF_8", "utf 8" and "Utf-8"
    // all give "UTF-8"; an unknown name gives empty.
    std::string n;
    for (char c : name)
        if (c != '-' && c != '_' && c != ' ') n += lower(c);
    if (n == "utf8") return "UTF-8";
    if (n == "big5" || n == "cp950") return "Big5";
    if (n == "gb2312" || n == "euccn") return "GB2312";
    if (n == "gbk" || n == "cp936") return "GBK";
    if (n == "gb18030") return "GB18030";
    if (n == "iso88591" || n == "latin1" || n == "l1") return "ISO-8859-1";
    if (n == "iso885915" || n == "latin9") return "ISO-8859-15";
    if (n == "windows1252" || n == "cp1252") return "windows-1252";
    return {};
}

// A UTF-8 mark wins, then a recognised declared name, then a guess; an unknown declared name is
// ignored. Pure ASCII passes isValidUtf8 and so counts as UTF-8.
std::string languageFileEncoding(const std::string& bytes) {
    if (std::string_view(bytes).starts_with("\xEF\xBB\xBF")) return "UTF-8";
    if (std::string declared = canonicalEncoding(declaredEncoding(bytes)); !declared.empty())
        return declared;
    return isValidUtf8(bytes) ? "UTF-8" : "ISO-8859-1";
}

// Rejects an empty or over-long name, path separators of either system, a drive colon, ".."
// anywhere (so "a..lng" too) and control bytes.
bool isSafeLanguageFileName(const std::string& name) {
    if (name.empty() || name.size() > kLanguageFileNameMax) return false;
    if (name.find_first_of("/\\:") != std::string::npos) return false;
    if (name.find("..") != std::string::npos) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

std::string saveString(const std::string& value, std::size_t capacity,
                       const std::string& encoding) {
    // Capacity 0 or 1 gives an empty result.
    const std::size_t max = capacity == 0 ? 0 : capacity - 1;
    if (value.size() <= max) return value;
    const Scheme scheme = schemeOf(encoding);
    std::size_t i = 0;
    // Worked: "Größe" is 7 bytes in UTF-8 (ö and ß take two each). With capacity 5, max is 4: G
    // and r take 2 bytes, ö reaches 4, and the loop stops, keeping "Grö". With capacity 4, ö would
    // pass 3, so "Gr" is kept.
    while (i < max) {
        const std::size_t n = charLength(value, i, scheme);
        // Stopping before a character that would pass max means a multi-byte character is never
        // split; a malformed byte counts alone.
        if (i + n > max) break;
        i += n;
    }
    return value.substr(0, i);
}

// The first entry with exactly this key wins; unlike the ini lookups, the match is case-sensitive.
const std::string* findCaption(const Captions& c, const std::string& key) {
    for (const auto& [k, v] : c)
        if (k == key) return &v;
    return nullptr;
}

// Starts from CrossingWords' default values and replaces a word only when the main window captions
// hold a non-empty text for it, so a language file without these keys keeps the defaults.
timezone::CrossingWords crossingWords(const Texts& t) {
    timezone::CrossingWords words;
    const std::pair<const char*, std::string*> keys[] = {
        {"CrossingSentence", &words.crosses},
        {"CrossingToSummerTime", &words.toSummerTime},
        {"CrossingToStandardTime", &words.toStandardTime},
        {"CrossingAnd", &words.andWord},
        {"TXTTimeLogger", &words.loggerClock},
        {"TXTTimeLocal", &words.localTime},
        {"TXTTimeUtc", &words.utc}};
    for (const auto& [key, word] : keys)
        if (const std::string* v = findCaption(t.mainWindow, key); v && !v->empty()) *word = *v;
    return words;
}

// Resets only the date order and the unit; paths, the language file name and the table defaults
// keep what they held.
void localInit(LocalSettings& s) {
    s.dateFormat = 0;
    s.defaultUnit = 0;
}

// A key absent from the file leaves its field unchanged, so the fields must be set beforehand
// (localInit sets two of them).
void localized(LocalSettings& s, const ConfigPaths& paths, ReadProblems& problems) {
    const std::string title = paths.localIniPath();
    IniFile ini;
    std::string encoding;
    // local.ini goes through the same loader as the language files, so a UTF-16 local.ini is read
    // too, and paths are cut by its detected encoding.
    switch (loadTextFile(ini, title, encoding)) {
    case IniFile::Status::CannotRead:
        problems.push_back({title, "ERROR 601: Error reading ini file !"});
        return;
    case IniFile::Status::NoSections:
        problems.push_back({title, "ERROR 603: Error reading ini sections !"});
        return;
    case IniFile::Status::Ok:
        break;
    }
    constexpr const char* kItems = "ERROR 602: Error reading [General] items !";

    const std::string general = "General";
    if (ini.has(general)) {
        readInto(ini, general, "File Retrieve Path", s.retrievePath, kPathCapacity, encoding);
        readInto(ini, general, "File Save Path", s.savePath, kPathCapacity, encoding);
        // Any other value, empty included, selects month-day-year (0).
        if (auto v = ini.get(general, "Date Format")) {
            if (equalsNoCase(*v, "Y-M-D"))
                s.dateFormat = 2;
            else if (equalsNoCase(*v, "D-M-Y"))
                s.dateFormat = 1;
            else
                s.dateFormat = 0;
        }
        // 1 only for ENGLISH in any ASCII case; any other value gives 0.
        if (auto v = ini.get(general, "Default Unit")) s.defaultUnit = equalsNoCase(*v, "ENGLISH");
        // Kept whole, not cut; isSafeLanguageFileName later rejects an over-long name.
        if (auto v = ini.get(general, "Language File")) s.languageFileName = *v;
    } else {
        // A missing [TableProcess] reports this same [General] text.
        problems.push_back({title, kItems});
    }

    const std::string table = "TableProcess";
    if (ini.has(table)) {
        // A value that does not parse leaves the previous default in place.
        if (auto v = ini.get(table, "defaultHigh")) parseDouble(*v, s.defaultHigh);
        if (auto v = ini.get(table, "defaultLow")) parseDouble(*v, s.defaultLow);
    } else {
        problems.push_back({title, kItems});
    }
}

// Unlike readWindow, a missing section does not stop the rest: each section is checked and read on
// its own, and the captions replace t.mainWindow only when at least one key was read.
void localMainWindow(Texts& t, const LocalSettings& s, const ConfigPaths& paths,
                     ReadProblems& problems) {
    IniFile ini;
    if (!openLanguageFile(ini, t, s, paths, problems, kMainErrors)) return;
    const std::string title = paths.localIniPath();
    Captions captions;
    readSection(ini, "MainWindow", kMainWindowKeys, t, captions, problems, title, kMainErrors);
    if (!captions.empty()) t.mainWindow = std::move(captions);
    Captions none;
    // Every key of [Commands] and [Others] has caption false, so `none` stays empty; these
    // sections only fill Texts members.
    readSection(ini, "Commands", kCommandsKeys, t, none, problems, title, kMainErrors);
    if (ini.has("Message"))
        readMessages(ini, t);
    else
        problems.push_back({title, kMainErrors.items});
    readSection(ini, "Others", kOthersKeys, t, none, problems, title, kMainErrors);
}

bool localCommSetWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                        ReadProblems& problems) {
    return readWindow("CommSetWindow", kCommSetKeys, kCommSetErrors, t, out, s, p, problems);
}

bool localLoggerSetWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                          ReadProblems& problems) {
    return readWindow("LoggerSetWindow", kLoggerSetKeys, kLoggerSetErrors, t, out, s, p, problems);
}

bool localTempCaliWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                         ReadProblems& problems) {
    return readWindow("TempCaliWindow", kTempCaliKeys, kTempCaliErrors, t, out, s, p, problems);
}

bool localRhCaliWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                       ReadProblems& problems) {
    return readWindow("RhCaliWindow", kRhCaliKeys, kRhCaliErrors, t, out, s, p, problems);
}

bool localTableWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                      ReadProblems& problems) {
    return readWindow("TableWindow", kTableKeys, kTableErrors, t, out, s, p, problems);
}

bool localStatisticWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                          ReadProblems& problems) {
    return readWindow("StatisticWindow", kStatisticKeys, kStatisticErrors, t, out, s, p, problems);
}

// Takes every key of any section, in file order, with no table and no items check: a missing
// section gives an empty list and still returns true. The items text is empty because it is never
// reported.
bool localSectionTexts(const char* section, Texts& t, Captions& out, const LocalSettings& s,
                       const ConfigPaths& p, ReadProblems& problems) {
    constexpr ReaderErrors kErrors{"ERROR 619: Error reading ini file !",
                                   "ERROR 621: Error reading ini sections !", ""};
    IniFile ini;
    if (!openLanguageFile(ini, t, s, p, problems, kErrors)) return false;
    Captions read;
    for (const std::string& key : ini.keys(section))
        if (std::optional<std::string> v = ini.get(section, key)) read.emplace_back(key, *v);
    out = std::move(read);
    return true;
}

// Both sections append to one list. The call succeeds when either section is present, and each
// missing one still adds a problem.
bool localGroupFilesWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                           ReadProblems& problems) {
    IniFile ini;
    if (!openLanguageFile(ini, t, s, p, problems, kGroupErrors)) return false;
    const std::string title = p.localIniPath();
    Captions read;
    const bool group = readSection(ini, "GroupFilesWindow", kGroupFilesKeys, t, read, problems,
                                   title, kGroupErrors);
    const bool main = readSection(ini, "MainWindow", kGroupMainWindowKeys, t, read, problems, title,
                                  kGroupErrors);
    if (!group && !main) return false;
    out = std::move(read);
    return true;
}

} // namespace yavlo::config
