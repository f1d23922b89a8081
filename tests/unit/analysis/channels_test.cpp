/*
 * Checks which channels each device layout has and in which column order, and which names, column
 * headings and unit words are picked from a config::Texts, depending on the device type, the unit
 * letter and the channel.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/analysis/channels.h"
#include "core/device/traits.h"

using namespace yavlo::analysis;
using namespace yavlo::device;

namespace yavlo {
namespace {

TEST(Channels, EachLayoutListsItsChannelsInColumnOrder) {
    const struct {
        int layout;
        std::vector<int> channels;
    } cases[] = {{kOneTemp, {0}}, {kTempRh, {0, 2}}, {kTwoTemp, {0, 1}}, {kTwoTempRh, {0, 1, 2}}};
    for (const auto& c : cases) {
        const ChannelList list = channelsOf(c.layout);
        EXPECT_EQ(std::vector<int>(list.channel.begin(), list.channel.begin() + list.count),
                  c.channels)
            << c.layout;
    }
    EXPECT_EQ(channelPosition(kTempRh, kHumidity), 1);
    EXPECT_EQ(channelPosition(kTempRh, kTemperature2), -1);
}

TEST(Channels, NamesAndHeadingsFollowModelAndUnit) {
    config::Texts t;
    t.wTemperature = "T1";
    t.wTemperature2 = "T2";
    t.wTemperature_K1220 = "In";
    t.wTemperature2_K1220 = "Out";
    t.wHumidity = "RH";
    t.wTemp1C = "T1C";
    t.wTemp1F = "T1F";
    t.wTemp2C = "T2C";
    t.wTemp2F = "T2F";
    t.wTemp1C_K1220 = "InC";
    t.wTemp1F_K1220 = "InF";
    t.wTemp2C_K1220 = "OutC";
    t.wTemp2F_K1220 = "OutF";
    t.wRh = "%RH col";
    t.wDegree = {"degC", "degF"};
    const int plain = 9, k1220 = 11; // two-temperature types without and with the K1220 words
    // Asserted first, so the cases below really test both the plain words and the inside/outside
    // words.
    ASSERT_FALSE(namesInsideOutside(plain));
    ASSERT_TRUE(namesInsideOutside(k1220));
    // The unit letter is read in either case ('f' and 'F' both give Fahrenheit), channel 2 takes
    // the humidity words and "%" on any model, and an unknown letter such as 'X' gives the Celsius
    // heading with a blank unit.
    const struct {
        int type;
        char unit;
        int channel;
        const char *name, *heading, *positionUnit;
    } cases[] = {
        {plain, 'C', 0, "T1", "T1C", "degC"},  {plain, 'f', 0, "T1", "T1F", "degF"},
        {plain, 'F', 1, "T2", "T2F", "degF"},  {plain, 'c', 1, "T2", "T2C", "degC"},
        {k1220, 'C', 0, "In", "InC", "degC"},  {k1220, 'F', 1, "Out", "OutF", "degF"},
        {k1220, 'C', 2, "RH", "%RH col", "%"}, {plain, 'X', 0, "T1", "T1C", "  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + c.unit + std::to_string(c.channel));
        // The name depends only on the type and the channel, not on the unit letter.
        EXPECT_EQ(channelName(t, c.type, c.channel), c.name);
        EXPECT_EQ(columnHeading(t, c.type, c.unit, c.channel), c.heading);
        EXPECT_EQ(positionUnit(t, c.unit, c.channel), c.positionUnit);
    }
}

} // namespace
} // namespace yavlo
