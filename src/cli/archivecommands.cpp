/*
 * Implements the archive and audit subcommands. parseArchiveCommand checks the action and its
 * options against a per-action list and stores a shared ArchiveOptions. runArchiveCommand then
 * dispatches to one function per action. Each local action opens the Archive through openArchive
 * first and, where a record is needed, finds it through named. Failures map to exit codes: kUsage
 * for bad input or an unknown record, kArchiveUnavailable for archive errors, and
 * kServerUnavailable or kAuditBroken for the server and the trail. list and audit verify read a
 * ServerArchive instead when --server is given.
 */
#include "cli/archivecommands.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <memory>

#include "archive/archive.h"
#include "archive/fleetarchive.h"
#include "archive/recorder.h"
#include "cli/cliui.h"
#include "cli/commands.h"
#include "cli/synccommand.h"
#include "core/analysis/alarms.h"
#include "core/config/configpaths.h"
#include "core/config/localisation.h"
#include "core/files/replacingfile.h"

namespace yavlo::cli {

namespace {

using archive::Archive;
using archive::RecordSummary;

// Prefixes every complaint on stderr, and names the program as the audit actor and the server
// client.
constexpr const char* kProgram = "yavlo-cli";

// Results go to stdout and complaints to stderr, both as UTF-8, so redirected output holds only
// results.
void print(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
}
void complain(const QString& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, text.toUtf8().constData());
}

// What the local settings say about dates and alarm limits.
struct UserSettings {
    int dateOrder = 0;
    double high = 0.0, low = 0.0;
};

// Starts from localInit's defaults and applies the localised settings found through the resolved
// config paths. Read problems are shown through CliUi and flushed at once, before any archive is
// opened.
UserSettings userSettings() {
    CliUi ui;
    config::LocalSettings local;
    const config::ConfigPaths paths = config::resolveConfigPaths(
        QCoreApplication::applicationDirPath().toStdString(), shippedDefaultsDir());
    config::localInit(local);
    config::ReadProblems problems;
    config::localized(local, paths, problems);
    for (const config::ReadProblem& p : problems) ui.messagePopup(p.title, p.text);
    ui.flush();
    return {local.dateFormat, local.defaultHigh, local.defaultLow};
}

// The user's default limits become the alarm check that each filed record carries.
analysis::AlarmSettings defaultAlarms(const UserSettings& u) {
    return archive::defaultFilingAlarms(u.high, u.low);
}

// Opens as the current user acting through kProgram; on failure the archive's message is printed
// and the caller returns kArchiveUnavailable.
bool openArchive(Archive& a) {
    archive::OpenOptions o;
    o.actor = archive::Actor::current(QString::fromLatin1(kProgram));
    if (a.open(o)) return true;
    complain(a.message());
    return false;
}

// "YYYY-MM-DD" (the day's first or last second) or "YYYY-MM-DD HH:MM[:SS]" (or with a "T") as
// the archive's "YYYY-MM-DD HH:MM:SS"; empty for anything else.
QString wallClockBound(const QString& text, bool endOfDay) {
    // A bare date is tried first. Otherwise each "T" becomes a blank, and the form with seconds is
    // tried before the form with minutes. Example: a date with endOfDay gains " 23:59:59", and
    // "YYYY-MM-DDT10:05" becomes "YYYY-MM-DD 10:05:00".
    const QString t = text.trimmed();
    if (const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd")); d.isValid())
        return d.toString(QStringLiteral("yyyy-MM-dd")) +
               (endOfDay ? QStringLiteral(" 23:59:59") : QStringLiteral(" 00:00:00"));
    QString s = t;
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(format));
        if (dt.isValid()) return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return {};
}

// Seconds as HH:MM:SS with hours not wrapped at 24. Example: 3725 gives "01:02:05" and 90000 gives
// "25:00:00"; no interval gives "-".
QString intervalText(const std::optional<int>& seconds) {
    if (!seconds) return QStringLiteral("-");
    return QStringLiteral("%1:%2:%3")
        .arg(*seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(*seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(*seconds % 60, 2, 10, QLatin1Char('0'));
}

// An empty string and an absent optional both become JSON null, so a missing field is never
// written as "".
QJsonValue orNull(const QString& s) {
    return s.isEmpty() ? QJsonValue() : QJsonValue(s);
}
template <typename T> QJsonValue orNull(const std::optional<T>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}

QJsonObject recordJson(const RecordSummary& r) {
    // source.time is written in UTC with milliseconds, and an invalid time becomes null.
    const bool download = r.source.kind == archive::Source::Kind::Download;
    QJsonObject source{
        {"kind", download ? "download" : "file"},
        {"port", orNull(r.source.port)},
        {"time", r.source.time.isValid()
                     ? QJsonValue(r.source.time.toUTC().toString(Qt::ISODateWithMs))
                     : QJsonValue()},
        {"path", orNull(r.source.path)},
        {"complete", orNull(r.source.complete)},
    };
    // A record filed without an alarm check has no alarm object: it is null here, "not checked" in
    // show and "-" in list.
    QJsonValue alarm;
    if (r.alarm) {
        const archive::AlarmRecord& a = *r.alarm;
        alarm = QJsonObject{{"channel", a.channel}, {"high", orNull(a.high)},
                            {"low", orNull(a.low)}, {"condition", a.condition},
                            {"errors", a.errors},   {"samples", a.samples},
                            {"events", a.events},   {"first", orNull(a.first)},
                            {"longest", a.longest}, {"time_in_alarm_s", a.seconds}};
    }
    return QJsonObject{
        {"sha256", r.sha256},
        {"logger", r.logger},
        {"model", r.model},
        {"device_type", r.deviceType},
        {"interval_s", orNull(r.intervalSeconds)},
        {"unit", orNull(r.unit)},
        {"total_records", orNull(r.totalRecords)},
        {"samples", r.samples},
        {"first", orNull(r.first)},
        {"last", orNull(r.last)},
        {"zone", orNull(r.zone)},
        {"utc_offset_s", orNull(r.utcOffsetSeconds)},
        {"source", source},
        {"filed", r.filedUtc},
        {"host", r.host},
        {"user", r.login},
        {"alarm", alarm},
        {"note", r.note},
    };
}

// When no sample was in alarm, the counts and times are replaced by "no alarm".
QString alarmText(const RecordSummary& r) {
    if (!r.alarm) return QStringLiteral("not checked");
    const archive::AlarmRecord& a = *r.alarm;
    const auto limit = [](const std::optional<double>& v) {
        return v ? QString::number(*v, 'f', 1) : QStringLiteral("off");
    };
    // Condition 1 reads "either limit" and 0 "every enabled limit", and a limit that was not set
    // reads "off".
    QString text = QStringLiteral("channel %1, high %2, low %3, %4, error codes %5: ")
                       .arg(a.channel)
                       .arg(limit(a.high), limit(a.low),
                            a.condition ? QStringLiteral("either limit")
                                        : QStringLiteral("every enabled limit"),
                            a.errors ? QStringLiteral("count") : QStringLiteral("ignored"));
    if (a.samples == 0) return text + QStringLiteral("no alarm");
    return text + QStringLiteral("%1 samples in %2 events, first at %3, longest run %4, %5 in "
                                 "alarm")
                      .arg(a.samples)
                      .arg(a.events)
                      .arg(a.first)
                      .arg(a.longest)
                      .arg(QString::fromStdString(analysis::durationText(a.seconds)));
}

// A file source shows its path with native separators. A download shows its port, then its UTC
// time and its completeness when those are known.
QString sourceText(const RecordSummary& r) {
    if (r.source.kind == archive::Source::Kind::File)
        return QStringLiteral("file %1").arg(QDir::toNativeSeparators(r.source.path));
    QString text = QStringLiteral("download from %1").arg(r.source.port);
    if (r.source.time.isValid())
        text += QStringLiteral(" at %1").arg(r.source.time.toUTC().toString(Qt::ISODate));
    if (r.source.complete)
        text +=
            *r.source.complete ? QStringLiteral(" (complete)") : QStringLiteral(" (incomplete)");
    return text;
}

QString orDash(const QString& s) {
    return s.isEmpty() ? QStringLiteral("-") : s;
}

// Settings are read once and the archive is opened once for all files. Each path is made absolute
// first, so the source stored with the record does not depend on the working directory. An
// unreadable file, or one that is not a data file, sets kUsage while the remaining files are still
// filed. Any other filing failure stops at once with kArchiveUnavailable.
int add(const ArchiveOptions& o) {
    const UserSettings user = userSettings();
    Archive a;
    if (!openArchive(a)) return kArchiveUnavailable;
    int exit = kOk;
    for (const std::string& name : o.arguments) {
        const QString path = QFileInfo(QString::fromStdString(name)).absoluteFilePath();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            complain(QStringLiteral("%1: %2").arg(QString::fromStdString(name), f.errorString()));
            exit = kUsage;
            continue;
        }
        archive::Filing filing;
        filing.bytes = f.readAll();
        filing.source = archive::Source::file(path);
        filing.dateOrder = user.dateOrder;
        filing.alarms = defaultAlarms(user);
        filing.note = o.note;
        filing.auditAction = archive::AuditAction::File;
        const archive::FilingResult r = a.file(filing);
        if (r.failure == archive::Failure::NotADataFile) {
            complain(QStringLiteral("%1: %2").arg(QString::fromStdString(name), r.error));
            exit = kUsage;
            continue;
        }
        if (!r.ok()) {
            complain(r.error);
            return kArchiveUnavailable;
        }
        // r.added is false when the same bytes were filed before; the line shows the hash's first
        // 12 characters, the logger or "-", and the sample count.
        print(QStringLiteral("%1 %2 %3 %4 samples: %5\n")
                  .arg(r.added ? QStringLiteral("filed") : QStringLiteral("already filed"),
                       r.sha256.left(12), orDash(r.logger))
                  .arg(r.samples)
                  .arg(QDir::toNativeSeparators(path)));
    }
    return exit;
}

// The local list and the server list share this filter built from the same options.
archive::RecordFilter recordFilter(const ArchiveOptions& o) {
    archive::RecordFilter filter;
    filter.logger = o.logger;
    filter.model = o.model;
    filter.from = o.from;
    filter.to = o.to;
    filter.withAlarm = o.withAlarm;
    filter.text = o.text;
    return filter;
}

// The records as list prints them; from a server each with the site that sent it.
void printRecords(const std::vector<archive::FleetRecord>& records, bool withSite, bool json) {
    // JSON output is one indented array; rows carry a site member only when they come from a
    // server.
    if (json) {
        QJsonArray array;
        for (const archive::FleetRecord& f : records) {
            QJsonObject o = recordJson(f.record);
            if (withSite) o.insert(QStringLiteral("site"), f.site);
            array.append(o);
        }
        print(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
        return;
    }
    // A negative width pads on the right and a positive one on the left, so SAMPLES is
    // right-aligned to 7. The header goes through the same template so the columns line up.
    const QString row = QStringLiteral("%1%2  %3  %4  %5  %6  %7  %8  %9\n");
    const auto site = [&](const QString& text) {
        return withSite ? QStringLiteral("%1  ").arg(text, -16) : QString();
    };
    print(row.arg(site(QStringLiteral("SITE")))
              .arg(QStringLiteral("SHA256"), -12)
              .arg(QStringLiteral("LOGGER"), -14)
              .arg(QStringLiteral("MODEL"), -11)
              .arg(QStringLiteral("FIRST"), -19)
              .arg(QStringLiteral("LAST"), -19)
              .arg(QStringLiteral("SAMPLES"), 7)
              .arg(QStringLiteral("ALARM"), -5)
              .arg(QStringLiteral("NOTE")));
    for (const archive::FleetRecord& f : records) {
        const RecordSummary& r = f.record;
        // "-" when the record was filed without an alarm check, otherwise yes or no by hasAlarm.
        const QString alarm = !r.alarm       ? QStringLiteral("-")
                              : r.hasAlarm() ? QStringLiteral("yes")
                                             : QStringLiteral("no");
        print(row.arg(site(f.site))
                  .arg(r.sha256.left(12), -12)
                  .arg(orDash(r.logger), -14)
                  .arg(r.model, -11)
                  .arg(orDash(r.first), -19)
                  .arg(orDash(r.last), -19)
                  .arg(r.samples, 7)
                  .arg(alarm, -5)
                  .arg(r.note.simplified()));
    }
}

// The central server, opened for reading; the exit code in `exit` when it cannot be.
bool openServer(archive::ServerArchive& server, const ArchiveOptions& o, int& exit) {
    // A --server value that does not parse is a usage error, and a server that cannot be opened
    // gives kServerUnavailable. An empty value, from --server with no URL, is handed to
    // serverAddress like any other.
    QString error;
    const std::optional<archive::ServerAddress> address =
        serverAddress(o.server, QStringLiteral("--server"), error);
    if (!address) {
        complain(error);
        exit = kUsage;
        return false;
    }
    if (server.open(*address, QString::fromLatin1(kProgram))) return true;
    complain(server.message());
    exit = kServerUnavailable;
    return false;
}

int listServer(const ArchiveOptions& o) {
    archive::ServerArchive server;
    int exit = kOk;
    if (!openServer(server, o, exit)) return exit;
    std::vector<archive::FleetRecord> records;
    // The server's query pairs the record filter with --site, passed on even when empty.
    if (!server.list({recordFilter(o), o.site}, records)) {
        complain(server.message());
        return kServerUnavailable;
    }
    printRecords(records, true, o.json);
    return kOk;
}

int list(const ArchiveOptions& o) {
    if (o.server) return listServer(o);
    Archive a;
    if (!openArchive(a)) return kArchiveUnavailable;
    std::vector<RecordSummary> records;
    if (!a.list(recordFilter(o), records)) {
        complain(a.message());
        return kArchiveUnavailable;
    }
    std::vector<archive::FleetRecord> rows;
    rows.reserve(records.size());
    // Local rows get an empty site so that printRecords can print both kinds; each summary is
    // moved into its row.
    for (RecordSummary& r : records) rows.push_back({{}, std::move(r)});
    printRecords(rows, false, o.json);
    return kOk;
}

// The record named by the first argument; exit code in `exit` when there is none.
std::optional<RecordSummary> named(Archive& a, const ArchiveOptions& o, int& exit) {
    // A not-found or ambiguous name is the user's error and gives kUsage; any other lookup failure
    // is the archive's and gives kArchiveUnavailable.
    std::optional<RecordSummary> r = a.find(QString::fromStdString(o.arguments.front()));
    if (!r) {
        complain(a.message());
        const archive::Failure f = a.failure();
        exit = f == archive::Failure::NotFound || f == archive::Failure::Ambiguous
                   ? kUsage
                   : kArchiveUnavailable;
    }
    return r;
}

// Builds every "key: value" line first and prints them in one go; absent optionals and empty texts
// show as "-".
int show(const ArchiveOptions& o) {
    Archive a;
    if (!openArchive(a)) return kArchiveUnavailable;
    int exit = kOk;
    const std::optional<RecordSummary> found = named(a, o, exit);
    if (!found) return exit;
    const RecordSummary& r = *found;
    QString text;
    const auto line = [&](const char* key, const QString& value) {
        text += QStringLiteral("%1: %2\n").arg(QLatin1String(key), value);
    };
    line("sha256", r.sha256);
    line("logger", orDash(r.logger));
    line("model", orDash(r.model));
    line("device type", QString::number(r.deviceType));
    line("interval", intervalText(r.intervalSeconds));
    line("unit", orDash(r.unit));
    line("samples", QString::number(r.samples));
    line("total records", r.totalRecords ? QString::number(*r.totalRecords) : "-");
    line("first", orDash(r.first));
    line("last", orDash(r.last));
    line("zone", r.zone ? *r.zone : QStringLiteral("-"));
    line("utc offset", r.utcOffsetSeconds ? QStringLiteral("%1 s").arg(*r.utcOffsetSeconds)
                                          : QStringLiteral("-"));
    line("source", sourceText(r));
    line("filed", QStringLiteral("%1 by %2 on %3").arg(r.filedUtc, r.login, r.host));
    line("alarm", alarmText(r));
    line("note", orDash(r.note));
    print(text);
    return kOk;
}

// Writes the bytes exactly as filed. commit is reached only after open and the whole write
// succeed, and a failure at any of the three steps is kUsage. The confirmation goes to stderr so
// that stdout stays empty.
int exportRecord(const ArchiveOptions& o) {
    Archive a;
    if (!openArchive(a)) return kArchiveUnavailable;
    int exit = kOk;
    const std::optional<RecordSummary> r = named(a, o, exit);
    if (!r) return exit;
    const std::optional<QByteArray> bytes = a.fileBytes(r->id);
    if (!bytes) {
        complain(a.message());
        return kArchiveUnavailable;
    }
    const QString out = QFileInfo(o.out).absoluteFilePath();
    files::ReplacingFile file;
    if (!file.open(QFile::encodeName(out).toStdString()) ||
        !file.write(
            std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size()))) ||
        !file.commit()) {
        complain(QStringLiteral("%1: %2").arg(o.out, QString::fromStdString(file.error())));
        return kUsage;
    }
    std::fprintf(stderr, "%s written (%lld bytes, as filed)\n", o.out.toUtf8().constData(),
                 static_cast<long long>(bytes->size()));
    const QJsonObject details{{"format", "data file"}, {"bytes", bytes->size()}};
    // The Export audit row names the absolute output path and is appended only after commit
    // succeeds. If appending fails, the file stays written but the exit code is
    // kArchiveUnavailable.
    if (!a.appendAudit(archive::AuditAction::Export, {r->logger, r->sha256, out}, details)) {
        complain(a.message());
        return kArchiveUnavailable;
    }
    return kOk;
}

int note(const ArchiveOptions& o) {
    Archive a;
    if (!openArchive(a)) return kArchiveUnavailable;
    int exit = kOk;
    const std::optional<RecordSummary> r = named(a, o, exit);
    if (!r) return exit;
    // The second argument replaces the whole note; it is the one column of a filed record the
    // schema's triggers let change.
    if (!a.setNote(r->id, QString::fromStdString(o.arguments[1]))) {
        complain(a.message());
        return kArchiveUnavailable;
    }
    return kOk;
}

int check() {
    Archive a;
    if (!openArchive(a)) return kArchiveUnavailable;
    // On success the archive's path is printed with native separators.
    if (!a.check()) {
        complain(a.message());
        return kArchiveUnavailable;
    }
    print(QStringLiteral("the archive %1 is sound\n").arg(QDir::toNativeSeparators(a.path())));
    return kOk;
}

QJsonObject auditJson(const archive::AuditRow& r) {
    const auto optional = [](const std::optional<QString>& v) {
        return v ? QJsonValue(*v) : QJsonValue();
    };
    // details is stored as JSON text and parsed back here; text that is not a JSON object becomes
    // an empty object.
    return QJsonObject{
        {"seq", r.seq},
        {"time", r.timeUtc},
        {"user", r.login},
        {"host", r.host},
        {"program", r.program},
        {"version", r.version},
        {"action", r.action},
        {"logger", optional(r.logger)},
        {"record_sha256", optional(r.recordSha256)},
        {"path", optional(r.path)},
        {"details", QJsonDocument::fromJson(r.details.toUtf8()).object()},
        {"previous_hash", r.previousHash},
        {"row_hash", r.rowHash},
    };
}

int auditList(const ArchiveOptions& o) {
    Archive a;
    if (!openArchive(a)) return kArchiveUnavailable;
    std::vector<archive::AuditRow> rows;
    // Rows are chosen by --logger and --since, which the parser has already put in the
    // "YYYY-MM-DDTHH:MM:SS" form.
    if (!a.auditRows({o.logger, o.since}, rows)) {
        complain(a.message());
        return kArchiveUnavailable;
    }
    if (o.json) {
        QJsonArray array;
        for (const archive::AuditRow& r : rows) array.append(auditJson(r));
        print(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
        return kOk;
    }
    // One line per row, with seq right-aligned to 5; the logger, the short hash and the path are
    // joined, or "-" when there are none.
    for (const archive::AuditRow& r : rows) {
        QStringList object;
        if (r.logger) object << QStringLiteral("logger ") + *r.logger;
        if (r.recordSha256) object << QStringLiteral("record ") + r.recordSha256->left(12);
        if (r.path) object << QDir::toNativeSeparators(*r.path);
        print(QStringLiteral("%1  %2  %3@%4  %5 %6  %7  %8  %9\n")
                  .arg(r.seq, 5)
                  .arg(r.timeUtc, r.login, r.host, r.program, r.version, r.action,
                       object.isEmpty() ? QStringLiteral("-") : object.join(QStringLiteral(", ")),
                       r.details));
    }
    return kOk;
}

// Each site's trail on the server (or that of --site): one line each, the broken ones on stderr.
int auditVerifyServer(const ArchiveOptions& o) {
    // An unknown --site gives kUsage and other failures kServerUnavailable. After a broken trail
    // the remaining sites are still reported, and the exit code stays kAuditBroken.
    archive::ServerArchive server;
    int exit = kOk;
    if (!openServer(server, o, exit)) return exit;
    std::vector<archive::SiteVerdict> verdicts;
    if (!server.verify(o.site, verdicts)) {
        complain(server.message());
        return server.failure() == archive::ServerArchive::Failure::NotFound ? kUsage
                                                                             : kServerUnavailable;
    }
    if (verdicts.empty()) print(QStringLiteral("no site has synced to this server yet\n"));
    for (const archive::SiteVerdict& v : verdicts) {
        if (v.verdict.isIntact()) {
            print(QStringLiteral("site \"%1\": %2\n").arg(v.site, v.verdict.text()));
            continue;
        }
        complain(QStringLiteral("site \"%1\": the audit trail is broken: %2")
                     .arg(v.site, v.verdict.text()));
        exit = kAuditBroken;
    }
    return exit;
}

int auditVerify(const ArchiveOptions& o) {
    if (o.server) return auditVerifyServer(o);
    Archive a;
    if (!openArchive(a)) return kArchiveUnavailable;
    // No verdict means the trail could not be read (kArchiveUnavailable), which is kept apart from
    // a trail that was read and is broken (kAuditBroken).
    const std::optional<archive::AuditVerdict> v = a.verifyAudit();
    if (!v) {
        complain(a.message());
        return kArchiveUnavailable;
    }
    if (!v->isIntact()) {
        complain(QStringLiteral("the audit trail is broken: %1").arg(v->text()));
        return kAuditBroken;
    }
    print(v->text() + QLatin1Char('\n'));
    return kOk;
}

} // namespace

bool isArchiveCommand(const QString& command) {
    return command == QLatin1String("archive") || command == QLatin1String("audit");
}

bool takeNoArchiveOption(QStringList& args) {
    // Removes every occurrence, not just the first, and is true when there was at least one.
    return args.removeAll(QStringLiteral("--no-archive")) > 0;
}

bool parseArchiveCommand(const QString& command, const QStringList& args, Options& options,
                         std::string& error) {
    auto o = std::make_shared<ArchiveOptions>();
    o->command = command.toStdString();
    // The action must be the first word; an option in its place is refused with the list of
    // actions.
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        error = command == QLatin1String("archive")
                    ? "archive needs add, list, show, export, note or check"
                    : "audit needs list or verify";
        return false;
    }
    o->action = args.first().toStdString();
    const QString& action = args.first();
    const bool isArchive = command == QLatin1String("archive");
    const QStringList known = isArchive
                                  ? QStringList{"add", "list", "show", "export", "note", "check"}
                                  : QStringList{"list", "verify"};
    if (!known.contains(action)) {
        error = "unknown " + command.toStdString() + " command: " + o->action;
        return false;
    }
    // The options each command takes: a flag, or an option with its value.
    QStringList flags, valued;
    // Only archive list and audit verify may read a server, so only they accept --server and
    // --site.
    const bool readsServer = (isArchive && action == QLatin1String("list")) ||
                             (!isArchive && action == QLatin1String("verify"));
    if (readsServer) valued << "--site";
    // flags and valued together are every option an action accepts, and any other is refused
    // below; show, note and check accept none.
    if (action == QLatin1String("list")) {
        flags << "--json";
        valued << "--logger";
        if (isArchive) {
            flags << "--alarm";
            valued << "--model"
                   << "--from"
                   << "--to"
                   << "--text";
        } else {
            valued << "--since";
        }
    } else if (action == QLatin1String("add")) {
        valued << "--note";
    } else if (action == QLatin1String("export")) {
        valued << "--out";
    }
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            o->arguments.push_back(a.toStdString());
            continue;
        }
        // The server's URL may be left out: then the one sync uses. No URL begins with "--".
        if (readsServer && a == QLatin1String("--server")) {
            // --server takes the next word as its URL unless that word starts with "--" or there
            // is none. server then holds an empty string, which still counts as given.
            const bool hasUrl = i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--"));
            o->server = hasUrl ? args[++i] : QString();
            continue;
        }
        if (flags.contains(a)) {
            (a == QLatin1String("--json") ? o->json : o->withAlarm) = true;
            continue;
        }
        if (!valued.contains(a)) {
            error = "bad option for " + command.toStdString() + " " + o->action + ": " +
                    a.toStdString();
            return false;
        }
        if (i + 1 >= args.size()) {
            error = a.toStdString() + " needs a value";
            return false;
        }
        const QString v = args[++i];
        if (a == QLatin1String("--logger")) {
            o->logger = v;
        } else if (a == QLatin1String("--model")) {
            o->model = v;
        } else if (a == QLatin1String("--from") || a == QLatin1String("--to")) {
            // A bare day starts at 00:00:00 for --from and ends at 23:59:59 for --to, so giving
            // one day to both covers all of it.
            const QString bound = wallClockBound(v, a == QLatin1String("--to"));
            if (bound.isEmpty()) {
                error = a.toStdString() + " takes YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\"";
                return false;
            }
            (a == QLatin1String("--from") ? o->from : o->to) = bound;
        } else if (a == QLatin1String("--since")) {
            const QString bound = wallClockBound(v, false);
            if (bound.isEmpty()) {
                error = "--since takes YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\" (UTC)";
                return false;
            }
            // The blank becomes "T", so a bound of "YYYY-MM-DD 10:00:00" is stored as
            // "YYYY-MM-DDT10:00:00".
            o->since = QString(bound).replace(QLatin1Char(' '), QLatin1Char('T'));
        } else if (a == QLatin1String("--text")) {
            // Refused here because textQuery drops words without a letter or digit, so such a
            // --text would leave no word to search for.
            if (!std::any_of(v.cbegin(), v.cend(), [](QChar c) { return c.isLetterOrNumber(); })) {
                error = "--text needs a word with a letter or digit";
                return false;
            }
            o->text = v;
        } else if (a == QLatin1String("--note")) {
            o->note = v;
        } else if (a == QLatin1String("--out")) {
            o->out = v;
        } else if (a == QLatin1String("--site")) {
            o->site = v;
        }
    }
    // The argument counts are checked only after all options are read, so options may stand
    // anywhere among the arguments.
    const std::size_t n = o->arguments.size();
    const auto wrong = [&](const char* what) {
        error = command.toStdString() + " " + o->action + " " + what;
        return false;
    };
    if (action == QLatin1String("add") && n == 0) return wrong("needs FILE...");
    if ((action == QLatin1String("show") || action == QLatin1String("export")) && n != 1)
        return wrong("needs HASH");
    if (action == QLatin1String("export") && o->out.isEmpty()) return wrong("needs --out FILE");
    if (action == QLatin1String("note") && n != 2) return wrong("needs HASH and TEXT");
    // For list, check and verify, the first stray argument is named in the message.
    if ((action == QLatin1String("list") || action == QLatin1String("check") ||
         action == QLatin1String("verify")) &&
        n != 0)
        return wrong(("takes no argument: " + o->arguments.front()).c_str());
    // --site without --server is refused, since only a server keeps records by site.
    if (!o->site.isEmpty() && !o->server) return wrong("--site needs --server");
    // fileInArchive must already be false when --no-archive was given, so add refuses that
    // combination instead of running.
    if (action == QLatin1String("add") && !options.fileInArchive)
        return wrong("files into the archive: --no-archive contradicts it");
    options.command = command.toStdString();
    options.archive = o;
    return true;
}

int runArchiveCommand(const ArchiveOptions& o) {
    const std::string& a = o.action;
    // audit has only two actions. For archive, check is the one known action left once the others
    // have failed to match.
    if (o.command == "audit") return a == "verify" ? auditVerify(o) : auditList(o);
    if (a == "add") return add(o);
    if (a == "list") return list(o);
    if (a == "show") return show(o);
    if (a == "export") return exportRecord(o);
    if (a == "note") return note(o);
    return check();
}

} // namespace yavlo::cli
