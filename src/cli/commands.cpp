/*
 * Implements the device and file commands of the command line (download, program, convert, info),
 * their option parser, and the dispatcher that hands analysis, archive and output commands to
 * their own modules. Each command builds a CliSession, which reads settings and texts as the
 * program does and drives the link by running ticks in a Qt event loop until a condition holds or
 * time runs out. download and program open the serial port first; convert and info only load and
 * save data files. CliRecorder wraps the archive recorder so that filing and audit failures become
 * warnings, and the exit codes kOk, kIncomplete, kUsage and kNoLogger report the outcome.
 */
#include "cli/commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>

#include "archive/recorder.h"
#include "cli/analysis.h"
#include "cli/archivecommands.h"
#include "cli/cliui.h"
#include "cli/outputcommands.h"
#include "core/clock.h"
#include "core/config/configpaths.h"
#include "core/config/localisation.h"
#include "core/contexts.h"
#include "core/device/models.h"
#include "core/files/replacingfile.h"
#include "core/link/download.h"
#include "core/link/portsetup.h"
#include "core/link/scheduler.h"
#include "core/opensave.h"
#include "core/record/datafile.h"
#include "core/record/store.h"
#include "core/session.h"
#include "core/setup/loggerform.h"
#include "core/setup/presets.h"
#include "core/timezone/timetext.h"
#include "serial/qtserialline.h"

namespace yavlo::cli {

// Tries the language folder next to the executable, then the installed share layout relative to
// it, then the source tree; the first folder that exists wins and is returned as an absolute path,
// and the result is empty when none exists.
std::string shippedDefaultsDir() {
    const QString appDir = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {appDir + "/lang", appDir + "/../share/yavlo/lang", QString(YAVLO_SOURCE_DIR "/lang")}) {
        if (QDir(candidate).exists()) return QDir(candidate).absolutePath().toStdString();
    }
    return {};
}

namespace {

// `out` is written even when the text is not a number (Qt then gives 0), so callers must check the
// result before using it.
bool toInt(const QString& text, int& out) {
    bool ok = false;
    out = text.toInt(&ok);
    return ok;
}

// Also rejects infinities and NaN, so "inf" cannot pass as a limit or a timeout.
bool toDouble(const QString& text, double& out) {
    bool ok = false;
    out = text.toDouble(&ok);
    return ok && std::isfinite(out);
}

// "CH=VALUE" with a channel 0 (first temperature), 1 (second temperature) or 2 (humidity).
bool channelValue(const QString& text, std::pair<int, double>& out) {
    // "1=30.5" gives channel 1 and 30.5; "1=2=3" splits into three parts and fails, and so does
    // "=5", because an empty channel is not a number.
    const auto parts = text.split('=');
    if (parts.size() != 2) return false;
    int ch = 0;
    double v = 0;
    if (!toInt(parts[0], ch) || ch < 0 || ch > 2 || !toDouble(parts[1], v)) return false;
    out = {ch, v};
    return true;
}

// One session with the settings and texts read as the program does; the download and program
// commands open its serial line, the file commands leave it closed.
struct CliSession {
    // The declaration order matters: ui, serial and clock are built before `s` takes references to
    // them, and `link` is built from `s` last.
    CliUi ui;
    serial::QtSerialLine serial;
    SystemClock clock;
    Session s{serial, ui, clock};
    link::LinkContext link = linkContext(s);

    // Reading problems found in the settings or texts are not fatal; each is printed as a popup on
    // stderr and the session goes on with what could be read.
    CliSession() {
        s.paths = config::resolveConfigPaths(QCoreApplication::applicationDirPath().toStdString(),
                                             shippedDefaultsDir());
        config::localInit(s.local);
        config::ReadProblems problems;
        config::localized(s.local, s.paths, problems);
        config::localMainWindow(s.texts, s.local, s.paths, problems);
        for (const config::ReadProblem& p : problems) ui.messagePopup(p.title, p.text);
        applyStartupDefaults(s);
        // The callback captures this session, so a lost line is reported to this session's link.
        serial.InstallLineLostCallback(
            [this](int, const std::string& why) { link::lineLost(link, why); });
    }

