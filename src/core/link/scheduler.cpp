#include "core/link/scheduler.h"

#include <algorithm>
#include <type_traits>

#include "core/clock.h"
#include "core/device/traits.h"
#include "core/link/download.h"
#include "core/link/encoder.h"
#include "core/link/portsetup.h"
#include "core/timezone/pczone.h"

namespace yavlo::link {

namespace {

// How often a lost line is tried again, in ticks (the rhythm of the identity request).
constexpr int kReopenTicks = 6;
// Characters of the texts taken from the identity answer.
constexpr std::size_t kIdMax = 14;
constexpr std::size_t kModelMax = 11;

std::string cut(const std::string& text, std::size_t capacity) {
    return text.size() > capacity ? text.substr(0, capacity) : text;
}

// Control characters in an identifier would end up in the data file's header, which no reader
// takes then; each becomes '?'. Returns true when one was replaced.
bool replaceControlCharacters(std::string& text) {
    bool replaced = false;
    for (char& ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7F) {
            ch = '?';
            replaced = true;
        }
    }
    return replaced;
}

// The setting commands complete only when their five ticks are up; the others at the first line
// that acknowledges them.
bool completesOnlyByTimeout(char letter) {
    return letter == 'A' || letter == 'S' || letter == 'C' || letter == 'J' || letter == 'R';
}

// Sends a command and records it as the one on the wire. A command the model has no form for is
// not transmitted; it is still recorded, so that the missing acknowledgement judges it.
void send(const LinkContext& c, char letter, const std::string& text) {
    if (!text.empty()) transmit(c, text);
    c.link.outstanding = letter;
}

// The setting command on the wire was acknowledged or given up on.
void judgeSetting(const LinkContext& c, bool acknowledged) {
    LinkState& l = c.link;
    if (!l.settingAwaitsJudgement) return;
    l.settingAwaitsJudgement = false;
    c.ui.settingCommandJudged(l.settingLetter, l.settingSent, acknowledged);
}

// Sends the first waiting request.
void sendNextRequest(const LinkContext& c) {
    LinkState& l = c.link;
    std::optional<Command> next = l.requests.takeNext();
    if (!next) return;
    const Addressee to{c.logger.deviceType, c.logger.firmwareVersion};
    const std::string text = commandText(*next, to);
    send(c, letterOf(*next), text);
    if (!std::holds_alternative<StartDownload>(*next) &&
        !std::holds_alternative<ReadCalibration>(*next)) {
        l.settingLetter = letterOf(*next);
        l.settingSent = text;
        l.settingAwaitsJudgement = true;
    }
    if (std::holds_alternative<StartDownload>(*next)) {
        // The record starts with the answer to this command, from the logger just identified;
        // the silence that ends it is counted from here.
        l.dataRequested = true;
        l.silentTicksLeft = kSilentTicks;
        beginRecord(c);
    } else if (std::holds_alternative<WriteCalibration>(*next)) {
        // What was written is read back to be checked.
        l.requests.push(ReadCalibration{false});
    } else if (const auto* read = std::get_if<ReadCalibration>(&*next)) {
        l.calibrationForWindow = read->forWindow;
    }
}

// True when a line begins as a sample line does.
bool looksLikeSample(std::string_view line) {
    std::size_t p = 0;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\n')) ++p;
    return p < line.size() && line[p] == 'd' &&
           (p + 1 == line.size() || line[p + 1] == ' ' || line[p + 1] == '\t');
}

// Bytes the logger never finished with a carriage return: no answer at all. A sample line cut
// off like this ("d 203 16" of "d 203 163") would read as a wrong sample, so it is only counted.
void unfinishedLine(const LinkContext& c, std::string_view line) {
    LinkState& l = c.link;
    if (looksLikeSample(line) && l.downloading && l.dataRequested && !l.stopping) ++l.cutOffLines;
}

// Reads one line (up to a carriage return) from the queue and applies it.
void readAndApplyLine(const LinkContext& c, int port) {
    LinkState& l = c.link;
    // One character more than a line may hold tells an overlong line from a full one.
    char buffer[kLineMax + 4];
    const int before = c.serial.GetInQLen(port);
    const int n = std::max(0, c.serial.ComRdTerm(port, buffer, kLineMax + 1, '\r'));
    const int after = c.serial.GetInQLen(port);
    const bool terminated = before - after == n + 1;
    if (l.insideOverlongLine) {
        // The rest of an overlong line: skipped up to its carriage return.
        if (terminated) l.insideOverlongLine = false;
        return;
    }
    if (!terminated && n > kLineMax) {
        // Longer than any sample line: no sample, whatever it begins with (a 64 KB line starting
        // "d 203" is not a reading). During a download it makes the record incomplete.
        l.insideOverlongLine = true;
        if (l.downloading && l.dataRequested && !l.stopping) {
            ++l.overlongLines;
            // One begun as a sample line held a sample's place, as a cut-off line does.
            if (looksLikeSample(std::string_view(buffer, static_cast<std::size_t>(n))))
                ++l.overlongSampleLines;
            l.silentTicksLeft = kSilentTicks;
        }
        return;
    }
    if (n <= 0) return;
    const std::string_view line(buffer, static_cast<std::size_t>(n));
    // No carriage return was taken and nothing follows: the line was never finished.
    if (!terminated) {
        unfinishedLine(c, line);
        return;
    }
    applyLine(c, line);
}

// --- Applying the answers --------------------------------------------------------------------

struct Apply {
    const LinkContext& c;

