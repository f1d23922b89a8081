// The response parser with the link scheduler behind it, fed what a logger might send.
//
// Input: the first byte picks the date order; the rest is the byte stream from the logger, with
// a few bytes standing for what else happens on the PC: 0x01 a timer tick, 0x02 the Start
// button, 0x03 the End button, 0x04 a click on the title (clear), 0x05 the line before delivered
// again 1000 times (so that a small input can fill the store). A carriage return delivers the
// queued line as the serial layer does.
//
// After every event: the record within its layout's capacity, every time stamp shown as itself,
// the texts taken from answers within their sizes, no control character in the identifier, no
// more samples than announced, and no control character but the carriage return on the wire.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/device/traits.h"
#include "core/link/download.h"
#include "core/link/portsetup.h"
#include "core/link/scheduler.h"
#include "core/session.h"
#include "fakes.h"
#include "fuzz.h"

using namespace yavlo;

namespace {

// 2024-06-01 12:00:00: a PC clock for the old-firmware correction.
constexpr uint32_t kNow = 770558400u;

// Samples stay as they were stored until the record is cleared or laid out anew, so each is
// checked once.
struct Checked {
    int samples = 0;
    int layout = -1;
};

void checkSession(Session& s, test::RecordingSerial& serial, Checked& checked) {
    if (s.record.samples.layout() != checked.layout ||
        s.record.samples.loggedLength < checked.samples)
        checked = {0, s.record.samples.layout()};
    fuzz::checkStore(s.record.samples, s.record.deviceType, s.dateFormat(), checked.samples);
    checked.samples = s.record.samples.loggedLength;
    FUZZ_CHECK(s.logger.id.size() <= 14, "identifier of %zu characters", s.logger.id.size());
    FUZZ_CHECK(s.logger.model.size() <= 11, "model of %zu characters", s.logger.model.size());
    FUZZ_CHECK(s.logger.readings <= record::kMaxSamples, "record length %d", s.logger.readings);
    // What goes into a data file's header holds no control character.
    for (char c : s.logger.id)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                   "byte 0x%02x in the identifier", static_cast<unsigned char>(c));
    // A download stores no more samples than the logger announced.
    if (s.record.source.kind == record::RecordSource::Kind::Download) {
        const int announced = s.record.readings / device::valuesPerSample(s.record.deviceType);
        FUZZ_CHECK(s.record.sampleCount() <= std::max(0, announced),
                   "%d samples stored of %d announced", s.record.sampleCount(), announced);
    }
    for (char c : serial.takeWritten())
        FUZZ_CHECK(c == '\r' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F),
                   "byte 0x%02x sent to the logger", static_cast<unsigned char>(c));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    test::RecordingSerial serial;
    test::RecordingUi ui;
    FixedClock clock(kNow);
    Session s(serial, ui, clock);
    s.local.dateFormat = data[0] % 3;
    applyStartupDefaults(s);
    s.skipPortScan = true;
    const link::LinkContext lc = linkContext(s);
    link::openWorkingPort(lc);
    link::resetLink(lc);
    link::lockSettings(lc);

    Checked checked;
    std::string line, lastLine;
    auto deliver = [&](const std::string& l) {
        serial.inQueue += l;
        serial.inQueue += '\r';
        if (serial.callback) serial.callback(s.port.portNo);
    };
    for (std::size_t i = 1; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        switch (c) {
        case '\x01':
            link::onTick(lc);
            break;
        case '\x02':
            link::startDownload(lc);
            break;
        case '\x03':
            link::stopDownload(lc);
            break;
        case '\x04':
            link::clearRecord(lc);
            break;
        case '\x05':
            for (int k = 0; k < 1000; ++k) deliver(lastLine);
            break;
        case '\r':
            deliver(line);
            lastLine.swap(line);
            line.clear();
            break;
        default:
            line += c;
            continue;
        }
        checkSession(s, serial, checked);
        // The fakes keep what they were told; a long input must not make them the bottleneck.
        ui.userMessages.clear();
        ui.warnMessages.clear();
        ui.popups.clear();
    }
    // An unterminated rest stays queued, as bytes without a carriage return do; then silence
    // ends any download and the record is judged.
    serial.inQueue += line;
    for (int k = 0; k < link::kSilentTicks + link::kStopTicks + 2; ++k) link::onTick(lc);
    checkSession(s, serial, checked);
    return 0;
}
