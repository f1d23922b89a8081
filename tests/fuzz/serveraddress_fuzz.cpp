// The central server's address, as given after --to or --server or in [Sync] of Yavlo.ini.
//
// Input: the address text (bytes as UTF-8, invalid ones replaced).
//
// Holds: an address taken holds no password (libpq reads none from it) and names the server
// without one; the reason an address is refused for says nothing of a password in it.

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/fleetsettings.h"
#include "archive/postgres.h"
#include "fuzz.h"

using namespace yavlo;

namespace {

// Where the address holds a password as libpq reads it: after "USER:" in the user part (up to
// the first "@" before any "/"), and the value of each "password=" parameter.
struct Span {
    qsizetype at = 0, size = 0;
};
std::vector<Span> passwords(const QString& url) {
    std::vector<Span> out;
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        for (qsizetype i = scheme + 3; i < url.size() && url[i] != QLatin1Char('/'); ++i) {
            if (url[i] != QLatin1Char('@')) continue;
            const qsizetype colon = url.indexOf(QLatin1Char(':'), scheme + 3);
            if (colon >= 0 && colon < i) out.push_back({colon + 1, i - colon - 1});
            break;
        }
    }
    for (qsizetype q = url.indexOf(QLatin1Char('?')); q >= 0;) {
        const qsizetype start = q + 1;
        qsizetype end = url.indexOf(QLatin1Char('&'), start);
        if (end < 0) end = url.size();
        const QString item = url.mid(start, end - start);
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq >= 0 &&
            item.left(eq).trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            out.push_back({start + eq + 1, item.size() - eq - 1});
        q = end < url.size() ? end : -1;
    }
    return out;
}

// Characters that change nothing of how the address reads when one stands for another.
bool isPlain(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    });
}

QString refusal(const QString& text) {
    QString error;
    return archive::ServerAddress::from(text, QStringLiteral("--to"), error) ? QString() : error;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::optional<archive::ServerAddress> a =
        archive::ServerAddress::from(text, QStringLiteral("--to"), error);
    if (!a) {
        FUZZ_CHECK(!error.isEmpty(), "an address refused without a reason");
        // The reason says nothing of a password: another one in its place gives the same.
        for (const Span& s : passwords(text)) {
            const QString secret = text.mid(s.at, s.size);
            if (secret.isEmpty() || !isPlain(secret)) continue;
            const QChar stand = secret[0] == QLatin1Char('q') ? QLatin1Char('z') : QLatin1Char('q');
            const QString other = QString(text).replace(s.at, s.size, QString(s.size, stand));
            FUZZ_CHECK(refusal(other) == error, "the reason depends on the password \"%s\": %s",
                       secret.toUtf8().constData(), error.toUtf8().constData());
        }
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
