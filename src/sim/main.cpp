// yavlo-sim: a simulated logger on a pseudo-terminal. It prints the device to open on its first
// line of output and serves until it is stopped (or until it "unplugs" itself).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "core/clock.h"
#include "core/seams.h"
#include "sim/logger.h"
#include "sim/pty.h"

using namespace yavlo;
using namespace yavlo::sim;
using Clock = std::chrono::steady_clock;

namespace {

// Set by the termination signals; the serve loop checks it.
volatile std::sig_atomic_t gStop = 0;

// Only sets the flag. The loop notices it within one poll timeout, or at once if poll returns
// EINTR.
void onSignal(int) {
    gStop = 1;
}

struct Options {
    SimConfig config;
    int pace = 0; // bytes per second; 0: as fast as the terminal takes them
    // Path of the symbolic link to the device; empty means no link.
    std::string link;
    std::string log; // where each command received is written ("-": standard error)
};

// No upper bound is checked here; callers add their own. On failure `out` is left alone, so the
// SimConfig default stays.
bool toInt(const QString& text, int min, int& out) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min) return false;
    out = v;
    return true;
}

bool parseStart(const QString& text, uint32_t& out) {
    bool ok = false;
    // Text is first tried as a plain number of at most 32 bits; anything else is read as a date
    // and a time.
    const qulonglong v = text.toULongLong(&ok);
    if (ok) {
        if (v > 0xFFFFFFFFull) return false;
        out = static_cast<uint32_t>(v);
        return true;
    }
    QString t = text.trimmed();
    // Accepts either a space or a 'T' between date and time.
    t.replace('T', ' ');
    const QStringList parts = t.split(' ', Qt::SkipEmptyParts);
    if (parts.size() != 2) return false;
    // Accepted only when rtc2CRtc returns zero.
    return rtc2CRtc(parts[0].toStdString(), parts[1].toStdString(), kYearMonthDay, out) == 0;
}

