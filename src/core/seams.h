#pragma once
// The three seams between the core and the outside world: the serial line, the windows and the
// PC clock. The core never includes Qt; the desktop program, the CLI and the tests each provide
// their own implementations.

#include <cstdint>
#include <functional>
#include <string>

namespace yavlo {

// What happened to the record on screen.
enum class RecordChange {
    // Another record took its place (a download begins, a file was opened, the data were
    // cleared): views adapt to its model and start its chart anew.
    Replaced,
    // The same record changed (samples arrived, a download ended, it was saved).
    Changed,
};

// The serial-line operations the link relies on. Ports are addressed by number (1..16); the
// implementation maps numbers to devices. Nothing here may block the caller: reads only take what
// is already queued.
class SerialLine {
public:
    virtual ~SerialLine() = default;

    // Negative result: an error code for GetRS232ErrorString. Zero or more: open.
    virtual int OpenComConfig(int port, int baudRate, int parity, int dataBits, int stopBits,
                              int inQueue, int outQueue) = 0;
    // Harmless when the port is not open.
    virtual void CloseCom(int port) = 0;
    virtual void SetComTime(int port, double seconds) = 0;
    virtual void FlushInQ(int port) = 0;
    virtual void FlushOutQ(int port) = 0;
    // The callback runs on the caller's (UI) thread once per received carriage return. Installing
    // again replaces the earlier callback.
    virtual void InstallComCallback(int port, std::function<void(int port)> onLine) = 0;
    // Bytes received and not yet read.
    virtual int GetInQLen(int port) = 0;
    // Reads queued bytes up to and including the first terminator, stores the bytes before it and
    // returns their count. Without a terminator in the queue it returns what is queued. Never
    // waits.
    virtual int ComRdTerm(int port, char* buffer, int maxCount, int terminator) = 0;
    // Queues the bytes for sending; returns the count queued or a negative error.
    virtual int ComWrt(int port, const char* data, int count) = 0;
    virtual std::string GetRS232ErrorString(int errorCode) = 0;
    // Names the device behind a port number (the port map's editable entries).
    virtual void setPortDevice(int port, const std::string& device) {
        (void)port;
        (void)device;
    }
    // The device a port number opens now (empty when unknown).
    virtual std::string portDevice(int port) {
        (void)port;
        return {};
    }
    // Called once when the line is lost (cable pulled, device gone). The port is already closed.
    virtual void InstallLineLostCallback(std::function<void(int port, const std::string& why)> cb) {
        (void)cb;
    }
};

// What the core asks of the windows. The defaults do nothing so that a headless caller only
// overrides what it shows.
class UiPort {
public:
    virtual ~UiPort() = default;

    // Status line: blue user message, red warning.
    virtual void sendUserMessage(const std::string& text) = 0;
    virtual void sendWarnMessage(const std::string& text) = 0;
    // Modal popups. A popup must not let another tick or serial callback run until it closes.
    virtual void messagePopup(const std::string& title, const std::string& text) = 0;
    virtual bool confirmPopup(const std::string& title, const std::string& text) = 0;

    // Main window.
    virtual void showId(const std::string& text) { (void)text; }
    virtual void showSchedule(const std::string& text) { (void)text; }
    virtual void showDateTime(const std::string& date, const std::string& time) {
        (void)date;
        (void)time;
    }
    // Locks (true) or unlocks the controls that change the logger's settings.
    // `keepLoggerButtonDimmed` is set for models whose logger-setting button stays dimmed.
    virtual void setLoggerLocked(bool locked, bool keepLoggerButtonDimmed) {
        (void)locked;
        (void)keepLoggerButtonDimmed;
    }
    // The record on screen was replaced by another or changed; every view of it (chart, cursors
    // and readouts, data table, statistics, title) shows it anew.
    virtual void recordChanged(RecordChange change) { (void)change; }
    // Samples received so far of those expected (0 when unknown).
    virtual void downloadProgress(int received, int expected) {
        (void)received;
        (void)expected;
    }
    virtual void downloadFinished(bool complete) { (void)complete; }
    // The logger was identified (true) or the line to it was lost (false): until the next
    // identification what the window shows of it is no longer the logger's.
    virtual void loggerConnection(bool connected) { (void)connected; }

    // Waits without running ticks or serial callbacks (the port scan's pauses).
    virtual void wait(double seconds) { (void)seconds; }
    // The port scan shows each port number it tries; `scanning` false when it is done.
    virtual void showScanPort(int port, bool scanning) {
        (void)port;
        (void)scanning;
    }

    // Logger-setting window.
    virtual void showLoggerClock(const std::string& date, const std::string& time) {
        (void)date;
        (void)time;
    }
    virtual void hideLoggerSetting() {}
    // A different model was identified: rebuild the logger-setting window and recall its preset.
    virtual void loggerModelChanged() {}
    // A calibration answer arrived. `fillWindow` true: fill and show the calibration window;
    // false: check the read-back against the window's fields.
    virtual void calibrationAnswer(bool fillWindow) { (void)fillWindow; }

    // A command that changes the logger (identifier and sleep, clock, alarm limits, recording,
    // calibration; its letter and its text exactly as sent, empty when the model has no form for
    // it) was acknowledged by the logger or given up on: what the audit trail records.
    virtual void settingCommandJudged(char letter, const std::string& sent, bool acknowledged) {
        (void)letter;
        (void)sent;
        (void)acknowledged;
    }
};

// The PC's wall clock as a compact clock value (seconds since 2000-01-01 00:00:00 local time).
class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual uint32_t now() const = 0;
};

// Reads the real local time of the PC.
class SystemClock final : public ClockSource {
public:
    uint32_t now() const override;
};

// A clock that tests set by hand.
class FixedClock final : public ClockSource {
public:
    explicit FixedClock(uint32_t t = 0) : value(t) {}
    uint32_t now() const override { return value; }
    uint32_t value;
};

} // namespace yavlo
