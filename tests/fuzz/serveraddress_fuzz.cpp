// The central server's address, as given after --to or --server or in [Sync] of Yavlo.ini.
//
// Input: the address text (bytes as UTF-8, invalid ones replaced).
//
// Holds: an address taken holds no password (libpq reads none from it) and names the server
// without one; an address refused, or one libpq cannot read, is never quoted in the error where
// a password could stand in it.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "archive/fleetsettings.h"
#include "archive/postgres.h"
#include "fuzz.h"

using namespace yavlo;

namespace {

// What stands after "USER:" in the address's user part, when anything does.
QString passwordPart(const QString& url) {
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0) return {};
    const QString rest = url.mid(scheme + 3);
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at < 0) return {};
    const QString user = rest.left(at);
    const qsizetype colon = user.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : user.mid(colon + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::optional<archive::ServerAddress> a =
        archive::ServerAddress::from(text, QStringLiteral("--to"), error);
    const QString secret = passwordPart(text.trimmed());
    if (!a) {
        FUZZ_CHECK(!error.isEmpty(), "an address refused without a reason");
        FUZZ_CHECK(secret.size() < 3 || !error.contains(secret), "the error quotes \"%s\": %s",
                   secret.toUtf8().constData(), error.toUtf8().constData());
        return 0;
    }
    if (a->url.isEmpty()) return 0; // the PG* variables name the server
    archive::postgres::AddressParts parts;
    QString reason;
    FUZZ_CHECK(archive::postgres::readAddress(a->url, parts, reason), "libpq cannot read %s",
               a->url.toUtf8().constData());
    FUZZ_CHECK(!parts.hasPassword, "an address with a password was taken: %s",
               a->url.toUtf8().constData());
    FUZZ_CHECK(a->shown.startsWith(QLatin1String("postgresql://")), "shown as %s",
               a->shown.toUtf8().constData());
    return 0;
}