bool parseOptions(const QCoreApplication& app, Options& o, std::string& error) {
    QCommandLineParser p;
    p.setApplicationDescription(
        "A simulated data logger on a pseudo-terminal. The first line printed is the device to "
        "open. Every answer line ends with a carriage return only.");
    p.addHelpOption();
    const QCommandLineOption model("model",
                                   "Model text as the logger sends it, e.g. K113 or "
                                   "K1220V2.2 (default K113).",
                                   "TEXT", "K113");
    const QCommandLineOption id("id", "Identifier (at most 10 characters; default YS000001).",
                                "TEXT", "YS000001");
    const QCommandLineOption samples("samples", "Samples recorded (default 100).", "N", "100");
    const QCommandLineOption interval("interval", "Seconds between samples (default 60).", "S",
                                      "60");
    const QCommandLineOption start("start",
                                   "First sample's time: a compact clock value or "
                                   "\"YYYY-MM-DD HH:MM:SS\" (default: the record ends now).",
                                   "TIME");
    const QCommandLineOption unit("unit", "Temperature unit C or F (default C).", "C|F", "C");
    const QCommandLineOption wave("wave", "Shape of the readings: ramp, sine or walk.", "SHAPE",
                                  "ramp");
    const QCommandLineOption errors("errors", "Every K-th value is an error code E1..E9.", "K",
                                    "0");
    const QCommandLineOption pace("pace", "Bytes per second sent (960 is 9600 baud; 0: unpaced).",
                                  "BPS", "0");
    const QCommandLineOption link("link", "Keep a symbolic link to the device at PATH.", "PATH");
    const QCommandLineOption silent("silent", "Never answer these command letters, e.g. It.",
                                    "LETTERS");
    const QCommandLineOption stopAfter("stop-after", "A download stops after K samples.", "K");
    const QCommandLineOption garbage("garbage", "Send garbage lines between samples.");
    const QCommandLineOption overlong("overlong", "Send overlong lines between samples.");
    const QCommandLineOption unplug("unplug-after",
                                    "Vanish (close the device and exit) after K samples.", "K");
    const QCommandLineOption unasked(
        "stream-unasked",
        "Send N sample lines unasked right after answering the first command (before any "
        "download is asked for).",
        "N");
    const QCommandLineOption locked("locked", "The status answer reports locked settings.");
    const QCommandLineOption log("log",
                                 "Append every command line received to PATH, one per line "
                                 "without its carriage return (\"-\": standard error).",
                                 "PATH");
    const QCommandLineOption cutLast(
        "cut-last", "The download's last sample line stops one character early, without its "
                    "carriage return, and the logger falls silent.");
    const QCommandLineOption shortLine(
        "short-line", "The download's K-th sample line lacks its last value.", "K");
    const QCommandLineOption extraLines(
        "extra-lines", "The download sends N sample lines beyond the samples announced.", "N");
    const QCommandLineOption longLine("long-line",
                                      "The download's K-th sample line runs on to 64 KB.", "K");
    p.addOptions({model,  id,   samples, interval,  start,      unit,     wave,   errors,
                  pace,   link, silent,  stopAfter, garbage,    overlong, unplug, unasked,
                  locked, log,  cutLast, shortLine, extraLines, longLine});
    // QCommandLineParser::process handles --help and unknown options itself and ends the program.
    p.process(app);

    SimConfig& c = o.config;
    c.model = p.value(model).toStdString();
    // The model travels as one field of the space-separated identity answer, so it must be a
    // single word.
    if (c.model.empty() || c.model.size() > 10 || c.model.find(' ') != std::string::npos) {
        error = "--model takes one word of at most 10 characters";
        return false;
    }
    c.id = p.value(id).toStdString();
    // An empty id passes, and becomes an empty field in the identity answer.
    if (c.id.size() > 10 || c.id.find(' ') != std::string::npos) {
        error = "--id takes one word of at most 10 characters";
        return false;
    }
    if (!toInt(p.value(samples), 0, c.samples)) {
        error = "--samples takes a count";
        return false;
    }
    if (!toInt(p.value(interval), 1, c.interval) || c.interval > 65535) {
        error = "--interval takes 1 to 65535 seconds";
        return false;
    }
    const QString u = p.value(unit).toUpper();
    if (u != "C" && u != "F") {
        error = "--unit takes C or F";
        return false;
    }
    // The unit is accepted in either case and stored in upper case.
    c.unit = u[0].toLatin1();
    const QString w = p.value(wave);
    if (w == "ramp") {
        c.wave = Wave::Ramp;
    } else if (w == "sine") {
        c.wave = Wave::Sine;
    } else if (w == "walk") {
        c.wave = Wave::Walk;
    } else {
        error = "--wave takes ramp, sine or walk";
        return false;
    }
    if (!toInt(p.value(errors), 0, c.errorsEvery)) {
        error = "--errors takes a count";
        return false;
    }
    if (!toInt(p.value(pace), 0, o.pace)) {
        error = "--pace takes bytes per second";
        return false;
    }
    o.link = p.value(link).toStdString();
    o.log = p.value(log).toStdString();
    c.silent = p.value(silent).toStdString();
    // Options without a default are parsed only when given, so SimConfig's defaults (such as -1
    // for "never") remain otherwise.
    if (p.isSet(stopAfter) && !toInt(p.value(stopAfter), 0, c.stopAfter)) {
        error = "--stop-after takes a count";
        return false;
    }
    if (p.isSet(unplug) && !toInt(p.value(unplug), 0, c.unplugAfter)) {
        error = "--unplug-after takes a count";
        return false;
    }
    if (p.isSet(unasked) && !toInt(p.value(unasked), 0, c.streamUnasked)) {
        error = "--stream-unasked takes a count";
        return false;
    }
    if (p.isSet(shortLine) && !toInt(p.value(shortLine), 1, c.shortLine)) {
        error = "--short-line takes a sample number from 1";
        return false;
    }
    if (p.isSet(extraLines) && !toInt(p.value(extraLines), 0, c.extraLines)) {
        error = "--extra-lines takes a count";
        return false;
    }
    if (p.isSet(longLine) && !toInt(p.value(longLine), 1, c.longLine)) {
        error = "--long-line takes a sample number from 1";
        return false;
    }
    c.cutLast = p.isSet(cutLast);
    c.garbage = p.isSet(garbage);
    c.overlong = p.isSet(overlong);
    c.locked = p.isSet(locked);
    if (p.isSet(start)) {
        if (!parseStart(p.value(start), c.start)) {
            error = "--start takes a compact clock value or \"YYYY-MM-DD HH:MM:SS\"";
            return false;
        }
    } else {
        // The product is taken in 64 bits so that it cannot overflow. With 100 samples at 60 s,
        // the start lies 6000 below the current compact value; a span that reaches zero or beyond
        // gives start 0.
        const uint64_t span = static_cast<uint64_t>(c.samples) * static_cast<uint64_t>(c.interval);
        const uint32_t now = SystemClock().now();
        c.start = span >= now ? 0u : static_cast<uint32_t>(now - span);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
#ifdef __linux__
    // A simulator started by the desktop program or a test must not outlive it, however that
    // program ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    QCoreApplication app(argc, argv);
    Options opt;
    std::string error;
    // Bad options exit with 2, and setup failures below exit with 1.
    if (!parseOptions(app, opt, error)) {
        std::fprintf(stderr, "yavlo-sim: %s\n", error.c_str());
        return 2;
    }

    // sa_flags stays zero. Ignoring SIGPIPE turns writes to a vanished reader into errors instead
    // of ending the process.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    PseudoTerminal pty;
    if (!pty.open(error)) {
        std::fprintf(stderr, "yavlo-sim: %s\n", error.c_str());
        return 1;
    }
    if (!opt.link.empty()) {
        ::unlink(opt.link.c_str());
        if (::symlink(pty.slavePath().c_str(), opt.link.c_str()) != 0) {
            std::fprintf(stderr, "yavlo-sim: cannot link %s: %s\n", opt.link.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    std::FILE* log = nullptr;
    if (opt.log == "-") {
        log = stderr;
    } else if (!opt.log.empty()) {
        // Opens in append mode, so each run adds to an existing log.
        log = std::fopen(opt.log.c_str(), "ab");
        if (!log) {
            std::fprintf(stderr, "yavlo-sim: cannot write %s: %s\n", opt.log.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    // Flushed at once so that a parent reading a pipe gets the device path before serving starts.
    std::printf("%s\n", pty.slavePath().c_str());
    std::fflush(stdout);

    SystemClock pcClock;
    SimLogger logger(opt.config, pcClock.now());
    std::string in, out;
    in.reserve(256);
    out.reserve(8192);
    bool connected = false;
    Clock::time_point connectedAt{}, lastPace = Clock::now(), unplugAt{};
    bool unplugging = false;
    double budget = 0.0;
    // At most 50 ms worth of bytes, and never less than 16: pace 960 gives 48, and pace 100 gives
    // 16. This keeps a stalled loop from bursting afterwards.
    const double budgetCap = std::max(16.0, opt.pace * 0.05);

    while (!gStop) {
        // POLLOUT is asked for only while bytes wait; otherwise poll would return at once on every
        // pass.
        pollfd pfd{pty.master(), static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
        // Paced output is released in small steps; an unpaced stream refills at once.
        const bool more = logger.streaming() && !unplugging;
        // Idle passes wait 20 ms, paced output waits 2 ms, and an unpaced stream that needs
        // refilling does not wait.
        int timeout = 20;
        if (opt.pace > 0 && (more || !out.empty())) timeout = 2;
        if (opt.pace == 0 && out.empty() && more) timeout = 0;
        const int r = ::poll(&pfd, 1, timeout);
        // EINTR from a signal falls through, and the loop condition then sees gStop.
        if (r < 0 && errno != EINTR) break;
        const Clock::time_point now = Clock::now();

        if (pfd.revents & POLLHUP) {
            // Nobody has the device open: what would be sent is lost, and the stream waits.
            connected = false;
            out.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Skipping the rest of the pass means no stream lines are made while the device is
            // closed.
            continue;
        }
        if (!connected) {
            connected = true;
            connectedAt = now;
        }

        if (pfd.revents & POLLIN) {
            char buf[512];
            const ssize_t n = ::read(pty.master(), buf, sizeof buf);
            // Bytes are collected up to each CR. A stray LF stays in the line and command() strips
            // it. A line beyond 4096 bytes loses the rest, and a failed read adds nothing.
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] == '\r') {
                    if (log) {
                        std::fwrite(in.data(), 1, in.size(), log);
                        std::fputc('\n', log);
                        std::fflush(log);
                    }
                    // Refreshed before each command so that a start mode in "S" uses the current
                    // PC clock.
                    logger.setNow(pcClock.now());
                    out += logger.command(in);
                    in.clear();
                    // Someone listens now: an unasked stream follows this answer.
                    logger.startUnasked();
                } else if (in.size() < 4096) {
                    in += buf[i];
                }
            }
        }

        if (opt.pace > 0) {
            // Earns pace bytes per elapsed second: pace 960 over 20 ms adds 19.2 bytes.
            budget += opt.pace * std::chrono::duration<double>(now - lastPace).count();
            budget = std::min(budget, budgetCap);
        }
        lastPace = now;
        // Paced: only what the line could carry by now (plus one line), so that a stop command
        // is answered promptly and the byte rate holds whatever the poll granularity.
        const std::size_t ahead =
            opt.pace > 0 ? static_cast<std::size_t>(std::max(1.0, budget)) + 1 : 4096;
        while (!unplugging && out.size() < ahead && logger.streaming()) {
            logger.nextStreamLine(out);
            // Stops making lines as soon as the sample count for unplugging is reached.
            if (logger.unplugDue()) break;
        }
        if (!out.empty()) {
            std::size_t allowed = out.size();
            // The budget is truncated to whole bytes. Because a write may be partial, the budget
            // falls only by the bytes actually written.
            if (opt.pace > 0) allowed = std::min(allowed, static_cast<std::size_t>(budget));
            if (allowed > 0) {
                const ssize_t n = ::write(pty.master(), out.data(), allowed);
                if (n > 0) {
                    out.erase(0, static_cast<std::size_t>(n));
                    budget -= static_cast<double>(n);
                }
            }
        }

        // While bytes still wait, unplugAt moves forward each pass, so the 300 ms grace counts
        // from the last pass that still had output.
        if (logger.unplugDue() && (!unplugging || !out.empty())) {
            unplugging = true;
            unplugAt = now;
        }
        // Once the last line is out and the reader has taken it (a hang-up would drop what it has
        // not read, also on a busy machine), vanish; a reader that takes nothing does not hold it.
        if (unplugging && out.empty() && now - unplugAt >= std::chrono::milliseconds(300) &&
            (pty.unreadBytes() == 0 || now - unplugAt >= std::chrono::seconds(5)))
            break;
    }

    // Reached on a signal as well as on unplugging, so the link is always removed on the way out.
    pty.close();
    if (log && log != stderr) std::fclose(log);
    if (!opt.link.empty()) ::unlink(opt.link.c_str());
    return 0;
}
