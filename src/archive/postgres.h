#pragma once
// A connection to a PostgreSQL server through libpq, and the few things the archive's server side
// asks of it: statements with bound parameters (never a value in the statement's text), results
// read as text, transactions, and COPY in PostgreSQL's binary format for the bulk of the samples.
// Only postgres.cpp includes libpq.
//
// Libpq rather than Qt's driver: Qt's PostgreSQL driver has no COPY, and measured on 1.6 million
// sample rows its fastest way in (arrays the server unnests) took 1.7 to 2.6 times as long as
// binary COPY, its batched INSERT 4.5 times (bench/sync_bench.cpp).

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace yavlo::archive::postgres {

// Values for $1, $2, ... of one statement, as text (the server converts them); a missing value is
// NULL.
class Params {
public:
    Params& text(const QString& value);
    Params& text(const std::optional<QString>& value);
    Params& textOrNull(const QString& value); // empty: NULL
    Params& integer(qint64 value);
    Params& integer(const std::optional<qint64>& value);
    Params& real(const std::optional<double>& value);
    Params& boolean(const std::optional<bool>& value);
    Params& null();
    // Bytes the server reads as text (an array literal, say).
    Params& raw(const QByteArray& value);
    int size() const { return static_cast<int>(values_.size()); }
    // For libpq: pointers into the values kept here (valid while this object is unchanged).
    std::vector<const char*> pointers() const;

private:
    std::vector<std::optional<QByteArray>> values_;
};

class Result {
public:
    Result() = default;
    explicit Result(pg_result* result, const QString& connectionError);
    ~Result();
    Result(Result&& other) noexcept;
    Result& operator=(Result&& other) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    bool ok() const { return ok_; }
    // The server's message (or the connection's), one line where it can be.
    QString error() const { return error_; }
    // The five-character SQLSTATE of a failed statement; empty when the server sent none.
    QString sqlState() const { return sqlState_; }
    // The constraint a failed statement violated, when the server named one.
    QString constraint() const { return constraint_; }

    int rows() const;
    // Rows a command changed (inserted, updated).
    qint64 affected() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    std::optional<QString> optionalText(int row, int column) const;
    qint64 integer(int row, int column) const;
    std::optional<qint64> optionalInteger(int row, int column) const;
    std::optional<double> optionalReal(int row, int column) const;
    std::optional<bool> optionalBoolean(int row, int column) const;

private:
    pg_result* result_ = nullptr;
    bool ok_ = false;
    QString error_, sqlState_, constraint_;
};

// Rows for COPY ... FROM STDIN (FORMAT binary): each value in the server's own binary form, so the
// server parses nothing.
class BinaryRows {
public:
    BinaryRows();
    void row(int fields);
    void int4(int32_t value);
    void int8(int64_t value);
    void float8(double value);
    // A timestamp without time zone from seconds since 1970-01-01 00:00:00 of the same wall-clock
    // reading.
    void timestamp(int64_t secondsSince1970);
    void bytes(const QByteArray& value);
    void null();
    // What is ready to send (the header first); taken() empties it.
    const QByteArray& data() const { return data_; }
    void taken() { data_.clear(); }
    // The end marker.
    void finish();

private:
    QByteArray data_;
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to the server named by `url` (a postgresql:// address; empty: the PG* variables
    // alone), which libpq completes from the PG* variables and ~/.pgpass as it always does.
    // False with error() when the server cannot be reached or refuses the login.
    bool open(const QString& url, const QString& applicationName);
    bool isOpen() const;
    void close();
    // Whether the connection was lost (a failed statement on a good connection is not that).
    bool isBroken() const;
    QString error() const { return error_; }

    Result exec(const QString& sql);
    Result exec(const QString& sql, const Params& params);
    Result begin();
    Result commit();
    void rollback();

    // Runs `copySql` (a COPY ... FROM STDIN (FORMAT binary)) and sends the rows `fill` puts into
    // the Copy it is given; `fill` calls sendIfLarge() between rows to keep the memory small and
    // returns true once every row is in. Ok when the server took them all; when `fill` gives up,
    // the server keeps none.
    class Copy {
    public:
        BinaryRows rows;
        // Sends what is in `rows` once it is large enough; false when the server stopped taking.
        bool sendIfLarge();

    private:
        friend class Connection;
        pg_conn* conn_ = nullptr;
        bool failed_ = false;
        bool send();
    };
    template <typename Fill> Result copy(const QString& copySql, Fill&& fill) {
        Copy c;
        Result started = startCopy(copySql, c);
        if (!started.ok()) return started;
        const bool filled = fill(c);
        return endCopy(c, filled);
    }

private:
    Result startCopy(const QString& sql, Copy& copy);
    Result endCopy(Copy& copy, bool filled);
    QString connectionError() const;

    pg_conn* conn_ = nullptr;
    QString error_;
};

// What a postgresql:// address names, completed the way libpq completes it (the PG* variables, then
// its own defaults).
struct AddressParts {
    QString user, host, port, database;
    bool hasPassword = false; // the address itself holds one
};
// False with `error` when libpq cannot read `url` (empty: the PG* variables alone).
bool readAddress(const QString& url, AddressParts& out, QString& error);

// SQLSTATE classes and codes the archive's server side tells apart.
inline constexpr const char* kUniqueViolation = "23505";
inline constexpr const char* kInsufficientPrivilege = "42501";
// Class 08 (connection exception), 28 (invalid authorisation), 53 (insufficient resources), 57
// (operator intervention: the server shutting down): the server is not there for us.
bool isUnavailable(const QString& sqlState);

// An array literal of plain words (hex hashes): "{a,b,c}".
QByteArray wordArray(const std::vector<QString>& words);

} // namespace yavlo::archive::postgres