    // Opens DEVICE as port 1. False (with the reason on stderr) when it cannot be opened.
    bool open(const std::string& device, int baud) {
        // With the scan skipped, only DEVICE, as port 1, is tried.
        s.skipPortScan = true;
        s.port.portNo = 1;
        s.port.baudRate = baud;
        s.port.devices[0] = device;
        serial.overrideDevice(1, QString::fromStdString(device));
        // A negative result is an error code; the serial line turns it into the printed reason.
        const int r = link::openWorkingPort(link);
        if (r < 0) {
            std::fprintf(stderr, "%s\n", serial.GetRS232ErrorString(r).c_str());
            return false;
        }
        link::resetLink(link);
        link::lockSettings(link);
        return true;
    }

    // Runs ticks until `done` says so or the time is up. True when done.
    bool runUntil(int tickMs, double timeoutSeconds, const std::function<bool()>& done) {
        // Each tick runs one link step, flushes the coalesced status line and only then asks
        // `done`, so the timeout is checked at tick granularity: with tickMs 50 and a 120 s
        // timeout there are about 2400 ticks at most.
        QElapsedTimer elapsed;
        elapsed.start();
        QEventLoop loop;
        QTimer timer;
        bool finished = false;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            link::onTick(link);
            ui.flush();
            if (done()) {
                finished = true;
                loop.quit();
            } else if (elapsed.elapsed() > static_cast<qint64>(timeoutSeconds * 1000)) {
                loop.quit();
            }
        });
        timer.start(tickMs);
        loop.exec();
        // Prints the status message left over from the last tick.
        ui.flush();
        return finished;
    }
};

// The archive as download and program use it: off with --no-archive; a fault is said as a
// warning and the command goes on (the data file is written all the same).
class CliRecorder {
public:
    // When disabled, the recorder files nothing and warn() stays silent.
    explicit CliRecorder(bool enabled) { recorder_.setEnabled(enabled); }
    // The recall callback captures this recorder, so it is cleared here; otherwise the Session
    // would keep calling into a destroyed object.
    ~CliRecorder() {
        if (recalling_) recalling_->clockSettings.recall = nullptr;
    }
    CliRecorder(const CliRecorder&) = delete;
    CliRecorder& operator=(const CliRecorder&) = delete;

    // A download from a logger whose clock an earlier run set takes the zone and offset the
    // archive's trail kept.
    void recallClockSettings(Session& s) {
        recalling_ = &s;
        // Returns no basis when the archive is off or cannot be opened, so the download goes on
        // without a recalled zone and offset.
        s.clockSettings.recall = [this](const std::string& loggerId) {
            archive::Archive* a = recorder_.isEnabled() ? recorder_.archive() : nullptr;
            return a ? a->lastClockSetting(QString::fromStdString(loggerId))
                     : std::optional<timezone::TimeBasis>{};
        };
    }

