#pragma once
// Where the conversation with the logger stands: what the logger has answered so far, the command
// on the wire, the requests waiting to go out, and a download or a stream being stopped. The
// link (link/) acts on it; the windows read it to dim what cannot run now.

#include <cstdint>
#include <string>

#include "core/commands.h"

namespace yavlo {

struct LinkState {
    // What the conversation has established; each is asked again once cleared.
    bool identified = false;    // the identity answer arrived
    bool scheduleRead = false;  // the schedule answer arrived
    bool statusAsked = false;   // the status command went out
    bool statusHandled = false; // the settings were locked or unlocked by status or model
    bool clockLive = false;     // the logger-setting window's clock follows the PC clock
    // An identity request went out and got no answer: only then does nobody answer (a request
    // not yet sent, during a stop, says nothing about the logger).
    bool identityUnanswered = false;

    // The command on the wire, by its letter (0: none), and the ticks it has waited.
    char outstanding = 0;
    int waitedTicks = 0;
    // A requested setting went out and no line has acknowledged it yet.
    bool unacknowledged = false;
    // The requested settings are going out one by one.
    bool sendingSettings = false;
    // The setting command on the wire, exactly as sent, until the logger acknowledged it or it
    // was given up on (each judged once).
    std::string settingSent;
    char settingLetter = 0;
    bool settingAwaitsJudgement = false;
    // The requests of the windows and the command-line tool.
    CommandQueue requests;
    // The calibration read that went out fills the calibration window when it is answered.
    bool calibrationForWindow = false;

    // A stream nobody wants is being stopped: "Q" goes out on every idle tick and samples are
    // not stored until the ticks run out.
    bool stopping = false;
    int stopTicksLeft = 0;

    // A download runs.
    bool downloading = false;
    // Ticks of silence left before the download counts as finished.
    int silentTicksLeft = 0;
    // "D" went out for this download: only sample lines after it are the record.
    bool dataRequested = false;
    // Sample lines of this download that were not stored: cut off at the end of the data, or
    // carrying fewer values than the model sends. Each still took its place in the logger's
    // sequence, so the samples after it keep their own times.
    int cutOffLines = 0, shortLines = 0;
    // Sample lines beyond the samples the logger announced (not stored, no place in the
    // sequence), and lines longer than any sample line (no sample at all).
    int droppedLines = 0, overlongLines = 0;
    int overlongSampleLines = 0; // overlong lines that began as sample lines: each held a place
    // The End button stopped this download.
    bool stoppedByUser = false;
    // The pieces read so far belong to a line longer than kLineMax; the rest of it up to its
    // carriage return is skipped.
    bool insideOverlongLine = false;
    // The settings were acknowledged: the schedule is read again, without announcing it, so the
    // window shows what the logger now holds.
    bool rereadingSchedule = false;
    // The last converter count the thermistor decoding accepted.
    int32_t lastThermistorCount = 0;

    uint8_t ticks = 0;
    bool portOpen = false; // the working port is open
    // The line was lost (read/resource error): the port is closed and will be reopened.
    bool portLost = false;
    int reopenTicks = 0;  // ticks since the last attempt to reopen a lost line
    std::string lastSent; // the text of the command last sent

    // Ask the logger who it is, its schedule and its status again.
    void requestIdentification() {
        identified = scheduleRead = statusAsked = statusHandled = false;
    }
    // The user asked for a setting command that has not gone out yet.
    bool settingsPending() const { return requests.hasSettings(); }
    // A download runs or a stream is being stopped: other answers would mix into it.
    bool busy() const { return downloading || stopping; }
};

} // namespace yavlo
