#pragma once
// The window seam for the command line: the status line and popups go to stderr. Status
// messages are coalesced to the last one per tick, so a download of 16000 samples prints a
// handful of lines, not 16000.

#include <cstdio>
#include <string>
#include <vector>

#include "core/seams.h"

namespace yavlo::cli {

class CliUi : public UiPort {
public:
    explicit CliUi(std::FILE* out = stderr) : out_(out) {}

    void sendUserMessage(const std::string& text) override {
        // The withheld message may carry a note after it.
        if (withheld.empty() || text.compare(0, withheld.size(), withheld) != 0) pending_ = text;
    }
    void sendWarnMessage(const std::string& text) override {
        flush();
        if (!text.empty() && text != lastWarn_) std::fprintf(out_, "warning: %s\n", text.c_str());
        lastWarn_ = text;
    }
    void messagePopup(const std::string& title, const std::string& text) override {
        flush();
        popups.push_back(text);
        // The window shows an outcome on the status line and in a box; here it is said once.
        if (text == lastWarn_) return;
        std::fprintf(out_, "%s%s%s\n", title.c_str(), title.empty() ? "" : ": ", text.c_str());
    }
    // Nobody can answer: the command line goes ahead.
    bool confirmPopup(const std::string& title, const std::string& text) override {
        flush();
        std::fprintf(out_, "%s: %s -> yes\n", title.c_str(), text.c_str());
        return true;
    }
    void downloadProgress(int received, int expected) override {
        this->received = received;
        this->expected = expected;
    }
    void downloadFinished(bool complete) override {
        finished = true;
        this->complete = complete;
    }
    void setLoggerLocked(bool locked, bool) override { this->locked = locked; }
    void settingCommandJudged(char letter, const std::string& sent, bool acknowledged) override {
        judged.push_back({letter, sent, acknowledged});
    }

    // Prints the latest status message if it changed since the last flush.
    void flush() {
        if (!pending_.empty() && pending_ != shown_) {
            std::fprintf(out_, "%s\n", pending_.c_str());
            shown_ = pending_;
        }
        pending_.clear();
    }

    std::vector<std::string> popups;
    // A status message the command says in its own words (the download's "remember to save",
    // when the command saves the data itself).
    std::string withheld;
    int received = 0, expected = 0;
    bool finished = false, complete = false, locked = true;
    struct Judged {
        char letter;
        std::string sent;
        bool acknowledged;
    };
    // The setting commands sent, each acknowledged or given up on (for the audit trail).
    std::vector<Judged> judged;

private:
    std::FILE* out_;
    std::string pending_, shown_, lastWarn_;
};

} // namespace yavlo::cli
