#pragma once
// What the archive tests share: data files, a second connection to an archive for looking behind
// the program's back, and another program that holds an archive's write lock.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QThread>
#include <QVariant>
#include <cstdio>
#include <string>

#include "core/clock.h"

namespace yavlo::test {

// Three samples of a three-channel model (device type 10), the second with an error code.
inline const char* const kThreeChannels = "   #10\r\n"
                                          "Date: 2026-12-14\r\n"
                                          "ID= COLD4\r\n"
                                          "Sample_Rate= 00:01:00\r\n"
                                          "Total_Records= 9\r\n"
                                          "Unit: C\r\n"
                                          "    1  2026-12-14 10:00:00   23.5   -4.0   45.2 \r\n"
                                          "    2  2026-12-14 10:01:00  E03    -4.1   45.3 \r\n"
                                          "    3  2026-12-14 10:02:00  123.7  -4.2   45.4 \r\n";

// A one-temperature record (device type 1) of `values` ten minutes apart from 10:00:00 on the
// day `date` written as the data file has it.
inline QByteArray oneChannel(const std::string& id, const std::string& date,
                             std::initializer_list<double> values) {
    std::string text =
        "   #1\r\nDate: 2026-12-14\r\nID= " + id +
        "\r\nSample_Rate= 00:10:00\r\nTotal_Records= " + std::to_string(values.size()) +
        "\r\nUnit: C\r\n";
    int i = 0;
    char line[96];
    for (const double v : values) {
        std::snprintf(line, sizeof line, "%5d  %10s 10:%02d:00  %5.1f \r\n", i + 1, date.c_str(),
                      i * 10, v);
        text += line;
        ++i;
    }
    return QByteArray::fromStdString(text);
}

// A full one-temperature record of 16000 samples a minute apart, its identifier from `n`.
inline QByteArray fullRecord(int n) {
    char id[16];
    std::snprintf(id, sizeof id, "FULL%04d", n);
    std::string text = std::string("   #1\r\nDate: 2026-12-14\r\nID= ") + id +
                       "\r\nSample_Rate= 00:01:00\r\nTotal_Records= 16000\r\nUnit: C\r\n";
    const uint32_t start = 852544800; // 2027-01-05 10:00:00
    char line[96];
    std::string date, time;
    for (int i = 0; i < 16000; ++i) {
        cRtc2Rtc(start + 60u * static_cast<uint32_t>(i), kYearMonthDay, date, time);
        std::snprintf(line, sizeof line, "%5d  %10s %8s  %5.1f \r\n", i + 1, date.c_str(),
                      time.c_str(), 20.0 + ((i * 37 + n) % 200) / 20.0);
        text += line;
    }
    return QByteArray::fromStdString(text);
}

inline QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A connection of the test's own to an archive file, past the program's checks.
class RawArchive {
public:
    explicit RawArchive(const QString& path) : name_(QStringLiteral("raw-") + path) {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        d.setDatabaseName(path);
        d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        d.open();
    }
    ~RawArchive() {
        { QSqlDatabase::database(name_, false).close(); }
        QSqlDatabase::removeDatabase(name_);
    }
    // Runs one statement; its error text, empty when it went through.
    QString exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        return q.exec(sql) ? QString() : q.lastError().text();
    }
    QVariant scalar(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

private:
    QString name_;
};

// Another program (the sqlite3 shell) in a write transaction on the archive until release().
class LockHolder {
public:
    explicit LockHolder(const QString& path) {
        shell_.start(QStringLiteral("sqlite3"), {path});
        EXPECT_TRUE(shell_.waitForStarted()) << "the sqlite3 shell did not start";
        // The shell waits for the lock: the probe below holds it for an instant on each try, and
        // a shell that gave up at once would never take it.
        shell_.write(".timeout 20000\nBEGIN IMMEDIATE;\n");
        shell_.waitForBytesWritten();
        // Held once nobody else can take the write lock.
        RawArchive probe(path);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            if (!probe.exec(QStringLiteral("BEGIN IMMEDIATE")).isEmpty()) return;
            probe.exec(QStringLiteral("ROLLBACK"));
            QThread::msleep(10);
        }
        ADD_FAILURE() << "the sqlite3 shell did not take the lock";
    }
    ~LockHolder() { release(); }
    void release() {
        if (shell_.state() == QProcess::NotRunning) return;
        shell_.write("ROLLBACK;\n.quit\n");
        shell_.waitForBytesWritten();
        shell_.closeWriteChannel();
        if (!shell_.waitForFinished(10000)) shell_.kill();
        shell_.waitForFinished();
    }

private:
    QProcess shell_;
};

} // namespace yavlo::test