    void operator()(const Prompt&) const {}

    void operator()(const Identity& a) const {
        LoggerState& e = c.logger;
        e.id = cut(a.id, kIdMax);
        const bool replaced = replaceControlCharacters(e.id);
        std::string model = cut(a.model, kModelMax);
        replaceControlCharacters(model);
        identifyModel(c, model);
        showIdentified(c);
        if (replaced) c.ui.sendWarnMessage(c.warn(Warn::IdentifierControlCharacters) + " " + e.id);
        if (e.previousDeviceType != e.deviceType) c.ui.loggerModelChanged();
    }

    void operator()(const Schedule& a) const {
        LoggerState& e = c.logger;
        e.readings = a.readings;
        // A schedule answer that stops before its interval keeps the previous interval rather
        // than inventing one.
        if (a.interval) e.interval = *a.interval;
        e.unit = a.unit;
        e.firstSampleTime = log2Pc(a.start, e.firmwareVersion, c.now());
        showSchedule(c);
    }

    void operator()(const Sample& a) const {
        LinkState& l = c.link;
        if (!l.downloading || !l.dataRequested) {
            // Data nobody asked for (also before "D" of a download went out, which would put a
            // stream of old samples in front of the record): stop the stream.
            l.stopping = true;
            l.stopTicksLeft = kStopTicks;
            return;
        }
        l.silentTicksLeft = kSilentTicks;
        if (!a.read) return; // a stream being stopped: its values were left unread
        // Only the samples the logger announced are its record; what comes after them has no
        // place in it.
        const int places =
            c.record.sampleCount() + l.shortLines + l.cutOffLines + l.overlongSampleLines;
        if (places >= expectedSamples(c)) {
            ++l.droppedLines;
            return;
        }
        if (!a.whole) {
            ++l.shortLines;
            return;
        }
        storeSample(c, a.values);
    }

    void operator()(const Calibration& a) const {
        LinkState& l = c.link;
        LoggerState& e = c.logger;
        const bool fillWindow = l.calibrationForWindow;
        // Whatever calibration request was waiting, the logger has answered one.
        l.requests.drop<ReadCalibration>();
        l.calibrationForWindow = false;
        switch (a.form) {
        case device::Calibration::ThreePoints:
            e.calibrationPoints = a.points;
            break;
        case device::Calibration::Humidity:
            e.humidityZero = a.zero;
            e.humiditySlope = a.slope;
            break;
        case device::Calibration::None:
            return;
        }
        c.ui.calibrationAnswer(fillWindow);
        // The answer is the logger's reply to "r": it still waits out its period, but it must
        // not be judged unacknowledged (which would reopen the port and report a failure).
        if (l.outstanding == 'r') l.unacknowledged = false;
    }

