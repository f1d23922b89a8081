#include "serial/qtserialline.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <cstring>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace yavlo::serial {

namespace {

// Callbacks run per delivery pass before the event loop gets a turn again.
constexpr int kCallbacksPerPass = 256;

// How often, and how far apart, a port that looks taken by another program is tried again.
constexpr int kLockedPortRetries = 4;
constexpr unsigned long kLockedPortRetryMs = 50;

std::string describe(int code) {
    switch (code) {
    case QtSerialLine::kErrInvalidPort:
        return "Invalid port number";
    case QtSerialLine::kErrNotOpen:
        return "Port is not open";
    case QtSerialLine::kErrIo:
        return "Input/output error on the port";
    case QtSerialLine::kErrNoDevice:
        return "No serial device found";
    case QtSerialLine::kErrCannotOpen:
        return "Cannot open port";
    case QtSerialLine::kErrBadSetting:
        return "The port refused the line settings";
    case QtSerialLine::kErrBaudRate:
        return "Invalid baud rate";
    case QtSerialLine::kErrParity:
        return "Invalid parity";
    case QtSerialLine::kErrDataBits:
        return "Invalid number of data bits";
    case QtSerialLine::kErrStopBits:
        return "Invalid number of stop bits";
    default:
        return "Unknown serial port error";
    }
}

bool losesLine(QSerialPort::SerialPortError e) {
    return e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
           e == QSerialPort::WriteError;
}

} // namespace

QtSerialLine::QtSerialLine(PortMap map, QObject* parent) : QObject(parent), map_(std::move(map)) {}

QtSerialLine::~QtSerialLine() {
    for (auto& [n, p] : ports_) {
        if (p->serial->isOpen()) p->serial->close();
    }
}

QtSerialLine::Port& QtSerialLine::portFor(int number) {
    auto& slot = ports_[number];
    if (!slot) {
        slot = std::make_unique<Port>();
        slot->number = number;
        slot->serial = new QSerialPort(this);
        Port* p = slot.get();
        connect(p->serial, &QSerialPort::readyRead, this, [this, p] { onReadyRead(*p); });
        connect(p->serial, &QSerialPort::errorOccurred, this,
                [this, p](QSerialPort::SerialPortError e) { onError(*p, e); });
    }
    return *slot;
}

QtSerialLine::Port* QtSerialLine::findPort(int number) const {
    const auto it = ports_.find(number);
    return it == ports_.end() ? nullptr : it->second.get();
}

QString QtSerialLine::deviceOf(int port) const {
    if (const auto it = deviceOverrides_.find(port); it != deviceOverrides_.end())
        return it->second;
    return QString::fromStdString(map_.device(port));
}

void QtSerialLine::overrideDevice(int port, const QString& device) {
    if (device.isEmpty())
        deviceOverrides_.erase(port);
    else
        deviceOverrides_[port] = device;
}

int QtSerialLine::fail(int code, const std::string& text) {
    lastErrorCode_ = code;
    lastErrorText_ = text;
    return code;
}

