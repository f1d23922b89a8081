// Writes the seed corpus of the link target: for each channel layout (and the old firmware), the
// conversation of one download from the simulated logger, as the link target reads it: the date
// order byte, then the logger's bytes with 0x01 for each tick and 0x02 where Start is pressed.
//
//   fuzz_link_seeds DIR

#include <cstdio>
#include <fstream>
#include <string>

#include "core/link/download.h"
#include "core/link/portsetup.h"
#include "core/link/scheduler.h"
#include "core/session.h"
#include "fakes.h"
#include "sim/logger.h"

using namespace yavlo;

namespace {

constexpr uint32_t kNow = 770558400u; // as in link_fuzz.cpp

// Runs a fresh session against the simulated logger and writes down the link target's input as it
// goes: each tick becomes 0x01, and each reply from the logger is copied byte for byte. The
// session and the logger share the same fixed clock. Replaying the seed in the link target should
// therefore give the same exchange.
std::string conversation(const sim::SimConfig& config, int dateOrder) {
    test::RecordingSerial serial;
    test::RecordingUi ui;
    FixedClock clock(kNow);
    Session s(serial, ui, clock);
    s.local.dateFormat = dateOrder;
    applyStartupDefaults(s);
    s.skipPortScan = true;
    const link::LinkContext c = linkContext(s);
    link::openWorkingPort(c);
    link::resetLink(c);
    link::lockSettings(c);
    sim::SimLogger logger(config, kNow);

    // The link target reads data[0] % 3 as the date order, so the orders 0 to 2 pass through
    // unchanged.
    std::string seed(1, static_cast<char>(dateOrder));
    std::string line;
    // Whole lines, up to a carriage return, go to the serial fake. A piece with no carriage return
    // waits in `line` until a later call completes it.
    auto receive = [&](const std::string& bytes) {
        seed += bytes;
        for (char c : bytes) {
            if (c != '\r') {
                line += c;
                continue;
            }
            serial.receive(line);
            line.clear();
        }
    };
    bool started = false;
    // The loop stops after 400 ticks at most, even if the download has not ended.
    for (int tick = 0; tick < 400; ++tick) {
        seed += '\x01';
        link::onTick(c);
        std::string sent = serial.takeWritten();
        for (std::size_t cr; (cr = sent.find('\r')) != std::string::npos; sent.erase(0, cr + 1))
            receive(logger.command(sent.substr(0, cr)));
        // At most four stream lines arrive per tick, so a download spreads over several ticks.
        for (int k = 0; k < 4 && logger.streaming(); ++k) {
            std::string out;
            if (logger.nextStreamLine(out)) receive(out);
        }
        // Start is pressed only once, after the status answer is handled and no command is
        // outstanding. The 0x02 is put in the seed at that same point.
        if (!started && s.link.statusHandled && s.link.outstanding == 0) {
            seed += '\x02';
            link::startDownload(c);
            started = true;
        }
        // The loop ends as soon as the started download is over, so each seed holds a single
        // download.
        if (started && !s.link.downloading) break;
    }
    return seed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_link_seeds DIR\n");
        return 1;
    }
    struct Seed {
        const char* name;
        sim::SimConfig config;
        int dateOrder;
    };
    sim::SimConfig oneTemp, tempRh, twoTemp, twoTempRh, oldFirmware, faults;
    oneTemp.model = "K1010";
    tempRh.model = "K1310";
    twoTemp.model = "K111";
    twoTempRh.model = "K113";
    oldFirmware.model = "K1220V2.2";
    faults.model = "K113";
    faults.errorsEvery = 3;
    faults.garbage = true;
    faults.unit = 'F';
    // Every case logs 12 samples that start 720 seconds before kNow.
    for (sim::SimConfig* c : {&oneTemp, &tempRh, &twoTemp, &twoTempRh, &oldFirmware, &faults}) {
        c->samples = 12;
        c->start = kNow - 12 * 60;
    }
    // The date orders cycle 0, 1, 2, so each order is used by two seeds.
    const Seed seeds[] = {
        {"one-temperature", oneTemp, 0},  {"temperature-humidity", tempRh, 1},
        {"two-temperatures", twoTemp, 2}, {"two-temperatures-humidity", twoTempRh, 0},
        {"old-firmware", oldFirmware, 1}, {"errors-garbage-fahrenheit", faults, 2}};
    for (const Seed& seed : seeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        std::ofstream(path, std::ios::binary) << conversation(seed.config, seed.dateOrder);
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
