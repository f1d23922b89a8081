#include "core/link/download.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "core/clock.h"
#include "core/config/localisation.h"
#include "core/device/decoding.h"
#include "core/device/models.h"
#include "core/device/traits.h"
#include "core/link/scheduler.h"
#include "core/timezone/pczone.h"

namespace yavlo::link {

namespace {

// Asks before the record is dropped; the question speaks of unsaved data only when they are.
bool confirmDroppingRecord(const LinkContext& c) {
    if (c.record.sampleCount() == 0) return true;
    const Warn question = c.record.hasUnsavedSamples() ? Warn::ClearUnsavedData : Warn::ClearData;
    return c.ui.confirmPopup(c.warn(Warn::ProgramTitle), c.warn(question));
}

} // namespace

void showCountMessage(UiPort& ui, const config::Texts& texts, std::string& out,
                      const std::string* caption, int n) {
    // Built by hand into the reused string: this runs once per sample, so no printf and no
    // allocation once the string's capacity suffices.
    out.clear();
    if (caption) {
        out += *caption;
        out += ": ";
    }
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    const auto len = static_cast<std::size_t>(r.ptr - digits);
    if (len < 4) out.append(4 - len, ' ');
    out.append(digits, len);
    out += ' ';
    out += texts.wPoints;
    out += '.';
    ui.sendUserMessage(out);
}

bool storeSample(const LinkContext& c, const std::array<int32_t, 3>& raw) {
    record::Record& r = c.record;
    record::SampleStore& st = r.samples;
    if (st.loggedLength < 0) st.loggedLength = 0;
    if (st.loggedLength >= st.capacity()) return false;

    const int k = st.loggedLength;
    const device::DecodedSample d =
        device::decodeSample(r.deviceType, raw, r.unit, c.link.lastThermistorCount);
    // Write only into channels the current layout has.
    double* channels[3] = {st.temperature, st.temperature2, st.humidity};
    for (std::size_t ch = 0; ch < 3; ++ch)
        if (d.present[ch] && channels[ch]) channels[ch][k] = d.value[ch];

    st.updateExtremes(static_cast<float>(d.value[0]), static_cast<float>(d.value[1]),
                      static_cast<float>(d.value[2]));
    // Samples are evenly spaced from the start; a line that was no sample still had its place.
    // The time is held at the last dated second: a start or interval near the end of the
    // clock's range must not wrap round to the year 2000, nor give a time that cannot be shown
    // or saved.
    const int64_t place =
        int64_t{k} + c.link.shortLines + c.link.cutOffLines + c.link.overlongSampleLines;
    const int64_t stamp = int64_t{r.firstSampleTime} + int64_t{r.interval} * place;
    st.times[k] = static_cast<uint32_t>(std::clamp<int64_t>(stamp, 0, kLastDatedClock));
    st.loggedLength = k + 1;

    showCountMessage(c.ui, c.texts, st.statusText, nullptr, st.loggedLength);
    c.ui.downloadProgress(st.loggedLength, expectedSamples(c));
    return true;
}

void identifyModel(const LinkContext& c, const std::string& modelText) {
    const device::Identification id = device::identifyModel(modelText);
    LoggerState& e = c.logger;
    e.model = id.model;
    e.modelKnown = id.known;
    e.firmwareVersion = id.version;
    e.previousDeviceType = e.deviceType;
    e.deviceType = id.deviceType;
}

void beginRecord(const LinkContext& c) {
    const LoggerState& e = c.logger;
    record::Record& r = c.record;
    r.drop();
    r.deviceType = e.deviceType;
    r.model = e.model;
    r.id = e.id;
    r.interval = e.interval;
    r.readings = e.readings;
    r.unit = e.unit;
    r.firstSampleTime = e.firstSampleTime;
    // The zone and offset this program set the logger's clock with; else the PC's zone's
    // offset at the first sample, said as assumed.
    const std::optional<timezone::TimeBasis> set = c.clockSettings.find(e.id);
    r.timeBasis = set ? *set : timezone::assumedBasis(timezone::pcZone().zone, r.firstSampleTime);
    r.samples.layOut(r.deviceType);
    r.source.kind = record::RecordSource::Kind::Download;
    const std::string device = c.serial.portDevice(c.port.portNo);
    r.source.port = device.empty() ? "COM" + std::to_string(c.port.portNo) : device;
    r.source.downloadedAt = c.now();
    c.ui.recordChanged(RecordChange::Replaced);
}

void showIdentified(const LinkContext& c) {
    c.link.identified = true;
    c.link.identityUnanswered = false;
    c.ui.showId("ID=" + c.logger.id);
    c.ui.loggerConnection(true);
    if (c.logger.modelKnown)
        c.ui.sendUserMessage(c.msg(Msg::LoggerFound));
    else
        c.ui.sendWarnMessage(unknownModelText(c));
}

std::string unknownModelText(const LinkContext& c) {
    return c.warn(Warn::UnknownModel) + " \"" + c.logger.model + "\"";
}

void showSchedule(const LinkContext& c) {
    LoggerState& e = c.logger;
    c.link.scheduleRead = true;
    const int32_t rate = e.interval;
    char hms[48];
    std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", rate / 3600, (rate % 3600) / 60, rate % 60);
    std::string text = std::to_string(e.readings);
    text += ' ';
    text += c.texts.wRecords;
    // The logger counts values, all channels together; the record counts samples.
    const int perSample = device::valuesPerSample(e.deviceType);
    if (perSample > 1 && e.readings >= 0) {
        text += " = ";
        text += std::to_string(std::min(e.readings, record::kMaxSamples) / perSample);
        text += ' ';
        text += c.warn(Warn::SamplesWord);
    }
    text += ", ";
    text += c.texts.wRate;
    text += '=';
    text += hms;
    text += ", ";
    text += c.texts.wUnit;
    text += '=';
    if (e.unit != 0) text += e.unit;
    c.ui.showSchedule(text);
    // The text shows the logger's own count; the store holds at most 16000 values.
    if (e.readings > record::kMaxSamples) e.readings = record::kMaxSamples;
    e.unit = static_cast<char>(std::toupper(static_cast<unsigned char>(e.unit)));
    // Read again after new settings were acknowledged: the acknowledgement stays on the status
    // line.
    if (c.link.rereadingSchedule)
        c.link.rereadingSchedule = false;
    else
        c.ui.sendUserMessage(c.msg(Msg::ScheduleRead));
}

int expectedSamples(const LinkContext& c) {
    const int32_t n = c.record.readings / device::valuesPerSample(c.record.deviceType);
    return n > 0 ? n : 0;
}

bool finishDownload(const LinkContext& c) {
    const LinkState& l = c.link;
    // Complete only when the data were asked for (which the scheduler does only once this
    // download's schedule has been read, so the expected count is the logger's), every expected
    // sample arrived whole and nothing else came in their place. A stop by the user or by an
    // unasked stream is judged the same way: a short record stays incomplete.
    const int places =
        c.record.sampleCount() + l.shortLines + l.cutOffLines + l.overlongSampleLines;
    const bool damaged =
        l.cutOffLines > 0 || l.shortLines > 0 || l.droppedLines > 0 || l.overlongLines > 0;
    const bool complete =
        l.dataRequested && !damaged && c.record.sampleCount() >= expectedSamples(c);
    c.record.complete = complete;
    // Shown either way: an incomplete record keeps the samples received.
    c.ui.recordChanged(RecordChange::Changed);
    if (complete) {
        // A record that crosses a daylight-saving change says so.
        const std::string crossing =
            record::crossingNote(c.record, c.local.dateFormat, config::crossingWords(c.texts));
        c.ui.sendUserMessage(crossing.empty()
                                 ? c.msg(Msg::DownloadComplete)
                                 : c.msg(Msg::DownloadComplete) + " (" + crossing + ")");
        c.ui.downloadFinished(true);
        return true;
    }
    // One text says what happened and each reason once; the status line keeps it and the box
    // shows the same.
    std::string text;
    if (l.stoppedByUser) {
        text = c.warn(Warn::DownloadStoppedKept);
        const std::size_t at = text.find("%1");
        const std::string kept = std::to_string(c.record.sampleCount());
        if (at != std::string::npos)
            text.replace(at, 2, kept);
        else
            text.append(" ").append(kept);
    } else if (!l.dataRequested) {
        text = c.warn(Warn::NoDownloadStarted);
        if (l.identified && !c.logger.modelKnown) {
            text += ' ';
            text += unknownModelText(c);
        }
    } else if (places < expectedSamples(c)) {
        text = c.warn(Warn::DownloadIncomplete);
    } else {
        text = c.warn(Warn::RecordNotComplete);
    }
    auto note = [&](int count, Warn w) {
        if (count <= 0) return;
        text += ' ';
        text += std::to_string(count);
        text += ' ';
        text += c.warn(w);
    };
    note(l.cutOffLines, Warn::SampleLinesCutOff);
    note(l.shortLines, Warn::SampleLinesShort);
    note(l.droppedLines, Warn::SampleLinesDropped);
    note(l.overlongLines, Warn::SampleLinesOverlong);
    c.ui.sendWarnMessage(text);
    c.ui.messagePopup(c.warn(Warn::DownloadTitle), text);
    c.ui.downloadFinished(false);
    return false;
}

bool startDownload(const LinkContext& c) {
    LinkState& l = c.link;
    if (l.stopping) return false;
    if (!confirmDroppingRecord(c)) return false;
    const int port = c.port.portNo;
    c.serial.FlushInQ(port);
    c.serial.InstallComCallback(port, [c](int p) { onLineReceived(c, p); });
    l.requestIdentification();
    lockSettings(c);
    l.requests.push(StartDownload{});
    l.stopping = false;
    l.downloading = true;
    l.silentTicksLeft = kSilentTicks;
    l.dataRequested = false;
    l.cutOffLines = l.shortLines = l.droppedLines = l.overlongLines = l.overlongSampleLines = 0;
    l.stoppedByUser = false;
    c.record.drop();
    c.record.samples.clearLoggedData();
    c.ui.recordChanged(RecordChange::Replaced);
    c.ui.sendUserMessage(c.warn(Warn::Downloading));
    return true;
}

void stopDownload(const LinkContext& c) {
    LinkState& l = c.link;
    if (l.silentTicksLeft == 0) return;
    // A stop before "D" went out cancels the request: the download ends by silence.
    l.requests.drop<StartDownload>();
    l.stopping = true;
    l.stopTicksLeft = kStopTicks;
    l.stoppedByUser = true;
    c.ui.recordChanged(RecordChange::Changed);
    c.ui.sendUserMessage(c.warn(Warn::DownloadStopped));
}

bool clearRecord(const LinkContext& c) {
    if (!confirmDroppingRecord(c)) return false;
    c.link.requestIdentification();
    lockSettings(c);
    c.ui.showId("ID=");
    c.ui.showSchedule("");
    c.record.drop(); // the identifier goes with it; the block's values stay as they are
    c.ui.recordChanged(RecordChange::Replaced);
    return true;
}

} // namespace yavlo::link
