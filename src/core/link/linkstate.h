#pragma once
// Link state: the receive buffer and where the conversation with the logger stands.

#include <array>
#include <cstdint>
#include <string>

namespace yavlo::link {

inline constexpr int kTokenMax = 10;    // characters of one token
inline constexpr int kRxMax = 1024;     // characters of one received line
inline constexpr int kGiveUpTicks = 5;  // an outstanding command is given up after this
inline constexpr int kSilentTicks = 15; // silence that ends a download
inline constexpr int kStopTicks = 20;   // ticks "Q" is repeated to stop a stream

// The receive buffer and the tokenizer's cursor.
struct RxState {
    std::array<char, kRxMax + 4> rxBuf{};
    int rxLen = 0;
    int mLast = 0; // scan cursor
    int mPre = 0;  // start of the current token
    bool istEvent = true;
    bool endOfBuf = false;
    char eCmd = 0;
};

// A calibration exchange in progress.
enum class CalibrationRequest : uint8_t {
    None,
    Write,     // send the values ("R"), then read them back
    ReadBack,  // read the values just written, to check them
    Read,      // read the values to fill the calibration window ("r")
    AwaitRead, // "r" sent for the window; the answer fills it
};

struct LinkState {
    // What the conversation has established; each is asked again once cleared.
    bool identified = false;      // the identity answer arrived
    bool scheduleRead = false;    // the schedule answer arrived
    bool statusAsked = false;     // the status command went out
    bool statusHandled = false;   // the settings were locked or unlocked by status or model
    bool completeUnsaved = false; // a complete download has not been saved yet
    bool clockLive = false;       // the logger-setting window's clock follows the PC clock

    char sendCmdChar = 0; // the command waiting for its answer (0: none)
    int cmdRecvCnt = 0;   // ticks it has waited
    uint8_t fCmdFail = 0; // no acknowledgement yet
    int setLoggerStep = 0;
    // Pending requests, turned into commands by the next idle tick.
    uint8_t keyEnd = 0, keyStart = 0, keySetId = 0, keyClock = 0, keySetAlarm = 0, keySetting = 0;
    CalibrationRequest calibration = CalibrationRequest::None;
    // Download state.
    uint8_t fDownloadNow = 0, fRecvD = 0, fEndCnt = 0;
    // "D" went out for this download: only sample lines after it are the record.
    bool dataRequested = false;
    // Sample lines of this download that were not stored: cut off at the end of the data, or
    // carrying fewer values than the model sends. Each still took its place in the logger's
    // sequence, so the samples after it keep their own times.
    int cutOffLines = 0, shortLines = 0;
    uint8_t ticks = 0;
    // The line was lost (read/resource error): the port is closed and will be reopened.
    bool portLost = false;
    int reopenCnt = 0; // ticks since the last attempt to reopen a lost line
    std::string txBuf; // the text of the command last built

    // Ask the logger who it is, its schedule and its status again.
    void requestIdentification() {
        identified = scheduleRead = statusAsked = statusHandled = false;
    }
    // A new record is on its way or the old one was dropped: nothing is left to save either.
    void forgetRecord() {
        requestIdentification();
        completeUnsaved = false;
    }
    // The user asked for a setting command that has not gone out yet.
    bool settingsPending() const {
        return keySetId || keyClock || keySetAlarm || keySetting ||
               calibration != CalibrationRequest::None;
    }
    // A download runs or a stream is being stopped: other answers would mix into it.
    bool busy() const { return fDownloadNow || keyEnd; }
};

} // namespace yavlo::link
