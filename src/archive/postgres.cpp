/*
 * Wraps libpq for the archive's server side. Params turns each value into a text buffer, or into
 * no buffer for NULL, and hands libpq pointers to them. Result owns one PGresult and, on failure,
 * builds a one-line message from the server's primary text and detail, keeping the SQLSTATE and
 * constraint name. BinaryRows builds the byte stream of a binary COPY. A Connection drives that
 * stream in three steps, startCopy, the caller's fill and endCopy, and sends pieces in between.
 * readAddress resolves an address the way libpq would, without connecting.
 */
#include "archive/postgres.h"

#include <libpq-fe.h>

#include <QStringList>
#include <QtEndian>
#include <cstdlib>
#include <cstring>

namespace yavlo::archive::postgres {

namespace {

// Seconds from 1970-01-01 to 2000-01-01, where PostgreSQL's timestamps count from.
constexpr int64_t kPostgresEpoch = 946684800;
// sendIfLarge holds rows back until the buffer reaches this size (1 MiB), so every PQputCopyData
// call but the last carries at least this much.
constexpr qsizetype kCopyPiece = 1 << 20;

// Trims first, so leading blank lines are not taken as the first line; for example "\n  relation
// missing\nhint" gives "relation missing".
QString firstLine(const char* text) {
    return QString::fromUtf8(text).trimmed().section(QLatin1Char('\n'), 0, 0);
}

// The binary COPY format wants every integer in network byte order; for example int32 4 becomes
// the bytes 00 00 00 04.
template <typename T> void appendBigEndian(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

} // namespace

// UTF-8 matches the client_encoding that open() sets at login, so the server reads the bytes as
// sent.
Params& Params::text(const QString& value) {
    values_.push_back(value.toUtf8());
    return *this;
}

Params& Params::text(const std::optional<QString>& value) {
    return value ? text(*value) : null();
}

// An empty string becomes NULL rather than '', for example for an optional name left blank.
Params& Params::textOrNull(const QString& value) {
    return value.isEmpty() ? null() : text(value);
}

Params& Params::integer(qint64 value) {
    values_.push_back(QByteArray::number(value));
    return *this;
}

Params& Params::integer(const std::optional<qint64>& value) {
    return value ? integer(*value) : null();
}

// 17 significant digits are enough for any double to read back bit for bit from its text.
Params& Params::real(const std::optional<double>& value) {
    if (!value) return null();
    values_.push_back(QByteArray::number(*value, 'g', 17));
    return *this;
}

Params& Params::boolean(const std::optional<bool>& value) {
    if (!value) return null();
    // "t" and "f" are forms PostgreSQL's boolean input accepts.
    values_.push_back(*value ? QByteArrayLiteral("t") : QByteArrayLiteral("f"));
    return *this;
}

Params& Params::raw(const QByteArray& value) {
    values_.push_back(value);
    return *this;
}

Params& Params::null() {
    values_.emplace_back(std::nullopt);
    return *this;
}

// A null pointer is how PQexecParams marks a parameter as SQL NULL; the others point into values_.
std::vector<const char*> Params::pointers() const {
    std::vector<const char*> out;
    out.reserve(values_.size());
    for (const std::optional<QByteArray>& v : values_) out.push_back(v ? v->constData() : nullptr);
    return out;
}

// A null result, which libpq gives when it could not even build one, counts as a fatal error
// carrying the connection's message. PGRES_COPY_IN counts as success because that is what a COPY
// ... FROM STDIN returns when the server is ready for data. The message reads "primary (detail)",
// falling back to the connection's text when the server sent no primary message.
Result::Result(pg_result* result, const QString& connectionError) : result_(result) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    ok_ = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN;
    if (ok_) return;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    error_ = primary ? firstLine(primary) : connectionError;
    if (const char* detail = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL) : nullptr)
        error_ += QStringLiteral(" (") + firstLine(detail) + QLatin1Char(')');
    if (const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr)
        sqlState_ = QString::fromLatin1(state);
    if (const char* c = result ? PQresultErrorField(result, PG_DIAG_CONSTRAINT_NAME) : nullptr)
        constraint_ = QString::fromUtf8(c);
    // The primary text can be blank after trimming, which would otherwise leave an empty message.
    if (error_.isEmpty()) error_ = QStringLiteral("the statement failed");
}