int QtSerialLine::OpenComConfig(int port, int baudRate, int parity, int dataBits, int stopBits,
                                int inQueue, int outQueue) {
    // The queue sizes are the platform's; ours grow as needed.
    (void)inQueue;
    (void)outQueue;
    const std::string portText = "port " + std::to_string(port);
    if (port < 1 || port > PortMap::kPorts)
        return fail(kErrInvalidPort, describe(kErrInvalidPort) + ": " + std::to_string(port) +
                                         " (ports are numbered 1 to 16)");
    if (baudRate <= 0)
        return fail(kErrBaudRate, describe(kErrBaudRate) + ": " + std::to_string(baudRate));
    constexpr QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                               QSerialPort::EvenParity, QSerialPort::MarkParity,
                                               QSerialPort::SpaceParity};
    if (parity < 0 || parity > 4)
        return fail(kErrParity, describe(kErrParity) + ": " + std::to_string(parity) +
                                    " (0 none, 1 odd, 2 even, 3 mark, 4 space)");
    if (dataBits < 5 || dataBits > 8)
        return fail(kErrDataBits, describe(kErrDataBits) + ": " + std::to_string(dataBits));
    if (stopBits != 1 && stopBits != 2)
        return fail(kErrStopBits, describe(kErrStopBits) + ": " + std::to_string(stopBits));

    const QString device = deviceOf(port);
    if (device.isEmpty()) return fail(kErrNoDevice, describe(kErrNoDevice) + " for " + portText);

    Port& p = portFor(port);
    if (p.serial->isOpen()) p.serial->close();
    p.lost = false;
    p.lostPending = false;
    ++p.generation;
    p.device = device.toStdString();
    p.serial->setPortName(device);
    p.serial->setBaudRate(baudRate);
    p.serial->setParity(kParity[parity]);
    p.serial->setDataBits(static_cast<QSerialPort::DataBits>(dataBits));
    p.serial->setStopBits(stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    p.serial->setFlowControl(QSerialPort::NoFlowControl);

    p.opening = true;
    bool ok = p.serial->open(QIODevice::ReadWrite);
#ifndef Q_OS_WIN
    // A program that lets a port go closes the device before it removes its lock file: a port
    // reopened in that instant (a device plugged back at once, a reused terminal number) looks
    // taken. Held for longer than a few tries, it is.
    for (int attempt = 0;
         !ok && attempt < kLockedPortRetries && p.serial->error() == QSerialPort::PermissionError &&
         ::access(device.toLocal8Bit().constData(), R_OK | W_OK) == 0;
         ++attempt) {
        p.serial->clearError();
        QThread::msleep(kLockedPortRetryMs);
        ok = p.serial->open(QIODevice::ReadWrite);
    }
#endif
    p.opening = false;
    if (!ok) {
        const QSerialPort::SerialPortError e = p.serial->error();
        const std::string why = p.serial->errorString().toStdString();
        p.serial->clearError();
        const std::string where = portText + " (" + device.toStdString() + ")";
        if (e == QSerialPort::DeviceNotFoundError || !QFileInfo::exists(device))
            return fail(kErrNoDevice, "No serial device at " + where + ": " + why);
            // Qt reports a port another program holds (its lock file, or the exclusive mode of an
            // open terminal) as a permission error; the device's own permissions tell them apart.
#ifndef Q_OS_WIN
        if (e == QSerialPort::PermissionError &&
            ::access(device.toLocal8Bit().constData(), R_OK | W_OK) == 0)
            return fail(kErrCannotOpen,
                        "Cannot open " + where + ": the port is in use by another program");
#endif
        if (e == QSerialPort::UnsupportedOperationError)
            return fail(kErrBadSetting, describe(kErrBadSetting) + " at " + where + ": " + why);
        return fail(kErrCannotOpen, "Cannot open " + where + ": " + why);
    }
    p.serial->clearError();
    return 0;
}

void QtSerialLine::CloseCom(int port) {
    Port* p = findPort(port);
    if (!p || !p->serial->isOpen()) return;
    p->serial->flush(); // hand over what ComWrt queued, without waiting
    p->serial->close();
}

bool QtSerialLine::isOpen(int port) const {
    const Port* p = findPort(port);
    return p && p->serial->isOpen();
}

void QtSerialLine::SetComTime(int port, double seconds) {
    portFor(port).timeout = seconds;
}

double QtSerialLine::comTime(int port) const {
    const Port* p = findPort(port);
    return p ? p->timeout : 1.0;
}

int QtSerialLine::pendingCallbacks(int port) const {
    const Port* p = findPort(port);
    return p ? p->pending : 0;
}

void QtSerialLine::FlushInQ(int port) {
    Port* p = findPort(port);
    if (!p) return;
    if (p->serial->isOpen()) p->serial->clear(QSerialPort::Input);
    p->queue.clear();
    p->head = 0;
    p->crCount = 0;
    p->pending = 0;
}

void QtSerialLine::FlushOutQ(int port) {
    Port* p = findPort(port);
    if (p && p->serial->isOpen()) p->serial->clear(QSerialPort::Output);
}

void QtSerialLine::InstallComCallback(int port, std::function<void(int)> onLine) {
    portFor(port).onLine = std::move(onLine);
    scheduleDelivery();
}

void QtSerialLine::InstallLineLostCallback(std::function<void(int, const std::string&)> cb) {
    onLost_ = std::move(cb);
}

int QtSerialLine::GetInQLen(int port) {
    const Port* p = findPort(port);
    return p ? static_cast<int>(p->queue.size() - p->head) : 0;
}

void QtSerialLine::consume(Port& p, std::size_t n) {
    const char* begin = p.queue.data() + p.head;
    p.crCount -= static_cast<int>(std::count(begin, begin + n, '\r'));
    p.head += n;
    if (p.head == p.queue.size()) {
        p.queue.clear(); // keeps the capacity
        p.head = 0;
    } else if (p.head >= 65536 && p.head * 2 >= p.queue.size()) {
        p.queue.erase(0, p.head);
        p.head = 0;
    }
}

