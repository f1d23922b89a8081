#pragma once
// The simulated logger: what it answers to each command and the sample stream it sends. No I/O
// here; main.cpp moves the bytes over the pseudo-terminal and paces them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace yavlo::sim {

enum class Wave { Ramp, Sine, Walk };

struct SimConfig {
    std::string model = "K113"; // model text as sent, optionally with "V" and a version
    std::string id = "YS000001";
    int samples = 100;  // samples recorded
    int interval = 60;  // seconds between samples
    uint32_t start = 0; // compact clock value of the first sample (PC time)
    char unit = 'C';    // 'C' or 'F'
    Wave wave = Wave::Ramp;
    int errorsEvery = 0;   // every k-th value is an error code; 0: none
    std::string silent;    // command letters never answered
    int stopAfter = -1;    // the stream stops after this many samples; <0: never
    bool garbage = false;  // garbage lines between samples
    bool overlong = false; // overlong lines between samples
    int unplugAfter = -1;  // the device vanishes after this many samples; <0: never
    int streamUnasked = 0; // sample lines sent unasked after the first command (before "D")
    bool locked = false;   // the status answer reports locked settings
    bool cutLast = false;  // the last sample line stops one character early, without its CR
    int shortLine = 0;     // this sample line (1-based) lacks its last value; 0: none
    int extraLines = 0;    // the download sends this many sample lines beyond those announced
    int longLine = 0;      // this sample line (1-based) runs on to kLongLineLength; 0: none
};

class SimLogger {
public:
    static constexpr std::array<int, 6> kSampleCounts = {1000, 2000, 4000, 8000, 12000, 16000};
    static constexpr int kOverlongLength = 1500;
    static constexpr int kLongLineLength = 65536;

    // `now` is the PC clock (compact value), used when a setting starts the record by mode.
    SimLogger(SimConfig config, uint32_t now);
    void setNow(uint32_t now) { now_ = now; }

    // One command line from the PC without its carriage return. Returns the answer bytes, every
    // line ended by a carriage return only; empty when the logger stays silent.
    std::string command(std::string_view line);

    // Sample stream: true while lines are to be sent.
    bool streaming() const { return streaming_; }
    // Appends the next line of the stream (with any garbage or overlong line before it) and
    // returns true; false when the stream has ended.
    bool nextStreamLine(std::string& out);
    // Starts the stream of unasked sample lines (once, unless a download already streams).
    void startUnasked();

    int samplesSent() const { return sent_; }
    bool unplugDue() const { return cfg_.unplugAfter >= 0 && sent_ >= cfg_.unplugAfter; }

    // State, for tests and the simulator's own messages.
    int deviceType() const { return deviceType_; }
    int valuesPerSample() const;
    float version() const { return version_; }
    int samples() const { return samples_; }
    int interval() const { return interval_; }
    char unit() const { return unit_; }
    uint32_t startLogged() const { return startLog_; }
    const std::string& id() const { return id_; }
    int sleepMode() const { return sleep_; }
    uint32_t clockLogged() const { return clockLog_; }
    const std::array<int, 6>& alarms() const { return alarms_; }
    // The values of sample `index` as sent (without error codes).
    std::array<int, 3> sampleValues(int index) const;
    // The answers to I, M, t and r.
    std::string identityAnswer() const;
    std::string scheduleAnswer() const;

private:
    std::string calibrationAnswer() const;
    double temperatureC(int index) const;
    double humidityPercent(int index) const;
    int wireTemperature(double celsius) const;

    SimConfig cfg_;
    uint32_t now_;
    int deviceType_ = 1;
    float version_ = 2.4f;
    std::string id_;
    int sleep_ = 0;
    int samples_ = 0;
    int interval_ = 60;
    char unit_ = 'C';
    uint32_t startLog_ = 0;
    uint32_t clockLog_ = 0;
    std::array<int, 6> alarms_{};
    std::array<int, 5> tempCali_ = {144, 1000, 2000, 3000, 4667};
    std::string rhCaliZ_ = "-3.5", rhCaliS_ = "10.0";

    bool streaming_ = false;
    bool askedStream_ = false; // the stream answers "D"
    bool unaskedDone_ = false;
    int streamIndex_ = 0; // next sample of the stream
    int streamLimit_ = 0; // samples this stream sends
    int sent_ = 0;        // samples sent since start
    long valueCount_ = 0; // values sent since start, for the error codes
    int extraCount_ = 0;  // garbage lines sent, to vary them
    // The random walk, continued from the last sample asked for.
    mutable int walkIndex_ = -1;
    mutable double walkValue_ = 0.0;
    mutable int rhWalkIndex_ = -1;
    mutable double rhWalkValue_ = 0.0;
};

} // namespace yavlo::sim