Result::~Result() {
    if (result_) PQclear(result_);
}

// The moved-from object gives up its result, so only one destructor calls PQclear on it.
Result::Result(Result&& other) noexcept
    : result_(other.result_), ok_(other.ok_), error_(std::move(other.error_)),
      sqlState_(std::move(other.sqlState_)), constraint_(std::move(other.constraint_)) {
    other.result_ = nullptr;
}

// Frees the result held here before taking the other's; the self check keeps a self-move from
// clearing the result it would then keep.
Result& Result::operator=(Result&& other) noexcept {
    if (this != &other) {
        if (result_) PQclear(result_);
        result_ = other.result_;
        other.result_ = nullptr;
        ok_ = other.ok_;
        error_ = std::move(other.error_);
        sqlState_ = std::move(other.sqlState_);
        constraint_ = std::move(other.constraint_);
    }
    return *this;
}

// A failed result reads as having no rows, so a loop over rows() does nothing on failure.
int Result::rows() const {
    return ok_ && result_ ? PQntuples(result_) : 0;
}

qint64 Result::affected() const {
    // PQcmdTuples gives the count from the command tag ("INSERT 0 3" gives "3") and an empty
    // string for commands without one, which strtoll reads as 0.
    return result_ ? std::strtoll(PQcmdTuples(result_), nullptr, 10) : 0;
}

// These readers go straight to result_, so they are meant for a result that is ok() and for a row
// below rows().
bool Result::isNull(int row, int column) const {
    return PQgetisnull(result_, row, column) != 0;
}