int QtSerialLine::ComRdTerm(int port, char* buffer, int maxCount, int terminator) {
    Port* p = findPort(port);
    if (!p || maxCount <= 0) return 0;
    const std::size_t avail = p->queue.size() - p->head;
    const std::size_t limit = std::min(avail, static_cast<std::size_t>(maxCount));
    const char* begin = p->queue.data() + p->head;
    const void* term = std::memchr(begin, terminator & 0xFF, limit);
    const std::size_t count =
        term ? static_cast<std::size_t>(static_cast<const char*>(term) - begin) : limit;
    std::memcpy(buffer, begin, count);
    consume(*p, term ? count + 1 : count);
    return static_cast<int>(count);
}

int QtSerialLine::ComWrt(int port, const char* data, int count) {
    Port* p = findPort(port);
    if (!p || !p->serial->isOpen()) return kErrNotOpen;
    if (count <= 0) return 0;
    const qint64 n = p->serial->write(data, count);
    return n < 0 ? kErrIo : static_cast<int>(n);
}

std::string QtSerialLine::GetRS232ErrorString(int errorCode) {
    if (errorCode == lastErrorCode_ && !lastErrorText_.empty()) return lastErrorText_;
    return describe(errorCode);
}

void QtSerialLine::pull(Port& p) {
    const qint64 avail = p.serial->bytesAvailable();
    if (avail <= 0) return;
    const std::size_t old = p.queue.size();
    p.queue.resize(old + static_cast<std::size_t>(avail));
    const qint64 got = p.serial->read(p.queue.data() + old, avail);
    p.queue.resize(old + static_cast<std::size_t>(std::max<qint64>(got, 0)));
    const int crs = static_cast<int>(
        std::count(p.queue.begin() + static_cast<std::ptrdiff_t>(old), p.queue.end(), '\r'));
    p.crCount += crs;
    p.pending += crs;
    const std::size_t queued = p.queue.size() - p.head;
    if (queued > kMaxQueue) consume(p, queued - kMaxQueue);
}

void QtSerialLine::onReadyRead(Port& p) {
    pull(p);
    if (p.pending > 0) scheduleDelivery();
}

void QtSerialLine::onError(Port& p, QSerialPort::SerialPortError error) {
    // Opening reports its own failure; DTR/RTS and similar requests fail on a pseudo-terminal and
    // do not matter here.
    if (p.opening || !losesLine(error) || p.lost || !p.serial->isOpen()) return;
    p.lost = true;
    // The OS's reason is often a leftover (a read that found the other end gone reports none).
    p.lostWhy = p.device + " (" + p.serial->errorString().toStdString() + ")";
    pull(p); // whatever Qt still holds stays readable
    // Closed from the event loop rather than from inside the port's own notification.
    QMetaObject::invokeMethod(
        this,
        [this, &p, generation = p.generation] {
            if (generation != p.generation) return; // reopened meanwhile
            if (p.serial->isOpen()) p.serial->close();
            p.serial->clearError();
            p.lostPending = true;
            scheduleDelivery();
        },
        Qt::QueuedConnection);
}

void QtSerialLine::setCallbacksSuspended(bool suspended) {
    suspended_ = suspended;
    if (!suspended_) scheduleDelivery();
}

void QtSerialLine::scheduleDelivery() {
    if (deliveryPosted_ || suspended_) return;
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(this, &QtSerialLine::deliver, Qt::QueuedConnection);
}

void QtSerialLine::deliver() {
    deliveryPosted_ = false;
    // A callback that runs a nested event loop without suspending us gets no second callback
    // inside it; the outer pass goes on when it returns.
    if (suspended_ || inCallback_) return;
    int budget = kCallbacksPerPass;
    bool more = false;
    for (auto& [number, slot] : ports_) {
        Port& p = *slot;
        // Lines already read (a drain, a flush) owe no callback.
        p.pending = std::min(p.pending, p.crCount);
        while (p.pending > 0 && p.onLine && !suspended_) {
            if (budget-- == 0) break;
            --p.pending;
            auto cb = p.onLine; // the callback may install another one
            const std::size_t queuedBefore = p.queue.size() - p.head;
            const int crsBefore = p.crCount;
            inCallback_ = true;
            cb(number);
            inCallback_ = false;
            // A line longer than one read leaves its carriage return queued: the callback that
            // took a piece without reaching it is owed another call, or the line would wait for
            // the next one to arrive.
            const std::size_t queuedAfter = p.queue.size() - p.head;
            if (queuedAfter < queuedBefore && p.crCount == crsBefore) ++p.pending;
            p.pending = std::min(p.pending, p.crCount);
        }
        if (suspended_) return;
        if (p.pending > 0 && p.onLine) {
            more = true;
            continue;
        }
        if (p.lostPending) {
            p.lostPending = false;
            if (onLost_) {
                auto cb = onLost_;
                inCallback_ = true;
                cb(number, p.lostWhy);
                inCallback_ = false;
            }
        }
    }
    if (more) scheduleDelivery();
}

} // namespace yavlo::serial
