#pragma once
// The serial line on QSerialPort, event-driven on the thread that owns it (the UI thread).
//
// Received bytes go into an input queue as they arrive. Every carriage return schedules one call
// of the installed line callback; the calls run from the event loop, one at a time, never from
// inside ComWrt or another callback. Reads take only what is queued and never wait. When the
// device goes away (cable pulled, pseudo-terminal master closed) the port is closed once, the
// bytes already queued stay readable, and the line-lost callback runs once.

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/seams.h"
#include "serial/portmap.h"

namespace yavlo::serial {

class QtSerialLine : public QObject, public SerialLine {
    Q_OBJECT
public:
    // Negative results of OpenComConfig and ComWrt.
    enum Error : int {
        kErrUnknown = -1,
        kErrInvalidPort = -2, // port number outside 1..16
        kErrNotOpen = -3,
        kErrIo = -4,          // a write the device refused
        kErrNoDevice = -6,    // nothing at that port number, or the device does not exist
        kErrCannotOpen = -7,  // the device exists but cannot be opened (busy, permission)
        kErrBadSetting = -13, // the device refused the line settings
        kErrBaudRate = -14,
        kErrParity = -24,
        kErrDataBits = -34,
        kErrStopBits = -44,
    };

    // The input queue never grows past this; beyond it the oldest bytes are dropped (a device
    // that streams without carriage returns while nobody reads).
    static constexpr std::size_t kMaxQueue = std::size_t{4} << 20;

    explicit QtSerialLine(PortMap map = PortMap::detect(), QObject* parent = nullptr);
    ~QtSerialLine() override;

    int OpenComConfig(int port, int baudRate, int parity, int dataBits, int stopBits, int inQueue,
                      int outQueue) override;
    void CloseCom(int port) override;
    void SetComTime(int port, double seconds) override;
    void FlushInQ(int port) override;
    void FlushOutQ(int port) override;
    void InstallComCallback(int port, std::function<void(int port)> onLine) override;
    int GetInQLen(int port) override;
    int ComRdTerm(int port, char* buffer, int maxCount, int terminator) override;
    int ComWrt(int port, const char* data, int count) override;
    std::string GetRS232ErrorString(int errorCode) override;
    void InstallLineLostCallback(std::function<void(int port, const std::string& why)> cb) override;
    std::string portDevice(int port) override { return deviceOf(port).toStdString(); }
    // The port settings' device names: the same as overrideDevice.
    void setPortDevice(int port, const std::string& device) override {
        overrideDevice(port, QString::fromStdString(device));
    }

    // Uses `device` (any path, a pseudo-terminal included) for the port number, whatever the
    // port map says; an empty text removes the override. Takes effect at the next open.
    void overrideDevice(int port, const QString& device);
    void setPortMap(const PortMap& map) { map_ = map; }
    const PortMap& portMap() const { return map_; }
    // The device a port number opens.
    QString deviceOf(int port) const;

    // Holds the line and line-lost callbacks (while a modal popup is open); bytes keep queueing.
    // Resuming delivers what is pending.
    void setCallbacksSuspended(bool suspended);
    bool callbacksSuspended() const { return suspended_; }

    bool isOpen(int port) const;
    double comTime(int port) const;
    // Line callbacks scheduled and not yet run.
    int pendingCallbacks(int port) const;

private:
    struct Port {
        int number = 0;
        QSerialPort* serial = nullptr;
        std::string device; // as opened
        std::string queue;  // received bytes from `head` on
        std::size_t head = 0;
        int crCount = 0; // carriage returns in the queue
        int pending = 0; // callbacks owed, one per carriage return received
        std::function<void(int)> onLine;
        double timeout = 1.0;
        bool opening = false;
        int generation = 0; // counts opens, so a late loss report of an earlier one is dropped
        bool lost = false;  // the device vanished; closed once
        bool lostPending = false; // the line-lost callback is owed
        std::string lostWhy;
    };

    Port& portFor(int number);
    Port* findPort(int number) const;
    void onReadyRead(Port& p);
    void onError(Port& p, QSerialPort::SerialPortError error);
    void pull(Port& p);
    void consume(Port& p, std::size_t n);
    void scheduleDelivery();
    void deliver();
    int fail(int code, const std::string& text);

    PortMap map_;
    std::map<int, QString> deviceOverrides_;
    std::map<int, std::unique_ptr<Port>> ports_;
    std::function<void(int, const std::string&)> onLost_;
    bool suspended_ = false;
    bool inCallback_ = false;
    bool deliveryPosted_ = false;
    int lastErrorCode_ = 0;
    std::string lastErrorText_;
};

} // namespace yavlo::serial
