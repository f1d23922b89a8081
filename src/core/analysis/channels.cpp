/*
 * Maps a record layout to its channels and to each channel's data, name and unit, as the table,
 * the alarm check and the statistics use them. channelsOf fixes the single channel order, and
 * channelPosition depends on it; channelValues relies on device::layoutHasChannel. The name and
 * heading functions pick language-file texts by model and unit letter.
 */
#include "core/analysis/channels.h"

#include <algorithm>

#include "core/device/traits.h"

namespace yavlo::analysis {

// Walks the three channels in fixed order and appends each one the layout has, so count runs from
// 0 to 3 and the filled entries keep that order.
ChannelList channelsOf(int layout) {
    ChannelList list;
    for (int ch : {device::kTemperature, device::kTemperature2, device::kHumidity})
        if (device::layoutHasChannel(layout, ch))
            list.channel[static_cast<std::size_t>(list.count++)] = ch;
    return list;
}

int channelPosition(int layout, int channel) {
    const ChannelList list = channelsOf(layout);
    for (int i = 0; i < list.count; ++i)
        if (list.channel[static_cast<std::size_t>(i)] == channel) return i;
    return -1;
}

// The layout check comes first, so the switch's default is reached only for a channel the layout
// reports, and that case returns the humidity array.
const double* channelValues(const record::SampleStore& store, int channel) {
    if (!device::layoutHasChannel(store.layout(), channel)) return nullptr;
    switch (channel) {
    case device::kTemperature:
        return store.temperature;
    case device::kTemperature2:
        return store.temperature2;
    default:
        return store.humidity;
    }
}

// Example: a logged length of 5000 with a capacity of 4000 (and kMaxSamples above it) gives 4000,
// and a negative logged length gives 0.
int readableLength(const record::SampleStore& store) {
    return std::clamp(store.loggedLength, 0, std::min(store.capacity(), record::kMaxSamples));
}

const std::string& channelName(const config::Texts& t, int deviceType, int channel) {
    const bool insideOutside = device::namesInsideOutside(deviceType);
    switch (channel) {
    case device::kTemperature:
        return insideOutside ? t.wTemperature_K1220 : t.wTemperature;
    case device::kTemperature2:
        return insideOutside ? t.wTemperature2_K1220 : t.wTemperature2;
    default:
        return t.wHumidity;
    }
}

const std::string& columnHeading(const config::Texts& t, int deviceType, char unit, int channel) {
    const bool insideOutside = device::namesInsideOutside(deviceType);
    const bool fahrenheit = unit == 'F' || unit == 'f';
    switch (channel) {
    case device::kTemperature:
        if (insideOutside) return fahrenheit ? t.wTemp1F_K1220 : t.wTemp1C_K1220;
        return fahrenheit ? t.wTemp1F : t.wTemp1C;
    case device::kTemperature2:
        if (insideOutside) return fahrenheit ? t.wTemp2F_K1220 : t.wTemp2C_K1220;
        return fahrenheit ? t.wTemp2F : t.wTemp2C;
    default:
        return t.wRh;
    }
}

// Humidity is checked before the unit letter, so humidity gets "%" whatever the unit.
std::string positionUnit(const config::Texts& t, char unit, int channel) {
    if (channel == device::kHumidity) return "%";
    if (unit == 'F' || unit == 'f') return t.wDegree[1];
    if (unit == 'C' || unit == 'c') return t.wDegree[0];
    return "  ";
}

} // namespace yavlo::analysis
