#pragma once
// Local settings (local.ini) and the language texts. Every visible text comes from the language
// file; only the fixed "ERROR 6xx" reader messages are built in.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/config/texts.h"
#include "core/timezone/crossing.h"

namespace yavlo::config {

inline constexpr std::size_t kMessageMax = 99; // msg / warn texts
inline constexpr std::size_t kWordMax = 29;    // w... words
inline constexpr std::size_t kCmdWordMax = 15; // button words

struct LocalSettings {
    std::string retrievePath;
    std::string savePath;
    int dateFormat = 0;  // 0 M-D-Y, 1 D-M-Y, 2 Y-M-D
    int defaultUnit = 0; // 1 Fahrenheit
    double defaultHigh = 0.0;
    double defaultLow = 0.0;
    std::string iniSectionName;
    // At most 19 characters; a bare file name in the settings folder (a longer name or one with
    // a folder part is not opened).
    std::string languageFileName;
};

inline constexpr std::size_t kPathCapacity = 260;       // retrievePath, savePath
inline constexpr std::size_t kLanguageFileNameMax = 19; // languageFileName

// One window's captions in reading order: language key -> text (already cut to capacity).
using Captions = std::vector<std::pair<std::string, std::string>>;

// What went wrong reading local.ini or the language file, in the order met: each a fixed error
// text under the path of local.ini, for the caller to show.
struct ReadProblem {
    std::string title;
    std::string text;
};
using ReadProblems = std::vector<ReadProblem>;

struct Texts {
    // Indexed by the key's number (texts.h names them): msg[1] .. msg[16], warn[1] .. warn[23],
    // warn[28] .. warn[42]; the optional keys are empty when the file lacks them.
    std::array<std::string, kLastMsg + 1> msg;
    std::array<std::string, kLastWarn + 1> warn;
    const std::string& operator[](Msg m) const { return msg[static_cast<std::size_t>(m)]; }
    // An optional key the file lacks reads as its English text.
    std::string operator[](Warn w) const {
        const std::string& t = warn[static_cast<std::size_t>(w)];
        return t.empty() ? std::string(fallbackText(w)) : t;
    }
    // Words.
    std::string wRetrieveFile, wSaveFile, wDate, wTime, wTemperature, wTemperature2, wTemp1C,
        wTemp1F, wTemp2C, wTemp2F, wTemperature_K1220, wTemperature2_K1220, wTemp1C_K1220,
        wTemp1F_K1220, wTemp2C_K1220, wTemp2F_K1220, wHumidity, wTempC, wTempF, wRh, wCursor1,
        wCursor2, wFile, wNotes, wRecords, wPoints, wIndex, wVersion, wRhUnit, wStatistic, wUnit,
        wRate;
    std::array<std::string, 2> wDegree; // Celsius word, Fahrenheit word
    std::string wStartMode0, wStartMode1, wStartMode2, wStartMode3, wStartMode4, wStartMode20;
    std::string wUnit1, wUnit2, wUnit3, wUnit4;
    std::string wHistogramT, wHistogramT2, wHistogramR;
    // Button words.
    std::string cmdOk, cmdCancel, cmdExit, cmdGo, cmdSet, cmdRecall;
    // Captions of the main window read at start-up (section MainWindow), for the window to apply.
    Captions mainWindow;
    // The language file's encoding as declared or detected ("UTF-8", "Big5", "GB2312",
    // "ISO-8859-1", ...). Texts are kept as the file's bytes; the windows decode them.
    std::string encoding = "UTF-8";
};

// Where local.ini, the language file, Yavlo.ini and YavloSetting.ini live.
struct ConfigPaths {
    std::string folder; // with a trailing separator, or empty for the working directory
    std::string localIniPath() const { return folder + "local.ini"; }
    std::string languageFilePath(const LocalSettings& s) const {
        return folder + s.languageFileName;
    }
    std::string portIniPath() const { return folder + "Yavlo.ini"; }
    std::string presetIniPath() const { return folder + "YavloSetting.ini"; }
};

// The fixed reader errors of one window reader.
struct ReaderErrors {
    const char* file;
    const char* sections;
    const char* items;
};

void localInit(LocalSettings& s);
// Reads local.ini; what failed is added to `problems` (under the title localIniPath).
void localized(LocalSettings& s, const ConfigPaths& paths, ReadProblems& problems);
// Reads MainWindow, Commands, Message and Others into `t` (and t.mainWindow).
void localMainWindow(Texts& t, const LocalSettings& s, const ConfigPaths& paths,
                     ReadProblems& problems);
// The window readers: each reads its section(s) anew. Returns false when nothing could be read
// (the window keeps its captions). Words the section fills are written into `t`.
bool localCommSetWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                        ReadProblems& problems);
bool localLoggerSetWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                          ReadProblems& problems);
bool localTempCaliWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                         ReadProblems& problems);
bool localRhCaliWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                       ReadProblems& problems);
bool localTableWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                      ReadProblems& problems);
bool localStatisticWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                          ReadProblems& problems);
bool localGroupFilesWindow(Texts& t, Captions& out, const LocalSettings& s, const ConfigPaths& p,
                           ReadProblems& problems);

// Every key of `section` in file order, uncut: the texts of the windows that look theirs up by
// name and keep their English text for a key the file lacks (the archive, the audit trail,
// signatures, the sync). A file without the section gives none and no problem.
bool localSectionTexts(const char* section, Texts& t, Captions& out, const LocalSettings& s,
                       const ConfigPaths& p, ReadProblems& problems);

// Copies `value` into a buffer of `capacity` bytes (so at most capacity - 1 characters), never
// splitting a multi-byte character of `encoding`.
std::string saveString(const std::string& value, std::size_t capacity,
                       const std::string& encoding = "UTF-8");

// The encoding of a language file's bytes: a UTF-8 byte-order mark means "UTF-8"; otherwise a
// first-line comment "; encoding=NAME" (or "# encoding=NAME") naming a known encoding decides;
// otherwise "UTF-8" when the bytes are valid UTF-8, else "ISO-8859-1".
std::string languageFileEncoding(const std::string& bytes);
// The canonical name of a known encoding ("big5" -> "Big5"), or empty when unknown.
std::string canonicalEncoding(const std::string& name);
// True when a language file name from local.ini names a file inside the settings folder.
bool isSafeLanguageFileName(const std::string& name);

// Finds a caption by key in a caption list (empty when absent).
const std::string* findCaption(const Captions& c, const std::string& key);
// The words that flag a daylight-saving change, from the main window's captions; English where
// the language file has none.
timezone::CrossingWords crossingWords(const Texts& t);

} // namespace yavlo::config
