#pragma once
// Recording stand-ins for the window and serial seams, for core tests that need no port. Tests of
// the link itself use a real pseudo-terminal instead.

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/contexts.h"
#include "core/seams.h"
#include "core/session.h"

namespace yavlo::test {

// Records everything the core asks of the windows; popups answer from a queue (default yes).
class RecordingUi : public UiPort {
public:
    struct Popup {
        std::string title, text;
    };
    std::vector<std::string> userMessages, warnMessages;
    std::vector<Popup> popups, confirms;
    std::deque<bool> answers; // confirmPopup answers, front first; empty -> defaultAnswer
    bool defaultAnswer = true;
    std::string id, schedule;
    std::vector<bool> lockCalls;
    // Each record notice in order.
    std::vector<RecordChange> recordChanges;
    int modelChanges = 0;
    int hideLoggerSettingCalls = 0;
    std::vector<bool> calibrationAnswers;

    void sendUserMessage(const std::string& t) override { userMessages.push_back(t); }
    void sendWarnMessage(const std::string& t) override { warnMessages.push_back(t); }
    void messagePopup(const std::string& title, const std::string& text) override {
        popups.push_back({title, text});
    }
    bool confirmPopup(const std::string& title, const std::string& text) override {
        confirms.push_back({title, text});
        if (answers.empty()) return defaultAnswer;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void showId(const std::string& t) override { id = t; }
    void showSchedule(const std::string& t) override { schedule = t; }
    void setLoggerLocked(bool locked, bool) override { lockCalls.push_back(locked); }
    void recordChanged(RecordChange change) override { recordChanges.push_back(change); }
    void hideLoggerSetting() override { ++hideLoggerSettingCalls; }
    void loggerModelChanged() override { ++modelChanges; }
    void calibrationAnswer(bool fill) override { calibrationAnswers.push_back(fill); }

    std::string lastUser() const { return userMessages.empty() ? "" : userMessages.back(); }
    std::string lastWarn() const { return warnMessages.empty() ? "" : warnMessages.back(); }
    int recordNotices(RecordChange change) const {
        int n = 0;
        for (RecordChange c : recordChanges) n += c == change ? 1 : 0;
        return n;
    }
};

// A serial line without a device: records what is written, opens as configured.
class RecordingSerial : public SerialLine {
public:
    std::string written;                  // every byte written, in order
    std::vector<std::string> log;         // "open 3", "close 3", "flushin 3", ... in order
    int openResult = 0;                   // what OpenComConfig returns
    std::function<int(int port)> openFor; // overrides openResult per port when set
    std::string inQueue;                  // bytes "received" and not yet read
    std::function<void(int)> callback;
    std::map<int, std::string> devices; // what portDevice names per port number

    int OpenComConfig(int port, int, int, int, int, int, int) override {
        log.push_back("open " + std::to_string(port));
        return openFor ? openFor(port) : openResult;
    }
    void CloseCom(int port) override { log.push_back("close " + std::to_string(port)); }
    void SetComTime(int port, double) override { log.push_back("time " + std::to_string(port)); }
    void FlushInQ(int port) override {
        log.push_back("flushin " + std::to_string(port));
        inQueue.clear();
    }
    void FlushOutQ(int port) override { log.push_back("flushout " + std::to_string(port)); }
    void InstallComCallback(int port, std::function<void(int)> cb) override {
        log.push_back("callback " + std::to_string(port));
        callback = std::move(cb);
    }
    int GetInQLen(int) override { return static_cast<int>(inQueue.size()); }
    int ComRdTerm(int, char* buffer, int maxCount, int terminator) override {
        std::size_t n = 0;
        while (n < inQueue.size() && static_cast<int>(n) < maxCount &&
               inQueue[n] != static_cast<char>(terminator)) {
            buffer[n] = inQueue[n];
            ++n;
        }
        std::size_t consumed = n;
        if (consumed < inQueue.size() && inQueue[consumed] == static_cast<char>(terminator))
            ++consumed;
        inQueue.erase(0, consumed);
        return static_cast<int>(n);
    }
    int ComWrt(int, const char* data, int count) override {
        written.append(data, static_cast<std::size_t>(count));
        return count;
    }
    std::string GetRS232ErrorString(int code) override {
        return "serial error " + std::to_string(code);
    }
    std::string portDevice(int port) override {
        const auto it = devices.find(port);
        return it == devices.end() ? std::string() : it->second;
    }

    // Queues a line (a CR is appended) and runs the line callback once, as the serial layer does.
    void receive(const std::string& line, int port = 1) {
        inQueue += line;
        inQueue += '\r';
        if (callback) callback(port);
    }
    // Takes what was written since the last call.
    std::string takeWritten() {
        std::string w;
        w.swap(written);
        return w;
    }
};

// Fills msg1..16 with "M1".."M16" and warn1..31 with "W1".."W31", so tests can tell which text
// was shown.
inline void numberTexts(config::Texts& t) {
    char buf[8];
    for (int i = 1; i <= 16; ++i) {
        std::snprintf(buf, sizeof buf, "M%d", i);
        t.msg[static_cast<std::size_t>(i)] = buf;
    }
    for (int i = 1; i <= 31; ++i) {
        std::snprintf(buf, sizeof buf, "W%d", i);
        t.warn[static_cast<std::size_t>(i)] = buf;
    }
}

// The link's status marks as words in a fixed order ("identified scheduleRead ..."), so a test
// states every mark at once.
inline std::string linkFlags(const LinkState& l) {
    std::string out;
    auto add = [&out](bool on, const char* word) {
        if (!on) return;
        if (!out.empty()) out += ' ';
        out += word;
    };
    add(l.identified, "identified");
    add(l.scheduleRead, "scheduleRead");
    add(l.clockLive, "clockLive");
    add(l.statusAsked, "statusAsked");
    add(l.statusHandled, "statusHandled");
    return out;
}
// Sets exactly the marks named (words as linkFlags writes them).
inline void setLinkFlags(LinkState& l, const std::string& words) {
    auto on = [&words](const char* w) {
        const std::string padded = " " + words + " ";
        return padded.find(std::string(" ") + w + " ") != std::string::npos;
    };
    l.identified = on("identified");
    l.scheduleRead = on("scheduleRead");
    l.clockLive = on("clockLive");
    l.statusAsked = on("statusAsked");
    l.statusHandled = on("statusHandled");
}

// A fresh session on the fakes, with the start-up defaults applied.
struct SessionFixture {
    RecordingSerial serial;
    RecordingUi ui;
    FixedClock clock{549590400}; // 2017-06-01 00:00:00
    Session s{serial, ui, clock};
    SessionFixture() { applyStartupDefaults(s); }
};

} // namespace yavlo::test