QString Result::text(int row, int column) const {
    return QString::fromUtf8(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}

std::optional<QString> Result::optionalText(int row, int column) const {
    if (isNull(row, column)) return std::nullopt;
    return text(row, column);
}

qint64 Result::integer(int row, int column) const {
    // Reads the text form in base 10; a NULL reads as an empty string and so as 0, which is why
    // optionalInteger checks isNull first.
    return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
}

std::optional<qint64> Result::optionalInteger(int row, int column) const {
    if (isNull(row, column)) return std::nullopt;
    return integer(row, column);
}

std::optional<double> Result::optionalReal(int row, int column) const {
    if (isNull(row, column)) return std::nullopt;
    // The server writes real numbers in the C locale's form whatever ours is.
    return QByteArray(PQgetvalue(result_, row, column)).toDouble();
}

std::optional<bool> Result::optionalBoolean(int row, int column) const {
    if (isNull(row, column)) return std::nullopt;
    // In text results a boolean comes back as "t" or "f", so only the first character is looked
    // at.
    return PQgetvalue(result_, row, column)[0] == 't';
}

BinaryRows::BinaryRows() {
    // The fixed 11-byte signature of binary COPY, with its length given because it contains a zero
    // byte, then a 32-bit flags word and a 32-bit header-extension length, both zero.
    data_.append("PGCOPY\n\377\r\n\0", 11);
    appendBigEndian<uint32_t>(data_, 0); // flags
    appendBigEndian<uint32_t>(data_, 0); // no header extension
}

// Each tuple opens with a 16-bit field count, and exactly that many fields must follow before the
// next row() or finish().
void BinaryRows::row(int fields) {
    appendBigEndian<int16_t>(data_, static_cast<int16_t>(fields));
}

// Every field is a 32-bit byte length followed by that many bytes.
void BinaryRows::int4(int32_t value) {
    appendBigEndian<int32_t>(data_, 4);
    appendBigEndian<int32_t>(data_, value);
}

void BinaryRows::int8(int64_t value) {
    appendBigEndian<int32_t>(data_, 8);
    appendBigEndian<int64_t>(data_, value);
}

// memcpy reads the double's bits as an integer without breaking aliasing rules; the server takes
// the IEEE bits in big-endian order.
void BinaryRows::float8(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendBigEndian<int32_t>(data_, 8);
    appendBigEndian<uint64_t>(data_, bits);
}

// The server counts microseconds from 2000-01-01; for example 946684801 (one second past that)
// gives 1000000.
void BinaryRows::timestamp(int64_t secondsSince1970) {
    int8((secondsSince1970 - kPostgresEpoch) * 1000000);
}

// The length prefix is 32-bit, so one value is limited to what fits there.
void BinaryRows::bytes(const QByteArray& value) {
    appendBigEndian<int32_t>(data_, static_cast<int32_t>(value.size()));
    data_.append(value);
}

// A length of -1 with no bytes after it is NULL in this format.
void BinaryRows::null() {
    appendBigEndian<int32_t>(data_, -1);
}

// A field count of -1 where the next row would begin marks the end of the data.
void BinaryRows::finish() {
    appendBigEndian<int16_t>(data_, -1);
}

Connection::~Connection() {
    close();
}

bool Connection::open(const QString& url, const QString& applicationName) {
    close();
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray name = applicationName.toUtf8();
    std::vector<const char*> keys, values;
    // A server that does not answer is given up after a while rather than waited for forever;
    // PGCONNECT_TIMEOUT and the address itself may say otherwise.
    if (qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT")) {
        keys.push_back("connect_timeout");
        values.push_back("10");
    }
    keys.push_back("fallback_application_name");
    values.push_back(name.constData());
    if (!url.isEmpty()) {
        keys.push_back("dbname");
        values.push_back(urlBytes.constData());
    }
    // Text in and out is UTF-8 whatever the server's or the client's default; given at login,
    // where a connection pooler keeps it per client.
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
    // PQconnectdbParams returns an object even on failure; its message is read into error_ before
    // PQfinish frees it.
    if (PQstatus(conn_) == CONNECTION_OK) {
        // The server's notices are not the user's business (errors come with the statements).
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        error_.clear();
        return true;
    }
    error_ = connectionError();
    PQfinish(conn_);
    conn_ = nullptr;
    return false;
}

bool Connection::isOpen() const {
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

void Connection::close() {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
}

bool Connection::isBroken() const {
    return !conn_ || PQstatus(conn_) != CONNECTION_OK;
}

// Lines are trimmed and blank ones dropped; for example two lines "connection to server at h
// failed:" and "Connection refused" become one line joined by a space.
QString Connection::connectionError() const {
    if (!conn_) return QStringLiteral("not connected");
    // Libpq's text may span lines (one per address tried); they read well joined.
    QStringList lines;
    for (const QString& line : QString::fromUtf8(PQerrorMessage(conn_)).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    return lines.isEmpty() ? QStringLiteral("the connection failed") : lines.join(QLatin1Char(' '));
}

// The connection's message is captured just after the call; Result uses it only when the server
// sent no primary message.
Result Connection::exec(const QString& sql) {
    if (!conn_) return Result(nullptr, QStringLiteral("not connected"));
    PGresult* r = PQexec(conn_, sql.toUtf8().constData());
    return Result(r, connectionError());
}

Result Connection::exec(const QString& sql, const Params& params) {
    if (!conn_) return Result(nullptr, QStringLiteral("not connected"));
    const std::vector<const char*> values = params.pointers();
    // No parameter types are given, so the server infers them from the statement; all values go as
    // text and results come back as text (the final 0).
    PGresult* r = PQexecParams(conn_, sql.toUtf8().constData(), params.size(), nullptr,
                               values.data(), nullptr, nullptr, 0);
    return Result(r, connectionError());
}

Result Connection::begin() {
    return exec(QStringLiteral("BEGIN"));
}

Result Connection::commit() {
    return exec(QStringLiteral("COMMIT"));
}

// Skipped on a dead connection, where it could only fail; its result is discarded.
void Connection::rollback() {
    if (isOpen()) exec(QStringLiteral("ROLLBACK"));
}

// After a failure every later send is refused, so endCopy will abandon the COPY. After a send the
// buffer is emptied, so the header goes out only once, in the first piece.
bool Connection::Copy::send() {
    if (failed_) return false;
    if (rows.data().isEmpty()) return true;
    if (PQputCopyData(conn_, rows.data().constData(), static_cast<int>(rows.data().size())) != 1) {
        failed_ = true;
        return false;
    }
    rows.taken();
    return true;
}

// Below kCopyPiece nothing is sent and true is returned, so a fill loop can call this after every
// row.
bool Connection::Copy::sendIfLarge() {
    return rows.data().size() < kCopyPiece || send();
}

// Copy::send needs the connection pointer; the exec returns PGRES_COPY_IN, which Result treats as
// ok.
Result Connection::startCopy(const QString& sql, Copy& copy) {
    copy.conn_ = conn_;
    return exec(sql);
}

// When filled, the end marker is added and whatever remains is flushed. Otherwise, or when a send
// failed, PQputCopyEnd gets an error message, so the server fails the whole COPY. The first result
// is the COPY's outcome. The rest are drained so the connection can take the next statement.
Result Connection::endCopy(Copy& copy, bool filled) {
    if (filled) {
        copy.rows.finish();
        copy.send();
    }
    // Anything but a complete set of rows is abandoned: the server then takes none of them.
    const bool complete = filled && !copy.failed_;
    PQputCopyEnd(conn_, complete ? nullptr : "abandoned");
    Result last(PQgetResult(conn_), connectionError());
    while (PGresult* more = PQgetResult(conn_)) PQclear(more);
    if (!complete && last.ok())
        return Result(nullptr, QStringLiteral("the rows were not all sent"));
    return last;
}

// A value is looked for first among the options parsed from url, then among libpq's defaults (the
// PG* variables and built-ins). hasPassword looks only at the parsed options. With an empty url
// only the defaults count. A missing host falls back to hostaddr and a missing database to the
// user name, as libpq does.
bool readAddress(const QString& url, AddressParts& out, QString& error) {
    out = {};
    PQconninfoOption* given = nullptr;
    if (!url.isEmpty()) {
        char* message = nullptr;
        given = PQconninfoParse(url.toUtf8().constData(), &message);
        if (!given) {
            error = message ? QString::fromUtf8(message).trimmed()
                            : QStringLiteral("libpq cannot read it");
            PQfreemem(message);
            return false;
        }
    }
    PQconninfoOption* defaults = PQconndefaults();
    const auto value = [&](const char* keyword) -> QString {
        for (PQconninfoOption* o = given; o && o->keyword; ++o)
            if (std::strcmp(o->keyword, keyword) == 0 && o->val && *o->val)
                return QString::fromUtf8(o->val);
        for (PQconninfoOption* o = defaults; o && o->keyword; ++o)
            if (std::strcmp(o->keyword, keyword) == 0 && o->val && *o->val)
                return QString::fromUtf8(o->val);
        return {};
    };
    for (PQconninfoOption* o = given; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) out.hasPassword = true;
    out.user = value("user");
    out.host = value("host");
    if (out.host.isEmpty()) out.host = value("hostaddr");
    out.port = value("port");
    out.database = value("dbname");
    if (out.database.isEmpty()) out.database = out.user;
    if (given) PQconninfoFree(given);
    if (defaults) PQconninfoFree(defaults);
    return true;
}

// Matches by class prefix: "08006" and "57P01" count as unavailable, "23505" does not.
bool isUnavailable(const QString& sqlState) {
    return sqlState.startsWith(QLatin1String("08")) || sqlState.startsWith(QLatin1String("28")) ||
           sqlState.startsWith(QLatin1String("53")) || sqlState.startsWith(QLatin1String("57"));
}

// Words go in unquoted and unescaped, so only plain words such as hex hashes are meant for it;
// {"ab","cd"} gives "{ab,cd}" and an empty vector gives "{}".
QByteArray wordArray(const std::vector<QString>& words) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(words.size()) * 65 + 2);
    out += '{';
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) out += ',';
        out += words[i].toLatin1();
    }
    out += '}';
    return out;
}

} // namespace yavlo::archive::postgres