    // Files the download that just ended, with its trail row; the record's hash, or empty.
    QString fileDownload(const Session& s) {
        if (s.record.sampleCount() == 0) return {}; // nothing arrived: nothing to keep
        // Filed as a Download trail row, with the alarm limits taken from the local default high
        // and low settings.
        const std::optional<archive::FilingResult> r = recorder_.file(archive::sessionFiling(
            s, archive::AuditAction::Download,
            archive::defaultFilingAlarms(s.local.defaultHigh, s.local.defaultLow)));
        if (!r) {
            warn();
            return {};
        }
        // Prints the first 12 characters of the hash; `added` is false when the same content was
        // already in the archive.
        std::fprintf(stderr, "%s in the archive: %s\n", r->added ? "filed" : "already filed",
                     r->sha256.left(12).toUtf8().constData());
        return r->sha256;
    }
    void audit(archive::AuditAction action, const archive::AuditObject& object,
               const QJsonObject& details = {}) {
        if (!recorder_.audit(action, object, details)) warn();
    }
    // One trail row per kind of setting the logger was sent, with each command as sent.
    void auditCommands(const Session& s, const std::vector<CliUi::Judged>& judged) {
        // The setting commands become the archive's type, the text as sent being carried over as
        // bytes; whether the clock was set this run for this logger is passed in so the clock row
        // can be told apart.
        std::vector<archive::JudgedCommand> commands;
        for (const CliUi::Judged& j : judged)
            commands.push_back({j.letter, QByteArray::fromStdString(j.sent), j.acknowledged});
        for (const archive::CommandRow& row :
             archive::commandRows(commands, s.clockSettings.setThisRun(s.logger.id)))
            audit(row.action, {QString::fromStdString(s.logger.id), {}, {}}, row.details);
    }

private:
    // Silent when archiving is off or the recorder left no message.
    void warn() {
        if (!recorder_.isEnabled() || recorder_.message().isEmpty()) return;
        std::fprintf(stderr, "yavlo-cli: warning: %s\n", recorder_.message().toUtf8().constData());
    }
    archive::Recorder recorder_{QStringLiteral("yavlo-cli")};
    Session* recalling_ = nullptr;
};

int download(const Options& o) {
    // A record that could not be written would be downloaded for nothing: the target's folder
    // is tried first, the same way the save will write it.
    {
        // The probe is closed when the block ends, before the port is opened.
        files::ReplacingFile probe;
        if (!probe.open(o.out)) {
            std::fprintf(stderr, "yavlo-cli: cannot write %s: %s; nothing was downloaded\n",
                         o.out.c_str(), probe.error().c_str());
            return kUsage;
        }
    }
    CliSession c;
    if (!c.open(o.port, o.baud)) return kNoLogger;
    Session& s = c.s;
    CliRecorder recorder(o.fileInArchive);
    recorder.recallClockSettings(s);
    // This command saves the data itself.
    c.ui.withheld = s.msg(Msg::DownloadComplete);
    if (!link::startDownload(c.link)) return kUsage;
    // Without --timeout a download may take one hour (3600 s).
    const double timeout = o.timeoutSeconds > 0 ? o.timeoutSeconds : 3600;
    // `ended` is true only when the download reported that it finished before the timeout.
    const bool ended = c.runUntil(o.tickMs, timeout, [&] { return c.ui.finished; });
    // Without "D" there is no record to write: the logger was not there, or never said how
    // many samples it holds.
    if (!s.link.dataRequested) {
        if (!s.link.identified)
            std::fprintf(stderr, "yavlo-cli: no logger answered on %s\n", o.port.c_str());
        else if (!s.logger.modelKnown)
            std::fprintf(stderr,
                         "yavlo-cli: the logger on %s reports the unknown model \"%s\"; no "
                         "download started\n",
                         o.port.c_str(), s.logger.model.c_str());
        else if (!s.link.scheduleRead)
            std::fprintf(stderr,
                         "yavlo-cli: the logger on %s did not answer the schedule request (M); "
                         "no download started\n",
                         o.port.c_str());
        else
            std::fprintf(stderr, "yavlo-cli: no download started on %s\n", o.port.c_str());
        return kNoLogger;
    }
    // Filed the moment it ends, before the save: a crash or a full disk later loses nothing.
    const QString sha256 = recorder.fileDownload(s);
    // The save uses the session's record as downloaded; a failed save gives kUsage even though the
    // archive already holds the record.
    const SaveResult saved = saveDataFile(s, o.out);
    c.ui.flush();
    if (!saved.ok) return kUsage;
    // The Save row ties the record's id and archive hash to the absolute path of the file written;
    // an empty hash means the record was not filed.
    recorder.audit(archive::AuditAction::Save,
                   {QString::fromStdString(s.record.id), sha256,
                    QFileInfo(QString::fromStdString(o.out)).absoluteFilePath()});
    // Both conditions are needed for kOk: the loop ended in time and the logger reported the
    // download complete; otherwise the partial file is still written and kIncomplete is returned.
    const bool complete = ended && c.ui.complete;
    std::fprintf(stderr, "%s%d samples written to %s\n", complete ? "Download complete: " : "",
                 s.record.sampleCount(), o.out.c_str());
    return complete ? kOk : kIncomplete;
}

