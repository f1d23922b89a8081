#pragma once
// The channels of a record as the data table, the alarm check and the statistics list them: which
// channels a layout has and in what order, their names and column headings from the language
// file, and the store array that holds each.

#include <array>
#include <string>

#include "core/config/localisation.h"
#include "core/record/store.h"

namespace yavlo::analysis {

// The channels of a layout in list and column order: first temperature, then the second
// temperature, then humidity, each only when the layout has it.
struct ChannelList {
    std::array<int, 3> channel{};
    int count = 0;
};
ChannelList channelsOf(int layout);
// Position of a channel in channelsOf(layout), or -1 when the layout lacks it.
int channelPosition(int layout, int channel);

// The store's values of a channel, or null when its layout lacks the channel.
const double* channelValues(const record::SampleStore& store, int channel);
// Samples that may be read from the store: the record, never more than its arrays hold.
int readableLength(const record::SampleStore& store);

// The channel's name in lists (the chart's trace names; the `_K1220` variants for the models
// that use them).
const std::string& channelName(const config::Texts& texts, int deviceType, int channel);
// The heading of the channel's table column, by model and temperature unit letter.
const std::string& columnHeading(const config::Texts& texts, int deviceType, char unit,
                                 int channel);
// The unit shown after a histogram position: "%" for humidity, the degree word for 'C'/'c' and
// 'F'/'f', two blanks for any other unit letter.
std::string positionUnit(const config::Texts& texts, char unit, int channel);

} // namespace yavlo::analysis
