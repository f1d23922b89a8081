#pragma once
// Link-test helpers: a pseudo-terminal pair the test drives from the master side, yavlo-sim as a
// child process, and waiting on the event loop for a condition. (Named like the system's <pty.h>,
// which this folder shadows: only the POSIX calls of <stdlib.h> are used here.)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace yavlo::test {

// Runs the event loop until `done` holds or `timeoutMs` has passed; returns `done()`.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Runs the event loop for a while, whatever happens.
inline void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A pseudo-terminal pair; the test plays the device on the master side and opens the slave
// through the serial line under test.
class PtyPair {
public:
    PtyPair() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0) return;
        if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            closeMaster();
            return;
        }
        const char* name = ::ptsname(master_);
        slave_ = name ? name : "";
        // Raw slave side, so bytes written before the reader opens it are not translated.
        const int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY);
        if (fd >= 0) {
            termios t{};
            if (::tcgetattr(fd, &t) == 0) {
                ::cfmakeraw(&t);
                ::tcsetattr(fd, TCSANOW, &t);
            }
            ::close(fd);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair() { closeMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && !slave_.empty(); }
    const std::string& slavePath() const { return slave_; }
    QString slave() const { return QString::fromStdString(slave_); }
    int masterFd() const { return master_; }

    // Writes everything to the master side (the device "sends").
    bool send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 100);
            } else {
                return false;
            }
        }
        return true;
    }

    // What the serial line wrote so far, running the event loop (the writer is asynchronous)
    // until at least `atLeast` bytes have come or `timeoutMs` has passed.
    std::string receive(std::size_t atLeast, int timeoutMs = 3000) {
        std::string got;
        waitFor(
            [&] {
                char buf[4096];
                for (;;) {
                    const ssize_t n = ::read(master_, buf, sizeof buf);
                    if (n <= 0) break;
                    got.append(buf, static_cast<std::size_t>(n));
                }
                return got.size() >= atLeast;
            },
            timeoutMs);
        return got;
    }

    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slave_;
};

// yavlo-sim as a child process; `device()` is the pseudo-terminal it serves.
class SimProcess {
public:
    explicit SimProcess(const QStringList& args, const QString& program = YAVLO_SIM_PATH) {
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.start(program, args);
        if (!proc_.waitForStarted(5000)) return;
        QElapsedTimer t;
        t.start();
        while (!proc_.canReadLine() && t.elapsed() < 10000) {
            if (!proc_.waitForReadyRead(200) && proc_.state() != QProcess::Running) break;
        }
        if (proc_.canReadLine()) device_ = QString::fromLocal8Bit(proc_.readLine()).trimmed();
    }
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ok() const { return !device_.isEmpty(); }
    const QString& device() const { return device_; }
    QProcess& process() { return proc_; }
    bool running() { return proc_.state() == QProcess::Running; }
    // Waits for the simulator to exit on its own; its exit code, or -1 if it did not.
    int waitExit(int timeoutMs = 5000) {
        if (proc_.state() != QProcess::NotRunning && !proc_.waitForFinished(timeoutMs)) return -1;
        return proc_.exitCode();
    }
    void stop() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.terminate();
        if (!proc_.waitForFinished(3000)) {
            proc_.kill();
            proc_.waitForFinished(2000);
        }
    }

private:
    QProcess proc_;
    QString device_;
};

} // namespace yavlo::test