// The code of a sample count among the model's entries, or -1.
int samplePointsCode(const setup::LoggerFormLists& lists, int samples) {
    for (const setup::ListEntry& e : lists.samplePoints)
        if (e.text == std::to_string(samples)) return e.value;
    return -1;
}

bool offered(const std::vector<setup::ListEntry>& entries, int value) {
    for (const setup::ListEntry& e : entries)
        if (e.value == value) return true;
    return false;
}

// With asChar the entries are unit letters, so each value is printed as its character, e.g. "C,
// F".
std::string offeredList(const std::vector<setup::ListEntry>& entries, bool asChar = false) {
    std::string out;
    for (const setup::ListEntry& e : entries) {
        if (!out.empty()) out += ", ";
        out += asChar ? std::string(1, static_cast<char>(e.value)) : e.text;
    }
    return out;
}

// One time budget (120 s unless --timeout) covers both the identification and the sending of the
// settings; `total` measures what the first wait used.
int program(const Options& o) {
    CliSession c;
    if (!c.open(o.port, o.baud)) return kNoLogger;
    Session& s = c.s;
    const double timeout = o.timeoutSeconds > 0 ? o.timeoutSeconds : 120;
    QElapsedTimer total;
    total.start();
    // Identify the logger and read its status first, as the window waits for it.
    if (!c.runUntil(o.tickMs, timeout,
                    [&] { return s.link.statusHandled && s.link.outstanding == 0; })) {
        std::fprintf(stderr, "yavlo-cli: no logger answered on %s\n", o.port.c_str());
        return kNoLogger;
    }
    if (!s.logger.modelKnown) {
        std::fprintf(stderr,
                     "yavlo-cli: the logger on %s reports the unknown model \"%s\"; nothing "
                     "was sent\n",
                     o.port.c_str(), s.logger.model.c_str());
        return kNoLogger;
    }
    // CliUi starts out locked, so a logger that never reported its lock state is treated as
    // locked.
    if (c.ui.locked) {
        std::fprintf(stderr, "yavlo-cli: the logger's settings are locked\n");
        return kUsage;
    }
    if (o.fromPreset) {
        // A damaged preset would leave the defaults (a one-second interval) to be sent.
        const std::string file = s.paths.presetIniPath();
        // The preset is only read here to catch damage; the form itself uses it through
        // `entry.fromPreset`.
        const setup::PresetRead preset = setup::readPresetFile(file, s.logger.deviceType);
        if (preset.damagedLine > 0) {
            std::fprintf(stderr,
                         "yavlo-cli: %s:%d: the preset of this model (section [%s]) is damaged; "
                         "nothing was sent\n",
                         file.c_str(), preset.damagedLine,
                         setup::presetSectionName(s.logger.deviceType).c_str());
            return kUsage;
        }
    }
    setup::SetupContext form = setupContext(s);
    const setup::LoggerFormLists lists = setup::loggerFormLists(s.texts, s.logger.deviceType);

    // Any recording option sends the whole recording form; options left out keep the form's
    // current values.
    const bool recording = o.fromPreset || o.samples || o.interval || o.startMode || o.start ||
                           o.unit || !o.high.empty() || !o.low.empty();
    if (recording) {
        // The values must be ones the window offers for this model; the window's own checks
        // and messages then apply as its OK button applies them, and an accepted entry is
        // stored as the model's preset as the window's OK stores it.
        setup::RecordingEntry entry;
        entry.fromPreset = o.fromPreset;
        if (o.samples) {
            const int code = samplePointsCode(lists, *o.samples);
            if (code < 0) {
                std::fprintf(stderr,
                             "yavlo-cli: --samples takes the values this logger holds: %s\n",
                             offeredList(lists.samplePoints).c_str());
                return kUsage;
            }
            entry.samplePointsCode = code;
        }
        if (o.interval) {
            int h = 0, m = 0, sec = 0;
            char tail = 0;
            // Exactly three numbers with nothing after them give 3: "0:10:0" passes, "0:10" gives
            // 2 and "0:10:0s" gives 4, and both are rejected.
            if (std::sscanf(o.interval->c_str(), "%d:%d:%d%c", &h, &m, &sec, &tail) != 3) {
                std::fprintf(stderr, "yavlo-cli: --interval takes H:M:S\n");
                return kUsage;
            }
            entry.interval = std::array<int, 3>{h, m, sec};
        }
        // The start mode defaults to the first one offered; --start always means mode 0, with the
        // first two words of its text taken as date and time (a missing time stays empty).
        int startMode = lists.startModes.empty() ? -1 : lists.startModes.front().value;
        if (o.start) {
            std::istringstream in(*o.start);
            std::pair<std::string, std::string> moment;
            in >> moment.first >> moment.second;
            entry.startMoment = moment;
            startMode = 0;
        } else if (o.startMode) {
            entry.startMode = startMode = *o.startMode;
        }
        // An empty list gives -1, which is never offered, and --start is refused on a model that
        // does not offer mode 0.
        if (!offered(lists.startModes, startMode)) {
            std::string modes;
            for (const setup::ListEntry& e : lists.startModes)
                modes += (modes.empty() ? "" : ", ") + std::to_string(e.value);
            std::fprintf(stderr, "yavlo-cli: this logger offers the start modes %s\n",
                         modes.c_str());
            return kUsage;
        }
        if (o.unit) {
            if (!offered(lists.units, *o.unit)) {
                std::fprintf(stderr, "yavlo-cli: this logger takes the units %s\n",
                             offeredList(lists.units, true).c_str());
                return kUsage;
            }
            entry.unit = *o.unit;
        }
        // Without the channel list the unit selects the one channel whose limits are entered.
        const char unit = o.unit ? *o.unit : 'C';
        const int unitChannel =
            (unit == 'c' || unit == 'f') ? device::kHumidity : device::kTemperature;
        // High limits are checked before low ones; the channel, 0 to 2 as channelValue allows,
        // indexes the entry's limit array.
        for (const auto* limits : {&o.high, &o.low}) {
            for (const auto& [ch, v] : *limits) {
                const bool editable = lists.alarmChannelEnabled ? offered(lists.alarmChannels, ch)
                                                                : ch == unitChannel;
                if (!editable) {
                    std::fprintf(stderr,
                                 "yavlo-cli: this logger takes no limits for channel %d%s\n", ch,
                                 lists.alarmChannelEnabled ? "" : " with this unit");
                    return kUsage;
                }
                (limits == &o.high ? entry.high : entry.low)[static_cast<std::size_t>(ch)] = v;
            }
        }
        // A rejected form has already said why through the UI's messages and popups.
        if (setup::enterRecordingForm(form, entry) != setup::FormResult::Accepted) return kUsage;
    }
    if (o.clock) {
        std::string date, time;
        // "now" takes the PC's current time in the session's date format; any other text is read
        // as DATE TIME.
        if (*o.clock == "now") {
            date = dateStr(s.now(), s.dateFormat());
            time = timeText(s.now());
        } else {
            std::istringstream in(*o.clock);
            in >> date >> time;
        }
        if (setup::acceptClockForm(form, date, time) != setup::FormResult::Accepted) return kUsage;
    }
    // The ID form is sent when --id or --sleep is given: without --id the logger's present
    // identifier is kept, sleep defaults to 0, and the last argument says whether the identifier
    // was given.
    if (o.id || o.sleep) {
        const std::string id = o.id ? *o.id : s.logger.id;
        if (setup::acceptIdForm(form, id, o.sleep.value_or(0), o.id.has_value()) !=
            setup::FormResult::Accepted)
            return kUsage;
    }
    // Popups from the checks above are dropped, so only those raised while sending are looked at
    // below.
    c.ui.popups.clear();
    // The time left after identification, but at least one second.
    const double left = std::max(1.0, timeout - static_cast<double>(total.elapsed()) / 1000.0);
    const bool settled = c.runUntil(o.tickMs, left, [&] {
        const LinkState& l = s.link;
        return !l.settingsPending() && l.outstanding == 0 && !l.sendingSettings;
    });
    // The trail is written even when not every command settled, since each command is recorded as
    // acknowledged or given up on.
    CliRecorder(o.fileInArchive).auditCommands(s, c.ui.judged);
    // A not-acknowledged warning among the popups makes the run incomplete even if the link
    // settled.
    for (const std::string& p : c.ui.popups)
        if (p == s.warn(Warn::NotAcknowledged)) return kIncomplete;
    if (!settled) {
        std::fprintf(stderr, "yavlo-cli: the logger did not take every command in time\n");
        return kIncomplete;
    }
    return kOk;
}

