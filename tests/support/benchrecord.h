#pragma once
// For benchmarks of the desktop program: a full one-temperature data file and a pseudo-terminal
// that nobody answers on.

#include <QApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <string>

#include "core/clock.h"

namespace yavlo::test {

// A type-1 record of 16000 samples a minute apart, dates year-month-day as the shipped
// local.ini has them.
inline void writeBenchRecord(const QString& path) {
    std::string text = "   #1\r\nDate: 2026-12-14\r\nID= BENCH\r\nSample_Rate= 00:01:00\r\n"
                       "Total_Records= 16000\r\nUnit: C\r\n";
    const uint32_t start = 852544800; // 2027-01-05 10:00:00
    char line[96];
    std::string date, time;
    for (int i = 0; i < 16000; ++i) {
        cRtc2Rtc(start + 60u * static_cast<uint32_t>(i), kYearMonthDay, date, time);
        const double v = 20.0 + 5.0 * ((i * 37) % 200) / 200.0;
        std::snprintf(line, sizeof line, "%5d  %10s %8s  %5.1f \r\n", i + 1, date.c_str(),
                      time.c_str(), v);
        text += line;
    }
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text.data(), static_cast<qint64>(text.size()));
}

// Opens a pseudo-terminal: its master side (non-blocking; -1 on failure), the slave's path in
// `slavePath`.
inline int openBenchPty(QString& slavePath) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    slavePath = QString::fromLocal8Bit(::ptsname(master));
    return master;
}

// What a benchmark of the desktop program needs before it starts: the Fusion style, a settings,
// documents and records-archive folder of its own in `scratch` (seeded with the shipped settings on
// first use), the 16000-sample file `dataPath` and a pseudo-terminal. False when no pseudo-terminal
// opens.
struct BenchProgram {
    QString dataPath, ptyPath;
    int ptyMaster = -1;
};
inline bool prepareBenchProgram(const QTemporaryDir& scratch, BenchProgram& out) {
    QApplication::setStyle("Fusion");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path()));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(scratch.path()));
    // The records archive too: measuring runs file and audit every start, which belongs in no
    // one's real audit trail.
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path()));
    qunsetenv("YAVLO_HOME");
    out.dataPath = scratch.filePath("bench16000.txt");
    writeBenchRecord(out.dataPath);
    out.ptyMaster = openBenchPty(out.ptyPath);
    return !out.ptyPath.isEmpty();
}

} // namespace yavlo::test