    void operator()(const Status& a) const {
        c.link.statusHandled = true;
        if (a.value == 1 || !c.logger.modelKnown)
            lockSettings(c);
        else
            unlockSettings(c);
    }
};

// --- The tick ----------------------------------------------------------------------------------

// A command has waited five ticks: judge it.
void giveUp(const LinkContext& c) {
    LinkState& l = c.link;
    if (l.outstanding == 'I' && !l.identified) l.identityUnanswered = true;
    judgeSetting(c, false);
    if (l.unacknowledged && l.outstanding != 't') {
        if (l.identified) c.ui.sendWarnMessage(c.warn(Warn::NotAcknowledged));
        l.requests.drop<StartDownload>();
        c.serial.CloseCom(c.port.portNo);
        l.portOpen = false;
        if (openWorkingPort(c) >= 0) l.portLost = false;
    }
    if (l.sendingSettings) {
        if (l.unacknowledged) {
            l.sendingSettings = false;
            l.requests.drop<SetRecording>();
            c.ui.messagePopup(c.warn(Warn::ProgramTitle), c.warn(Warn::NotAcknowledged));
        } else {
            // An accepted alarm command is followed by the setting command.
            if (l.outstanding != 'A') l.sendingSettings = false;
            if (l.outstanding == 'S') {
                c.ui.hideLoggerSetting();
                // The schedule line shows what the logger now holds, not the old programme.
                l.scheduleRead = false;
                l.rereadingSchedule = true;
            }
        }
    }
    // A calibration read that got no answer must not leave the request waiting forever: the
    // window simply does not open.
    if (l.outstanding == 'r' && l.calibrationForWindow) {
        l.calibrationForWindow = false;
        c.ui.sendWarnMessage(c.warn(Warn::NoCalibrationAnswer));
    }
    l.waitedTicks = 0;
    l.outstanding = 0;
}

void idleStep(const LinkContext& c) {
    LinkState& l = c.link;
    l.waitedTicks = 0;
    if (l.stopping) {
        send(c, 'Q', plainCommand('Q')); // repeated until the stop has run its course
    } else if (!l.identified) {
        send(c, 'I', plainCommand('I'));
    } else if (!l.scheduleRead) {
        send(c, 'M', plainCommand('M'));
    } else if (!l.statusAsked) {
        send(c, 't', plainCommand('t'));
        l.statusAsked = true;
    } else if (!l.statusHandled) {
        // No status answer came: the model alone decides.
        if (device::modelTraits(c.logger.deviceType).lockedWithoutStatus || !c.logger.modelKnown)
            lockSettings(c);
        else
            unlockSettings(c);
        l.statusHandled = true;
    } else if (l.requests.has<StartDownload>() && !c.logger.modelKnown) {
        // Its samples would be laid out by a guess: no download starts, and it ends now.
        l.requests.drop<StartDownload>();
        if (l.downloading) l.silentTicksLeft = 0;
    } else if (l.requests.has<StartDownload>()) {
        sendNextRequest(c);
    } else if (l.requests.hasSettings() && !c.logger.modelKnown) {
        l.requests.clear();
    } else if (l.requests.hasSettings()) {
        l.sendingSettings = true;
        sendNextRequest(c);
        l.unacknowledged = true;
    }
}

// After the line was lost, try the port again now and then; nothing is sent meanwhile.
void retryLostLine(const LinkContext& c) {
    LinkState& l = c.link;
    if (!l.portLost) return;
    if (++l.reopenTicks < kReopenTicks) return;
    l.reopenTicks = 0;
    if (openWorkingPort(c) >= 0) {
        l.portLost = false;
        l.requestIdentification();
    }
}

} // namespace

Expectation expectation(const LinkContext& c) {
    const LinkState& l = c.link;
    Expectation e;
    e.valuesPerSample = device::valuesPerSample(c.logger.deviceType);
    e.calibration = device::modelTraits(c.logger.deviceType).calibration;
    e.takesSamples = l.downloading && l.dataRequested && !l.stopping;
    // Once samples stream in, a line that reads as an identity is no answer to "I" (asked before
    // "D"): the record keeps the model it was started for.
    e.takesIdentity = !(l.downloading && c.record.sampleCount() > 0);
    return e;
}

