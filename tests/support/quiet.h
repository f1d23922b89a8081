#pragma once
// Stand-ins for the window and serial seams that keep nothing, for benchmarks that must not
// measure the bookkeeping of the recording fakes.

#include <functional>
#include <string>

#include "core/contexts.h"
#include "core/seams.h"

namespace yavlo::test {

class QuietUi : public UiPort {
public:
    long messages = 0;
    void sendUserMessage(const std::string&) override { ++messages; }
    void sendWarnMessage(const std::string&) override { ++messages; }
    void messagePopup(const std::string&, const std::string&) override {}
    bool confirmPopup(const std::string&, const std::string&) override { return true; }
};

class NullSerial final : public SerialLine {
public:
    int OpenComConfig(int, int, int, int, int, int, int) override { return 0; }
    void CloseCom(int) override {}
    void SetComTime(int, double) override {}
    void FlushInQ(int) override {}
    void FlushOutQ(int) override {}
    void InstallComCallback(int, std::function<void(int)>) override {}
    int GetInQLen(int) override { return 0; }
    int ComRdTerm(int, char*, int, int) override { return 0; }
    int ComWrt(int, const char*, int count) override { return count; }
    std::string GetRS232ErrorString(int) override { return {}; }
};

} // namespace yavlo::test
