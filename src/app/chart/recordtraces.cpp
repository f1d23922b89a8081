/*
 * Builds one chart trace per channel the record's device type has, in the order first temperature,
 * second temperature, humidity, and passes each to the callback. For each channel,
 * `record::buildDisplayValues` fills the view's shared scratch arrays, and the trace only points
 * into them. So whatever the callback keeps must be copied before the loop builds the next channel
 * over the same memory.
 */
#include "app/chart/recordtraces.h"

#include <array>

#include "app/textcodec.h"
#include "core/analysis/channels.h"
#include "core/device/traits.h"
#include "core/record/chartview.h"

namespace yavlo::app {

namespace {

// By channel: first temperature, second temperature, humidity.
const std::array<QColor, 3> kTraceColour = {QColor(0x00, 0x00, 0x00), QColor(0x80, 0x00, 0x80),
                                            QColor(0x00, 0x00, 0xFF)};

} // namespace

int forEachRecordTrace(record::ViewState& view, const record::ChartContext& context,
                       const TextCodec& codec, const std::function<void(const RecordTrace&)>& add) {
    const int d = context.record.deviceType;
    int added = 0;
    for (int ch : {device::kTemperature, device::kTemperature2, device::kHumidity}) {
        if (!device::hasChannel(d, ch)) continue;
        RecordTrace t;
        // A false result drops the channel. On success it has also set `nameHeight`, where the
        // trace's label is placed.
        if (!record::buildDisplayValues(view, context, ch, t.nameHeight)) continue;
        t.count = record::disLength(view, context.record.samples);
        if (t.count <= 0) continue;
        // The pointers start at `chartOffset`, so element 0 is the window's first point and
        // `count` elements follow.
        const auto off = static_cast<std::size_t>(view.chartOffset);
        t.name = codec.decode(analysis::channelName(context.texts, d, ch));
        // The channel number itself is the index, so the colour table's order must follow the
        // numbering of the three channel constants.
        t.colour = kTraceColour[static_cast<std::size_t>(ch)];
        // The temperatures share the left scale; only humidity uses the right.
        t.axis = ch == device::kHumidity ? ChartRenderer::Axis::Right : ChartRenderer::Axis::Left;
        t.values = view.tmpValArray.data() + off;
        t.missing = view.chartFlag.data() + off;
        add(t);
        ++added;
    }
    return added;
}

} // namespace yavlo::app