void applyLine(const LinkContext& c, std::string_view line) {
    LineReader reader(line);
    if (reader.isIgnored()) return;
    while (std::optional<Answer> answer = reader.next(expectation(c)))
        std::visit(Apply{c}, *answer);

    LinkState& l = c.link;
    if (l.outstanding == 'C') c.ui.sendUserMessage(c.msg(Msg::ClockSet));
    if (l.outstanding == 'S') c.ui.sendUserMessage(c.msg(Msg::SettingsAccepted));
    if (l.outstanding == 'J' && reader.acknowledges())
        c.ui.sendUserMessage(c.warn(Warn::IdentifierSet));

    if (reader.acknowledges()) {
        judgeSetting(c, true);
        l.unacknowledged = false;
        // The logger's clock now keeps the PC's wall time: remember the zone and offset for
        // the records it will hand over.
        if (l.outstanding == 'C')
            c.clockSettings.byLogger[c.logger.id] =
                timezone::clockSettingBasisAtWallTime(timezone::pcZone().zone, c.now());
        if (!completesOnlyByTimeout(l.outstanding)) l.outstanding = 0;
    }
}

void resetLink(const LinkContext& c) {
    // The port stays as it is; everything else starts over.
    const bool portOpen = c.link.portOpen;
    std::string sent = std::move(c.link.lastSent);
    c.link = LinkState{};
    c.link.portOpen = portOpen;
    c.link.lastSent = std::move(sent);
}

void onTick(const LinkContext& c) {
    LinkState& l = c.link;

    const uint32_t now = c.now();
    const std::string date = dateStr(now, c.local.dateFormat);
    const std::string time = timeText(now);
    c.ui.showDateTime(date, time);
    if (l.clockLive) c.ui.showLoggerClock(date, time);

    if (l.outstanding != 0) {
        if (++l.waitedTicks >= kGiveUpTicks) giveUp(c);
    } else {
        retryLostLine(c);
        // Nothing goes out on a lost line: it waits for the port to come back.
        if (!l.portLost) idleStep(c);
    }

    // The data have stopped: parse what is still queued and judge the record.
    if (l.silentTicksLeft == 0 && l.downloading) {
        const int port = c.port.portNo;
        while (c.serial.GetInQLen(port) > 0) {
            const int before = c.serial.GetInQLen(port);
            readAndApplyLine(c, port);
            if (c.serial.GetInQLen(port) >= before) break; // nothing consumed
        }
        finishDownload(c);
        l.downloading = false;
        l.stopping = false;
        // A request that never went out belongs to the download just judged.
        l.requests.drop<StartDownload>();
    }
    // While a stream nobody asked for is being stopped before "D", the download waits for it
    // rather than ending in the silence the PC itself ordered.
    const bool stoppingBeforeRequest = l.stopping && l.requests.has<StartDownload>();
    if (l.downloading && l.silentTicksLeft != 0 && !stoppingBeforeRequest) --l.silentTicksLeft;
    if (l.stopTicksLeft == 0)
        l.stopping = false;
    else
        --l.stopTicksLeft;

    ++l.ticks;
    if ((l.ticks & 0x0F) == 3) {
        // A lost line keeps its own message until the logger answers again. Unsaved data are
        // marked by the windows for good, never by replacing the last message.
        if (!l.identified && l.identityUnanswered && !l.portLost)
            c.ui.sendWarnMessage(c.warn(Warn::NoLoggerAnswers));
    }
}

void onLineReceived(const LinkContext& c, int port) {
    if (c.serial.GetInQLen(port) <= 0) return;
    readAndApplyLine(c, port);
}

void lockSettings(const LinkContext& c) {
    c.ui.setLoggerLocked(true, device::modelTraits(c.logger.deviceType).settingsButtonDimmed);
}

void unlockSettings(const LinkContext& c) {
    c.ui.setLoggerLocked(false, device::modelTraits(c.logger.deviceType).settingsButtonDimmed);
}

void lineLost(const LinkContext& c, const std::string& why) {
    // A vanished device can raise several errors before the port is closed: one loss, one
    // message.
    const bool alreadyLost = c.link.portLost && !c.link.portOpen;
    c.link.portOpen = false;
    c.link.portLost = true;
    c.link.reopenTicks = 0;
    c.link.insideOverlongLine = false;
    // The samples already stored stay; a running download ends by silence and is judged then.
    // Whatever is attached next is identified before anything is sent to it.
    c.link.requestIdentification();
    lockSettings(c);
    c.ui.loggerConnection(false);
    if (!alreadyLost) c.ui.sendWarnMessage(c.warn(Warn::LineLost) + " " + why);
}

} // namespace yavlo::link