// Bad time stamps are checked before saving, so OUT is not written at all in that case.
int convert(const Options& o) {
    CliSession f; // no port: the file commands only
    const LoadResult loaded = loadDataFile(f.s, o.files[0]);
    f.ui.flush();
    if (!loaded.opened) return kUsage;
    // Times derived for unreadable dates would be written as if the file had given them.
    if (loaded.badTimeStamps > 0) {
        std::fprintf(stderr,
                     "yavlo-cli: %d records of %s have dates that read in no date order; %s "
                     "was not written\n",
                     loaded.badTimeStamps, o.files[0].c_str(), o.files[1].c_str());
        return kIncomplete;
    }
    const SaveResult r = saveDataFile(f.s, o.files[1]);
    f.ui.flush();
    // Records skipped while loading into the model's memory still make the written file a
    // kIncomplete result.
    if (!r.ok) return kUsage;
    // Records that did not fit are missing from the new file: not a clean conversion.
    return loaded.skipped > 0 ? kIncomplete : kOk;
}

int info(const Options& o) {
    CliSession f; // no port: the file commands only
    Session& s = f.s;
    const LoadResult r = loadDataFile(s, o.files[0]);
    f.ui.flush();
    if (!r.opened) return kUsage;
    const record::Record& rec = s.record;
    const int type = rec.deviceType;
    // Every model code sharing the record's device type is listed, joined by '/'; "-" when none
    // matches.
    std::string models;
    for (const device::ModelCode& m : device::kModelCodes)
        if (m.deviceType == type) {
            if (!models.empty()) models += '/';
            models.append(m.code);
        }
    std::printf("model: %s\n", models.empty() ? "-" : models.c_str());
    std::printf("device type: %d\n", type);
    std::printf("identifier: %s\n", rec.id.c_str());
    const int rate = rec.interval;
    // The interval is in seconds: 3725 prints 01:02:05.
    std::printf("interval: %02d:%02d:%02d\n", rate / 3600, rate % 3600 / 60, rate % 60);
    std::printf("unit: %c\n", rec.unit);
    const int n = rec.sampleCount();
    std::printf("samples: %d\n", n);
    const timezone::TimeBasis& basis = rec.timeBasis;
    std::printf("time zone: %s\n", basis.zoneName.c_str());
    std::printf("logger clock offset: %s%s\n", timezone::offsetText(basis.offset).c_str(),
                basis.isAssumed ? " (assumed: the PC's zone at the first sample)" : "");
    if (n > 0) {
        // The logger's clock as recorded, and the instant in UTC.
        const auto stamp = [&](int i) {
            std::string d, t;
            // The logger's clock as stored, in the session's date format; the UTC instant follows
            // from the record's time basis.
            cRtc2Rtc(rec.samples.times[i], s.dateFormat(), d, t);
            return d + " " + t + " (" +
                   timezone::isoUtcText(timezone::utcOfClock(rec.samples.times[i], basis)) + ")";
        };
        std::printf("first: %s\n", stamp(0).c_str());
        std::printf("last: %s\n", stamp(n - 1).c_str());
        const std::string crossing = record::crossingNote(rec, s.dateFormat());
        if (!crossing.empty()) std::printf("daylight saving: %s\n", crossing.c_str());
    }
    // A channel whose value array is null is absent from the record and is skipped.
    const struct {
        const char* name;
        const double* values;
    } channels[] = {{"temperature", rec.samples.temperature},
                    {"temperature 2", rec.samples.temperature2},
                    {"humidity", rec.samples.humidity}};
    for (const auto& ch : channels) {
        if (!ch.values) continue;
        double lo = 0, hi = 0, sum = 0;
        int valid = 0;
        for (int i = 0; i < n; ++i) {
            const double v = ch.values[i];
            // Values at or above record::kErrorBase are logger error codes, not readings.
            if (v >= record::kErrorBase) continue; // error codes are not readings
            // The first valid reading seeds min and max; later ones are compared with them.
            lo = valid ? std::min(lo, v) : v;
            hi = valid ? std::max(hi, v) : v;
            sum += v;
            ++valid;
        }
        if (valid)
            std::printf("%s: min %.1f max %.1f mean %.2f (%d readings)\n", ch.name, lo, hi,
                        sum / valid, valid);
        else
            std::printf("%s: no readings\n", ch.name);
    }
    std::fflush(stdout);
    // The exit code reports records skipped or given derived times while loading.
    return recordShortfall(r, o.files[0]);
}

} // namespace

