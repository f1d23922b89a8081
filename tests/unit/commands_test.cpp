// The request queue: the order requests go out in, whatever order they were asked for, and one
// waiting request per kind.

#include "core/commands.h"

#include <gtest/gtest.h>

#include <string>

using namespace yavlo;

namespace {

std::string drain(CommandQueue& q) {
    std::string letters;
    while (std::optional<Command> c = q.takeNext()) letters += letterOf(*c);
    return letters;
}

TEST(CommandQueue, SendsByPriorityOneRequestPerKind) {
    CommandQueue q;
    q.push(WriteCalibration{});
    q.push(SetRecording{});
    q.push(SetAlarmLimits{});
    q.push(SetClock{1});
    q.push(SetIdentifier{"A", 0});
    q.push(StartDownload{});
    q.push(SetClock{2}); // replaces the first clock request
    EXPECT_TRUE(q.hasSettings());
    ASSERT_NE(q.find<SetClock>(), nullptr);
    EXPECT_EQ(q.find<SetClock>()->time, 2u);
    EXPECT_EQ(drain(q), "DJCASR");
    EXPECT_TRUE(q.empty());
}

TEST(CommandQueue, ACalibrationReadAndWriteShareOnePlace) {
    CommandQueue q;
    q.push(WriteCalibration{});
    q.push(ReadCalibration{true});
    EXPECT_FALSE(q.has<WriteCalibration>());
    EXPECT_EQ(drain(q), "r");
    q.push(ReadCalibration{true});
    q.drop<WriteCalibration>();
    EXPECT_TRUE(q.empty());

    q.push(StartDownload{});
    EXPECT_FALSE(q.hasSettings()) << "a download is no setting";
}

} // namespace
