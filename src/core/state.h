#pragma once
// Logger and link state: what the logger last told us and where the conversation stands.

#include <array>
#include <cstdint>
#include <string>

namespace yavlo {

// Link status bits (gFlag).
enum : uint8_t {
    kIdentified = 0x01,
    kScheduleRead = 0x02,
    kCompleteUnsaved = 0x04,
    kClockLive = 0x10,
    kStatusAsked = 0x20,
    kStatusHandled = 0x40,
};

inline constexpr int kTokenMax = 10;    // characters of one token
inline constexpr int kRxMax = 1024;     // characters of one received line
inline constexpr int kGiveUpTicks = 5;  // an outstanding command is given up after this
inline constexpr int kSilentTicks = 15; // silence that ends a download
inline constexpr int kStopTicks = 20;   // ticks "Q" is repeated to stop a stream

// Values received from the logger (e...), the identification and the calibration values.
struct LoggerState {
    std::string eId;         // at most 14 characters (15-byte text)
    std::string eDeviceName; // at most 11 characters
    float eVersion = 2.4f;
    int currDeviceId = 1;
    int prevDeviceId = 1;
    int32_t eLength = 0;
    int32_t eSampleRate = 0;
    char eUnit = 'C';
    uint32_t eSampleTime = 0;
    int32_t eValue1 = 0, eValue2 = 0, eValue3 = 0;
    std::array<int32_t, 5> tempCaliData{};
    std::string rhCaliZstr; // at most 9 characters
    std::string rhCaliSstr; // at most 8 characters
    // Last accepted thermistor count, private to the decoding.
    int32_t lastThermistorCount = 0;
};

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

struct LinkState {
    uint8_t gFlag = 0;
    char sendCmdChar = 0;
    int cmdRecvCnt = 0;
    uint8_t fCmdFail = 0;
    int setLoggerStep = 0;
    // Pending requests.
    uint8_t keyEnd = 0, keyStart = 0, keySetId = 0, keyClock = 0, keySetAlarm = 0, keySetting = 0,
            keyTempCali = 0;
    // Download state.
    uint8_t fDownloadNow = 0, fRecvD = 0, fEndCnt = 0;
    uint8_t ticks = 0;
    // The line was lost (read/resource error): the port is closed and will be reopened.
    bool portLost = false;
    int reopenCnt = 0; // ticks since the last attempt to reopen a lost line
    std::string txBuf; // the text of the command last built
};

} // namespace yavlo