// Prints one line naming each shortfall; with 3 skipped and 2 bad stamps both parts are joined by
// "; ". kOk when there is neither.
int recordShortfall(const LoadResult& loaded, const std::string& file) {
    if (loaded.skipped <= 0 && loaded.badTimeStamps <= 0) return kOk;
    std::string what;
    if (loaded.skipped > 0)
        what = std::to_string(loaded.skipped) + " records did not fit into the model's memory";
    if (loaded.badTimeStamps > 0)
        what += (what.empty() ? "" : "; ") + std::to_string(loaded.badTimeStamps) +
                " records have derived times (their dates read in no date order)";
    std::fprintf(stderr, "yavlo-cli: %s: %s\n", file.c_str(), what.c_str());
    return kIncomplete;
}

// The command's own failure code wins; only kOk is replaced by the shortfall, though the shortfall
// line is printed in either case.
int withShortfall(int code, const LoadResult& loaded, const std::string& file) {
    const int shortfall = recordShortfall(loaded, file);
    return code == kOk ? shortfall : code;
}

// Loads FILE into a portless session, runs `command` on it and flushes stdout so its output comes
// before any shortfall message on stderr.
int runOnFile(const std::string& file, const std::function<int(Session&)>& command) {
    CliSession f; // no port: the file commands only
    const LoadResult loaded = loadDataFile(f.s, file);
    f.ui.flush();
    if (!loaded.opened) return kUsage;
    const int code = command(f.s);
    std::fflush(stdout);
    return withShortfall(code, loaded, file);
}

