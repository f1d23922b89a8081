// The numeric arguments of yavlo-cli: the option parser, then what `program` does with the
// values (the logger-setting form's checks for the model, the clock and identifier forms) up to
// the commands that would go to the logger.
//
// Input: byte 0 picks the device type, byte 1 the date order, byte 2 the command; the rest is
// the arguments, separated by NUL bytes.
//
// Holds: parsed options within their ranges; a setting the form accepts is one the logger
// takes (interval 1 s to 12 h, a sample count and unit the model offers, low limits not above
// high ones, a start moment and clock shown as themselves, an identifier that stays one field);
// every command sent is one line
// without control characters (the identifier is sent as typed, other bytes included).

#include <QString>
#include <QStringList>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

#include "cli/commands.h"
#include "core/device/traits.h"
#include "core/link/portsetup.h"
#include "core/link/scheduler.h"
#include "core/session.h"
#include "core/setup/loggerform.h"
#include "fakes.h"
#include "fuzz.h"

using namespace yavlo;

namespace {

constexpr uint32_t kNow = 770558400u; // 2024-06-01 12:00:00

void checkOptions(const cli::Options& o) {
    FUZZ_CHECK(o.baud > 0, "baud %d", o.baud);
    FUZZ_CHECK(o.tickMs > 0, "tick %d ms", o.tickMs);
    FUZZ_CHECK(std::isfinite(o.timeoutSeconds) && o.timeoutSeconds >= 0, "time-out %g",
               o.timeoutSeconds);
    if (o.unit) FUZZ_CHECK(std::string("CFcf").find(*o.unit) != std::string::npos, "unit");
    for (const auto* limits : {&o.high, &o.low})
        for (const auto& [channel, value] : *limits)
            FUZZ_CHECK(channel >= 0 && channel <= 2 && std::isfinite(value), "limit %d=%g", channel,
                       value);
    if (o.sleep) FUZZ_CHECK(*o.sleep == 0 || *o.sleep == 1, "sleep %d", *o.sleep);
    if (o.command == "download" || o.command == "program")
        FUZZ_CHECK(!o.port.empty() && o.files.empty(), "%s without a port or with files",
                   o.command.c_str());
    if (o.command == "download") FUZZ_CHECK(!o.out.empty(), "download without --out");
    if (o.command == "convert")
        FUZZ_CHECK(o.files.size() == 2, "convert with %zu files", o.files.size());
    if (o.command == "info") FUZZ_CHECK(o.files.size() == 1, "info with %zu files", o.files.size());
    FUZZ_CHECK(!(o.start && o.startMode), "--start and --start-mode together");
}

const std::string& folder() {
    static const std::string dir = [] {
        char name[] = "/tmp/yavlo-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return std::string(name) + "/";
    }();
    return dir;
}

bool offered(const std::vector<setup::ListEntry>& entries, int value) {
    for (const setup::ListEntry& e : entries)
        if (e.value == value) return true;
    return false;
}

// The recording section as `program` fills it from the options.
setup::RecordingEntry recordingEntry(const cli::Options& o, const setup::LoggerFormLists& lists,
                                     bool& usable) {
    setup::RecordingEntry e;
    usable = true;
    if (o.samples) {
        usable = false;
        for (const setup::ListEntry& p : lists.samplePoints)
            if (p.text == std::to_string(*o.samples)) e.samplePointsCode = p.value, usable = true;
    }
    if (o.interval) {
        int h = 0, m = 0, sec = 0;
        char tail = 0;
        if (std::sscanf(o.interval->c_str(), "%d:%d:%d%c", &h, &m, &sec, &tail) == 3)
            e.interval = std::array<int, 3>{h, m, sec};
        else
            usable = false;
    }
    if (o.start) {
        std::istringstream in(*o.start);
        std::pair<std::string, std::string> moment;
        in >> moment.first >> moment.second;
        e.startMoment = moment;
    } else if (o.startMode) {
        e.startMode = *o.startMode;
        usable = usable && offered(lists.startModes, *o.startMode);
    }
    if (o.unit) {
        e.unit = *o.unit;
        usable = usable && offered(lists.units, *o.unit);
    }
    for (const auto& [ch, v] : o.high) e.high[static_cast<std::size_t>(ch)] = v;
    for (const auto& [ch, v] : o.low) e.low[static_cast<std::size_t>(ch)] = v;
    return e;
}

void checkSentCommands(test::RecordingSerial& serial) {
    const std::string sent = serial.takeWritten();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const char c = sent[i];
        FUZZ_CHECK(c == '\r' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F),
                   "byte 0x%02x sent", static_cast<unsigned char>(c));
    }
    FUZZ_CHECK(sent.empty() || sent.back() == '\r', "a command without its carriage return");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int deviceType = data[0] % device::kDeviceTypes + 1;
    static const char* const kCommands[] = {"program", "download", "convert", "info"};
    const QString command = kCommands[data[2] % 4];
    QStringList args;
    std::string arg;
    for (std::size_t i = 3; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            args << QString::fromUtf8(arg.data(), static_cast<qsizetype>(arg.size()));
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    cli::Options o;
    std::string error;
    if (!cli::parseOptions(command, args, o, error)) {
        FUZZ_CHECK(!error.empty(), "refused without a reason");
        return 0;
    }
    checkOptions(o);
    if (o.command != "program") return 0;

    test::RecordingSerial serial;
    test::RecordingUi ui;
    FixedClock clock(kNow);
    Session s(serial, ui, clock);
    // An accepted form stores the model's preset: in a folder of the target's own.
    s.paths.folder = folder();
    test::numberTexts(s.texts);
    s.local.dateFormat = data[1] % 3;
    applyStartupDefaults(s);
    s.skipPortScan = true;
    const link::LinkContext c = linkContext(s);
    const setup::SetupContext form = setupContext(s);
    link::openWorkingPort(c);
    link::resetLink(c);
    s.logger.deviceType = deviceType;
    s.link.identified = s.link.scheduleRead = s.link.statusAsked = s.link.statusHandled = true;

    const setup::LoggerFormLists lists = setup::loggerFormLists(s.texts, deviceType);
    bool usable = false;
    const setup::RecordingEntry entry = recordingEntry(o, lists, usable);
    const bool recording = o.samples || o.interval || o.startMode || o.start || o.unit ||
                           !o.high.empty() || !o.low.empty();
    if (recording && usable &&
        setup::enterRecordingForm(form, entry) == setup::FormResult::Accepted) {
        const LoggerSetting& r = s.setting;
        const SetRecording* q = s.link.requests.find<SetRecording>();
        FUZZ_CHECK(q != nullptr, "no recording command queued");
        FUZZ_CHECK(q->interval >= 1 && q->interval <= 43200, "interval %d s", q->interval);
        FUZZ_CHECK(lists.samplePoints.empty() || offered(lists.samplePoints, q->samplePoints),
                   "sample count code %d", q->samplePoints);
        FUZZ_CHECK(lists.units.empty() || offered(lists.units, q->unit), "unit %c", q->unit);
        if (r.startMode == 0)
            FUZZ_CHECK(fuzz::showsAsItself(q->start, s.dateFormat()), "start %u", q->start);
        for (std::size_t ch = 0; ch < 3; ++ch)
            FUZZ_CHECK(std::isfinite(r.high[ch]) && std::isfinite(r.low[ch]) &&
                           r.low[ch] <= r.high[ch],
                       "channel %zu limits %g..%g", ch, r.low[ch], r.high[ch]);
    }
    if (o.clock && *o.clock != "now") {
        std::istringstream in(*o.clock);
        std::string date, time;
        in >> date >> time;
        if (setup::acceptClockForm(form, date, time) == setup::FormResult::Accepted) {
            const SetClock* clockSet = s.link.requests.find<SetClock>();
            FUZZ_CHECK(clockSet && fuzz::showsAsItself(clockSet->time, s.dateFormat()), "clock %u",
                       clockSet ? clockSet->time : 0u);
        }
    }
    if (o.id && setup::acceptIdForm(form, *o.id, o.sleep.value_or(0), true) ==
                    setup::FormResult::Accepted) {
        const SetIdentifier* j = s.link.requests.find<SetIdentifier>();
        const std::string id = j ? j->id : std::string("(none queued)");
        FUZZ_CHECK(j && id.size() <= setup::kIdMax &&
                       id.find_first_of(" \t\r\n") == std::string::npos,
                   "identifier \"%s\"", id.c_str());
    }
    // The commands go out one per idle tick; each waits for its acknowledgement up to 5 ticks.
    for (int tick = 0; tick < 40 && (s.link.settingsPending() || s.link.outstanding); ++tick) {
        link::onTick(c);
        checkSentCommands(serial);
    }
    return 0;
}
