/*
 * Turns an address the user gave into a ServerAddress, reads the [Sync] section of Yavlo.ini, and
 * rewrites its LastSync key. An address is checked for a password twice. The first check is a
 * plain text look before libpq parses it, so that no libpq message can quote the password. The
 * second is libpq's own reading afterwards, which catches other spellings. The settings reader
 * falls back to the computer's name for the site, and the writer reloads the file's current text
 * under its lock so that only LastSync changes.
 */
#include "archive/fleetsettings.h"

#include <QSysInfo>

#include "archive/postgres.h"
#include "core/config/ini.h"
#include "core/files/lockedupdate.h"

namespace yavlo::archive {

namespace {

constexpr const char* kSection = "Sync";

// Whether the address's user part ("USER:PASSWORD@", read as libpq reads it: up to the first "@"
// before any "/") or its parameters carry a password. Looked at before libpq reads the address,
// whose complaints may quote parts of it.
bool carriesPassword(const QString& url) {
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        for (qsizetype i = scheme + 3; i < url.size() && url[i] != QLatin1Char('/'); ++i) {
            if (url[i] != QLatin1Char('@')) continue;
            if (url.mid(scheme + 3, i - scheme - 3).contains(QLatin1Char(':'))) return true;
            break;
        }
    }
    // Every "&"-separated query item whose key is password counts, in any case and with spaces
    // trimmed, as in "?sslmode=require&Password=x".
    const qsizetype query = url.indexOf(QLatin1Char('?'));
    if (query >= 0) {
        for (const QString& item : url.mid(query + 1).split(QLatin1Char('&')))
            if (item.section(QLatin1Char('='), 0, 0)
                    .trimmed()
                    .compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

} // namespace

std::optional<ServerAddress> ServerAddress::from(const QString& given, const QString& origin,
                                                 QString& error) {
    // Surrounding spaces are dropped before any check, so an address of spaces alone counts as
    // none given.
    const QString url = given.trimmed();
    const QString moveIt =
        QStringLiteral("Yavlo never takes a password from an address: remove it there and put it "
                       "into ~/.pgpass or PGPASSWORD");
    if (url.isEmpty()) {
        if (qEnvironmentVariableIsEmpty("PGHOST") && qEnvironmentVariableIsEmpty("PGHOSTADDR") &&
            qEnvironmentVariableIsEmpty("PGSERVICE") && qEnvironmentVariableIsEmpty("PGDATABASE")) {
            error = QStringLiteral(
                "no server named: give --to postgresql://USER@HOST:PORT/DB, set Server in "
                "[Sync] of Yavlo.ini, or set PGHOST");
            return std::nullopt;
        }
    } else {
        if (!url.startsWith(QLatin1String("postgresql://")) &&
            !url.startsWith(QLatin1String("postgres://"))) {
            error = QStringLiteral("the server address of %1 is not a postgresql:// address "
                                   "(postgresql://USER@HOST:PORT/DB)")
                        .arg(origin);
            return std::nullopt;
        }
        if (carriesPassword(url)) {
            error = QStringLiteral("the server address of %1 holds a password. %2.")
                        .arg(origin, moveIt);
            return std::nullopt;
        }
    }
    postgres::AddressParts parts;
    QString reason;
    // readAddress runs for an empty address too; libpq then fills the parts from the PG*
    // variables.
    if (!postgres::readAddress(url, parts, reason)) {
        error = QStringLiteral("the server address of %1 cannot be read: %2").arg(origin, reason);
        return std::nullopt;
    }
    if (parts.hasPassword) { // spelt in a way the look above missed
        error =
            QStringLiteral("the server address of %1 holds a password. %2.").arg(origin, moveIt);
        return std::nullopt;
    }
    ServerAddress a;
    a.url = url;
    a.shown =
        QStringLiteral("postgresql://%1@%2%3/%4")
            .arg(parts.user, parts.host,
                 parts.port.isEmpty() ? QString() : QLatin1Char(':') + parts.port, parts.database);
    return a;
}

SyncSettings readSyncSettings(const std::string& path) {
    SyncSettings s;
    config::IniFile ini;
    if (ini.load(path) == config::IniFile::Status::Ok) {
        if (const auto v = ini.get(kSection, "Server")) s.server = QString::fromStdString(*v);
        // Only the site is trimmed here; Server is kept as written and trimmed later by from().
        if (const auto v = ini.get(kSection, "Site")) s.site = QString::fromStdString(*v).trimmed();
        // A value Qt cannot parse leaves lastSync invalid, the same as no value at all.
        if (const auto v = ini.get(kSection, "LastSync"))
            s.lastSync = QDateTime::fromString(QString::fromStdString(*v), Qt::ISODateWithMs);
    }
    if (s.site.isEmpty()) s.site = defaultSiteName();
    return s;
}

bool saveLastSync(const std::string& path, const QDateTime& utc, std::string& error) {
    // The time is turned to UTC first, so the stored text is the same whatever zone the caller's
    // QDateTime carries.
    const std::string text = utc.toUTC().toString(Qt::ISODateWithMs).toStdString();
    return files::updateFile(
        path, config::IniFile::kMaxFileBytes,
        [&text](std::string& bytes, std::string&) {
            // The lambda gets the file's bytes as they are under the lock, so keys written since
            // readSyncSettings ran are kept.
            config::IniFile ini;
            ini.loadData(bytes);
            ini.set(kSection, "LastSync", text);
            bytes = ini.text();
            return true;
        },
        error);
}

QString defaultSiteName() {
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("site") : host;
}

bool isSiteName(const QString& name) {
    // size() counts UTF-16 units, so a character outside the Basic Multilingual Plane uses two of
    // the 100.
    if (name.isEmpty() || name.size() > 100) return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

} // namespace yavlo::archive
