// The word search of the server's list (archive list --server --text, the fleet view): whatever a
// user types becomes a text-search query of the server.
//
// Input: the search text (bytes as UTF-8, invalid ones replaced).
//
// Holds: the query holds nothing but lowercase letters and digits joined by the query's own
// operators (" <-> " inside a word, ":*" after its last piece, " & " between words), so that no
// text of the user's can become query syntax; every word with a letter or digit is in it.

#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "archive/fleetarchive.h"
#include "fuzz.h"

using namespace yavlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString query = archive::serverTextQuery(text);
    int words = 0;
    for (const QString& w :
         text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (std::any_of(w.cbegin(), w.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            ++words;
    if (words == 0) {
        FUZZ_CHECK(query.isEmpty(), "no word, yet the query \"%s\"", query.toUtf8().constData());
        return 0;
    }
    const QStringList parts = query.split(QStringLiteral(" & "));
    FUZZ_CHECK(parts.size() == words, "%d words became %d", words, int(parts.size()));
    for (const QString& part : parts) {
        FUZZ_CHECK(part.endsWith(QLatin1String(":*")), "a word without its prefix mark: %s",
                   part.toUtf8().constData());
        for (const QString& piece : part.chopped(2).split(QStringLiteral(" <-> "))) {
            FUZZ_CHECK(!piece.isEmpty(), "an empty piece in %s", query.toUtf8().constData());
            for (const QChar c : piece)
                FUZZ_CHECK(c.isLetterOrNumber() && c == c.toLower(), "'%s' in the piece %s",
                           QString(c).toUtf8().constData(), piece.toUtf8().constData());
        }
    }
    return 0;
}
