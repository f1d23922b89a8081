#include "core/link/scheduler.h"

#include "core/clock.h"
#include "core/device/traits.h"
#include "core/link/download.h"
#include "core/link/encoder.h"
#include "core/link/parser.h"
#include "core/link/portsetup.h"
#include "core/session.h"

namespace yavlo::link {

namespace {

// How often a lost line is tried again, in ticks (the rhythm of the identity request).
constexpr int kReopenTicks = 6;

// Bytes the logger never finished with a carriage return: no answer at all. A sample line cut
// off like this ("d 203 16" of "d 203 163") would read as a wrong sample, so it is only counted.
void unfinishedLine(Session& s) {
    LinkState& l = s.link;
    const char* p = s.rx.rxBuf.data();
    const char* end = p + s.rx.rxLen;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
    const bool sample = p < end && *p == 'd' && (p + 1 == end || p[1] == ' ' || p[1] == '\t');
    if (sample && l.fDownloadNow && l.dataRequested && !l.keyEnd) ++l.cutOffLines;
}

// Reads one line (up to a carriage return) from the queue into rxBuf and parses it.
void readAndParseLine(Session& s, int port) {
    const int before = s.serial.GetInQLen(port);
    const int n = s.serial.ComRdTerm(port, s.rx.rxBuf.data(), kRxMax, '\r');
    s.rx.rxLen = n < 0 ? 0 : n;
    if (s.rx.rxLen <= 0) return;
    // No carriage return was taken and nothing follows: the line was never finished. (A piece of
    // an overlong line leaves the rest of that line queued.)
    const int after = s.serial.GetInQLen(port);
    if (after == 0 && before - after == s.rx.rxLen) {
        unfinishedLine(s);
        return;
    }
    s.rx.rxBuf[static_cast<std::size_t>(s.rx.rxLen)] = 0;
    s.rx.rxBuf[static_cast<std::size_t>(s.rx.rxLen) + 1] = 0;
    s.rx.rxBuf[static_cast<std::size_t>(s.rx.rxLen) + 2] = 0;
    parseRxLine(s);
}

// A command has waited five ticks: judge it.
void giveUp(Session& s) {
    LinkState& l = s.link;
    if (l.fCmdFail && l.sendCmdChar != 't') {
        if (l.identified) s.ui.sendWarnMessage(s.warn(Warn::NotAcknowledged));
        l.keyStart = 0;
        s.serial.CloseCom(s.port.portNo);
        s.portOpen = false;
        if (openWorkingPort(s) >= 0) l.portLost = false;
    }
    if (l.setLoggerStep) {
        if (l.fCmdFail) {
            l.setLoggerStep = 0;
            l.keySetting = 0;
            s.ui.messagePopup(s.warn(Warn::ProgramTitle), s.warn(Warn::NotAcknowledged));
        } else {
            // An accepted alarm command is followed by the setting command.
            if (l.sendCmdChar != 'A') l.setLoggerStep = 0;
            if (l.sendCmdChar == 'S') s.ui.hideLoggerSetting();
        }
    }
    // A calibration read that got no answer must not leave the request waiting forever: the
    // window simply does not open.
    if (l.sendCmdChar == 'r' && l.calibration == CalibrationRequest::AwaitRead) {
        l.calibration = CalibrationRequest::None;
        s.ui.sendWarnMessage(s.warn(Warn::NoCalibrationAnswer));
    }
    l.cmdRecvCnt = 0;
    l.sendCmdChar = 0;
}

void idleStep(Session& s) {
    LinkState& l = s.link;
    l.cmdRecvCnt = 0;
    if (l.keyEnd) {
        linkEventHandler(s, 'k');
    } else if (!l.identified) {
        linkEventHandler(s, 'n');
    } else if (!l.scheduleRead) {
        linkEventHandler(s, 's');
    } else if (!l.statusAsked) {
        linkEventHandler(s, 't');
        l.statusAsked = true;
    } else if (!l.statusHandled) {
        // No status answer came: the model alone decides.
        if (device::modelTraits(s.logger.currDeviceId).lockedWithoutStatus)
            SetLoggerDisable(s);
        else
            SetLoggerEnable(s);
        l.statusHandled = true;
    } else if (l.keyStart) {
        linkEventHandler(s, 'k');
    } else if (l.settingsPending()) {
        l.setLoggerStep = 1;
        linkEventHandler(s, 'k');
        l.fCmdFail = 1;
    }
}

// After the line was lost, try the port again now and then; commands written meanwhile go
// nowhere and simply time out.
void retryLostLine(Session& s) {
    LinkState& l = s.link;
    if (!l.portLost) return;
    if (++l.reopenCnt < kReopenTicks) return;
    l.reopenCnt = 0;
    if (openWorkingPort(s) >= 0) {
        l.portLost = false;
        l.requestIdentification();
    }
}

} // namespace

void linkInit(Session& s) {
    const std::string tx = std::move(s.link.txBuf);
    s.link = LinkState{};
    s.link.txBuf = tx;
}

void linkEventHandler(Session& s, char event) {
    LinkState& l = s.link;
    char letter = 0;
    switch (event) {
    case 'n':
        letter = 'I';
        break;
    case 's':
        letter = 'M';
        break;
    case 't':
        letter = 't';
        break;
    case 'k':
        if (l.keyEnd) {
            letter = 'Q'; // the flag stays set until the stop has run its course
        } else if (l.keyStart) {
            letter = 'D';
            l.keyStart = 0;
            // The record starts with the answer to this command, from the logger just
            // identified; the silence that ends it is counted from here.
            l.dataRequested = true;
            l.fRecvD = kSilentTicks;
            s.recordId = s.logger.eId;
        } else if (l.keySetId) {
            letter = 'J';
            l.keySetId = 0;
        } else if (l.keyClock) {
            letter = 'C';
            l.keyClock = 0;
        } else if (l.keySetAlarm) {
            letter = 'A';
            l.keySetAlarm = 0;
        } else if (l.keySetting) {
            letter = 'S';
            l.keySetting = 0;
        } else if (l.calibration == CalibrationRequest::Write) {
            letter = 'R';
            l.calibration = CalibrationRequest::ReadBack;
        } else if (l.calibration == CalibrationRequest::ReadBack) {
            letter = 'r';
            l.calibration = CalibrationRequest::None;
        } else if (l.calibration == CalibrationRequest::Read) {
            letter = 'r';
            l.calibration = CalibrationRequest::AwaitRead;
        }
        break;
    default:
        break;
    }
    if (letter == 0) return;
    // A command the model has no form for is not transmitted; it is still recorded as
    // outstanding so that the missing acknowledgement judges it.
    sendCommand(s, letter);
    l.sendCmdChar = letter;
}

void timeTickCallBack(Session& s) {
    LinkState& l = s.link;

    const uint32_t now = s.now();
    const std::string date = dateStr(now, s.dateFormat());
    const std::string time = timeText(now);
    s.ui.showDateTime(date, time);
    if (l.clockLive) s.ui.showLoggerClock(date, time);

    if (l.sendCmdChar != 0) {
        if (++l.cmdRecvCnt >= kGiveUpTicks) giveUp(s);
    } else {
        retryLostLine(s);
        idleStep(s);
    }

    // The data have stopped: parse what is still queued and judge the record.
    if (l.fRecvD == 0 && l.fDownloadNow) {
        while (s.serial.GetInQLen(s.port.portNo) > 0) {
            const int before = s.serial.GetInQLen(s.port.portNo);
            readAndParseLine(s, s.port.portNo);
            if (s.serial.GetInQLen(s.port.portNo) >= before) break; // nothing consumed
        }
        updateAllPoint(s);
        l.fDownloadNow = 0;
        l.keyEnd = 0;
        l.keyStart = 0; // a request that never went out belongs to the download just judged
    }
    // While a stream nobody asked for is being stopped before "D", the download waits for it
    // rather than ending in the silence the PC itself ordered.
    const bool stoppingBeforeRequest = l.keyEnd && l.keyStart;
    if (l.fDownloadNow && l.fRecvD != 0 && !stoppingBeforeRequest) --l.fRecvD;
    if (l.fEndCnt == 0)
        l.keyEnd = 0;
    else
        --l.fEndCnt;

    ++l.ticks;
    if ((l.ticks & 0x0F) == 3) {
        if (!l.identified) s.ui.sendWarnMessage(s.warn(Warn::NoLoggerAnswers));
        if (l.completeUnsaved) s.ui.sendWarnMessage(s.warn(Warn::DownloadNotSaved));
    }
}

void comPortCharDetCallBack(Session& s, int port) {
    if (s.serial.GetInQLen(port) <= 0) return;
    readAndParseLine(s, port);
}

void SetLoggerDisable(Session& s) {
    s.ui.setLoggerLocked(true, device::modelTraits(s.logger.currDeviceId).settingsButtonDimmed);
}

void SetLoggerEnable(Session& s) {
    s.ui.setLoggerLocked(false, device::modelTraits(s.logger.currDeviceId).settingsButtonDimmed);
}

void lineLost(Session& s, const std::string& why) {
    s.portOpen = false;
    s.link.portLost = true;
    s.link.reopenCnt = 0;
    // The samples already stored stay; a running download ends by silence and is judged then.
    s.ui.sendWarnMessage(s.warn(Warn::LineLost) + " " + why);
}

} // namespace yavlo::link