// Output, analysis and archive commands have their own parsers; the rest is parsed here, and every
// option except --from-preset consumes the next argument as its value, even one starting with
// "--".
bool parseOptions(const QString& command, const QStringList& args, Options& o, std::string& error) {
    if (isOutputCommand(command)) return parseOutputOptions(command, args, o, error);
    if (isAnalysisCommand(command)) return parseAnalysisCommand(command, args, o, error);
    if (isArchiveCommand(command)) return parseArchiveCommand(command, args, o, error);
    o.command = command.toStdString();
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Moves `i` past the value it takes.
        const auto value = [&](QString& out) {
            if (i + 1 >= args.size()) {
                error = a.toStdString() + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        QString v;
        if (!a.startsWith("--")) {
            positional << a;
            continue;
        }
        if (a == "--from-preset") {
            o.fromPreset = true;
            continue;
        }
        // A flag given as the last argument fails here with "needs a value".
        if (!value(v)) return false;
        int n = 0;
        double d = 0;
        std::pair<int, double> cv;
        if (a == "--port") {
            // Each branch checks its own value; a known flag with a bad value falls through to
            // "bad option or value".
            o.port = v.toStdString();
        } else if (a == "--baud" && toInt(v, n) && n > 0) {
            o.baud = n;
        } else if (a == "--tick-ms" && toInt(v, n) && n > 0) {
            o.tickMs = n;
        } else if (a == "--timeout" && toDouble(v, d) && d > 0) {
            o.timeoutSeconds = d;
        } else if (a == "--out") {
            o.out = v.toStdString();
        } else if (a == "--samples" && toInt(v, n)) {
            o.samples = n;
        } else if (a == "--interval") {
            o.interval = v.toStdString();
        } else if (a == "--start-mode" && toInt(v, n)) {
            o.startMode = n;
        } else if (a == "--start") {
            o.start = v.toStdString();
        } else if (a == "--unit" && v.size() == 1 && QString("CFcf").contains(v[0])) {
            o.unit = v[0].toLatin1();
        } else if (a == "--high" && channelValue(v, cv)) {
            o.high.push_back(cv);
        } else if (a == "--low" && channelValue(v, cv)) {
            o.low.push_back(cv);
        } else if (a == "--clock") {
            o.clock = v.toStdString();
        } else if (a == "--id") {
            o.id = v.toStdString();
        } else if (a == "--sleep" && (v == "0" || v == "1")) {
            o.sleep = v.toInt();
        } else {
            error = "bad option or value: " + a.toStdString() + " " + v.toStdString();
            return false;
        }
    }
    for (const QString& p : positional) o.files.push_back(p.toStdString());
    if (command == "download") {
        if (o.port.empty() || o.out.empty())
            return error = "download needs --port and --out", false;
    } else if (command == "program") {
        if (o.port.empty()) return error = "program needs --port", false;
        if (o.start && o.startMode)
            return error = "--start and --start-mode exclude each other", false;
    } else if (command == "convert") {
        if (o.files.size() != 2) return error = "convert needs IN and OUT", false;
    } else if (command == "info") {
        if (o.files.size() != 1) return error = "info needs FILE", false;
    } else {
        error = "unknown command: " + command.toStdString();
        return false;
    }
    // Checked after the command, so an unknown command is reported first.
    if (o.fromPreset && command != "program")
        return error = "--from-preset belongs to program", false;
    // Only convert and info take file arguments.
    if (command != "convert" && command != "info" && !o.files.empty())
        return error = "unexpected argument: " + o.files.front(), false;
    return true;
}

// Analysis and archive options are set by their own parsers, so they are dispatched first;
// parseOptions accepts no other command here, so what remains at the end is info.
int run(const Options& o) {
    if (o.analysis) return runAnalysis(*o.analysis);
    if (o.archive) return runArchiveCommand(*o.archive);
    if (o.command == "download") return download(o);
    if (o.command == "program") return program(o);
    if (o.command == "convert") return convert(o);
    if (isOutputCommand(QString::fromStdString(o.command))) return runOutputCommand(o);
    return info(o);
}

} // namespace yavlo::cli
