#pragma once
// The traces of the record's channels as the main chart and the summary report draw them: the
// display values of each channel the model has over the view's window (missing samples filled
// and marked), named as the lists name the channels, in the chart's colours.

#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>

#include "app/chart/chartrenderer.h"

namespace yavlo::record {
struct ViewState;
struct ChartContext;
} // namespace yavlo::record

namespace yavlo::app {

class TextCodec;

struct RecordTrace {
    QString name;
    QColor colour;
    ChartRenderer::Axis axis = ChartRenderer::Axis::Left;
    float nameHeight = 0.0f; // where the name is written, at the window's first point
    const double* values = nullptr;
    const uint8_t* missing = nullptr;
    int count = 0;
};

// Builds each channel's trace in turn into the view's scratch buffers and hands it to `add`,
// which must take what it needs before the next one (the buffers are reused). Channels without a
// valid sample in the record, or without a point in the window, are left out. Returns the number
// of traces handed over.
int forEachRecordTrace(record::ViewState& view, const record::ChartContext& context,
                       const TextCodec& codec, const std::function<void(const RecordTrace&)>& add);

} // namespace yavlo::app
