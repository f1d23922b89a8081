// yavlo-cli against yavlo-sim over a real pseudo-terminal: the exit codes scripts rely on, the
// files it writes, and what a programmed logger reports afterwards.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "core/clock.h"
#include "core/opensave.h"
#include "core/record/datafile.h"
#include "core/session.h"
#include "core/setup/presets.h"
#include "fakes.h"
#include "pty.h"
#include "tempdir.h"

using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;

using namespace yavlo;
using yavlo::test::SimProcess;

namespace {

namespace fs = std::filesystem;

struct CliRun {
    int code = -1;
    std::string out, err;
};

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"local.ini", "English.lng"})
            fs::copy_file(fs::path(YAVLO_SOURCE_DIR) / "lang" / f, dir.path(f));
    }

    // `inChild` runs in the child before yavlo-cli starts (limits, signal dispositions).
    CliRun cli(const QStringList& args, int timeoutMs = 60000,
               const std::function<void()>& inChild = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // YAVLO_HOME points the child at this test's temporary folder, so the settings, language
        // file and presets it reads or writes are the ones in that folder.
        env.insert("YAVLO_HOME", QString::fromStdString(dir.folder()));
        env.insert("TZ", tz); // the PC's zone: files without one are taken to be in it
        p.setProcessEnvironment(env);
        // The modifier runs in the child after the fork and before yavlo-cli is executed, so a
        // limit or signal disposition set there applies to yavlo-cli only, never to the test
        // process itself.
        if (inChild) p.setChildProcessModifier(inChild);
        p.start(YAVLO_CLI_PATH, args);
        CliRun r;
        // A run that outlives timeoutMs is killed and returned with code -1 and empty out and err,
        // so a hung command fails its exit-code check instead of blocking the whole suite.
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // An end by a signal also gives -1, which no test expects; the output is still read so the
        // failure message can show stderr.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    // Downloads run with a 20 ms tick against the simulator; any extra arguments follow the fixed
    // ones.
    CliRun download(const SimProcess& sim, const std::string& out, QStringList extra = {}) {
        return cli(QStringList{"download", "--port", sim.device(), "--tick-ms", "20", "--out",
                               QString::fromStdString(out)} +
                   extra);
    }

    std::string path(const char* name) const { return dir.path(name); }

    // Loads a data file the way the open command does.
    struct Loaded {
        yavlo::test::SessionFixture f;
        yavlo::LoadResult r;
    };
    // The session and the LoadResult it was loaded with live together in one heap object, so a
    // test reads both the result flags and the session's record from the same place.
    std::unique_ptr<Loaded> load(const std::string& file) {
        auto l = std::make_unique<Loaded>();
        // The session reads dates in the order the command's shipped settings use, so load() and
        // yavlo-cli agree on every date in the file.
        l->f.s.local.dateFormat = 2; // the shipped local.ini writes year-month-day
        l->r = yavlo::loadDataFile(l->f.s, file);
        return l;
    }

    // Returns line `line` of the file, counted from 1, without its carriage return; the stream is
    // binary, so each CRLF line arrives from getline with its '\r' still on the end.
    static std::string header(const std::string& file, int line) {
        std::ifstream in(file, std::ios::binary);
        std::string text;
        for (int i = 0; i < line; ++i) std::getline(in, text);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return text;
    }

    yavlo::test::TempDir dir{"yavlo-cli"};
    QString tz = "UTC";
};

TEST_F(Cli, DownloadWritesACompleteFileForEachChannelLayout) {
    struct Case {
        const char* model;
        int deviceType;
        int samples;
    };
    // Each case pairs a simulated model with the device type its file must carry and a sample
    // count; the file must load with exactly that many samples and no bad timestamps.
    for (const Case& c : {Case{"K1010", 1, 40}, Case{"K1310", 18, 30}, Case{"K1220V2.2", 14, 25},
                          Case{"K113", 10, 20}}) {
        SCOPED_TRACE(c.model);
        SimProcess sim(
            {"--model", c.model, "--samples", QString::number(c.samples), "--errors", "7"});
        ASSERT_TRUE(sim.ok());
        const std::string out = path("record.txt");
        const CliRun r = download(sim, out);
        EXPECT_EQ(r.code, 0) << r.err;
        auto l = load(out);
        ASSERT_TRUE(l->r.opened);
        EXPECT_EQ(l->f.s.record.deviceType, c.deviceType);
        EXPECT_EQ(l->f.s.record.samples.loggedLength, c.samples);
        EXPECT_EQ(l->r.badTimeStamps, 0);
        // Every seventh value is an error code, kept as such; the thermistor model repeats its
        // last good count instead.
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // With --errors 7, an error code shows up as " E" in the text for every model except
        // device type 1, which the comment above says repeats its last good count instead.
        EXPECT_EQ(text.find(" E") != std::string::npos, c.deviceType != 1);
        // The written file must use CRLF line ends.
        EXPECT_NE(text.find("\r\n"), std::string::npos);
    }
}

TEST_F(Cli, IncompleteOrUnpluggedDownloadsStillWriteWhatArrivedAndExitThree) {
    struct Case {
        const char* fault;
        int after;
    };
    // Both faults end the transfer early, after 6 and after 9 of the 40 samples; the file must
    // still hold exactly those samples, and the exit code is 3.
    for (const Case& c : {Case{"--stop-after", 6}, Case{"--unplug-after", 9}}) {
        SCOPED_TRACE(c.fault);
        SimProcess sim({"--model", "K1220", "--samples", "40", c.fault, QString::number(c.after)});
        ASSERT_TRUE(sim.ok());
        const std::string out = path("partial.txt");
        const CliRun r = download(sim, out);
        EXPECT_EQ(r.code, 3) << r.err;
        auto l = load(out);
        EXPECT_EQ(l->f.s.record.samples.loggedLength, c.after);
    }
}

TEST_F(Cli, NoLoggerOrNoPortExitsTwo) {
    yavlo::test::PtyPair nobody;
    ASSERT_TRUE(nobody.ok());
    // A pseudo-terminal with nobody on the other end: with a one-second --timeout the download
    // must give up with exit 2 and the no-answer message.
    CliRun r = cli({"download", "--port", nobody.slave(), "--tick-ms", "10", "--timeout", "1",
                    "--out", QString::fromStdString(path("none.txt"))});
    EXPECT_EQ(r.code, 2) << r.err;
    // The success message must not appear when no logger answered.
    EXPECT_EQ(r.err.find("Download complete"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no logger answered"), std::string::npos) << r.err;
    // A port that cannot be opened at all is also exit 2, with some message and no output file
    // created.
    r = cli({"download", "--port", "/dev/yavlo-no-such-device", "--out",
             QString::fromStdString(path("none.txt"))});
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(fs::exists(path("none.txt")));
}

TEST_F(Cli, ProgramSendsTheSettingsAndTheLoggerReportsThem) {
    SimProcess sim({"--model", "K1220", "--samples", "10", "--interval", "60"});
    ASSERT_TRUE(sim.ok());
    CliRun r = cli({"program", "--port", sim.device(), "--tick-ms", "20", "--samples", "2000",
                    "--interval", "0:2:30", "--high", "0=30.5", "--low", "0=-5", "--id", "ROOM1",
                    "--clock", "now"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string out = path("after.txt");
    r = download(sim, out);
    EXPECT_EQ(header(out, 3), "ID= ROOM1");
    EXPECT_EQ(header(out, 4), "Sample_Rate= 00:02:30");
}

TEST_F(Cli, ProgramRefusesBadValuesAndSendsNothing) {
    SimProcess sim({"--model", "K1220", "--samples", "10", "--id", "KEEP"});
    ASSERT_TRUE(sim.ok());
    struct Case {
        QStringList args;
    };
    // Refused in turn: a space in the ID, a tab in the ID, an interval one second past 12:00:00,
    // 3000 samples, and a high limit below the low one; each must exit 1 with a message.
    for (const Case& c :
         {Case{{"--id", "A B"}}, Case{{"--id", "BAD\tID"}}, Case{{"--interval", "12:00:01"}},
          Case{{"--samples", "3000"}}, Case{{"--high", "0=5", "--low", "0=10"}}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r =
            cli(QStringList{"program", "--port", sim.device(), "--tick-ms", "20"} + c.args);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    const std::string out = path("unchanged.txt");
    download(sim, out);
    // The simulator still reports the ID it started with and a 00:01:00 interval, so none of the
    // refused runs reached the logger.
    EXPECT_EQ(header(out, 3), "ID= KEEP");
    EXPECT_EQ(header(out, 4), "Sample_Rate= 00:01:00");
}

TEST_F(Cli, ProgramStoresThePresetAndCanStartFromIt) {
    std::string log = path("sim.log");
    // The alarm and setting commands the simulator received since the last look, in order.
    std::size_t seen = 0;
    // sent() rereads the whole log on each call, skips the first `seen` lines and keeps those
    // starting with 'A' or 'S'; `seen` then moves to the line count, so each call returns only
    // what arrived since the previous call.
    auto sent = [&] {
        std::vector<std::string> out;
        std::ifstream in(log);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);)
            if (++n > seen && (line[0] == 'A' || line[0] == 'S')) out.push_back(line);
        seen = n;
        return out;
    };
    const std::string presets = path("YavloSetting.ini");
    SimProcess k111({"--model", "K111", "--log", QString::fromStdString(log)});
    ASSERT_TRUE(k111.ok());
    const QStringList port = {"program", "--port", k111.device(), "--tick-ms", "20"};
    CliRun r = cli(port + QStringList{"--samples", "4000", "--interval", "0:10:0", "--high", "0=30",
                                      "--low", "0=-5"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The channel 0 high of 30 and low of -5 appear as 300 and -50 on the alarm line, and 600 on
    // the setting line matches the 0:10:0 interval given in seconds.
    EXPECT_EQ(sent(), (std::vector<std::string>{"A 300 -50 300 0", "S 600 C 20 2"}));
    // K111 is expected to store its preset under device type 9 in the settings file in the
    // program's home.
    std::optional<Preset> p = loadPreset(presets, 9);
    ASSERT_TRUE(p) << "the window's keys for device type 9";
    // The preset keeps the position 1 for 4000 samples and the interval as 10 minutes, along with
    // both limits.
    EXPECT_EQ(p->samplePointsPosition, 1);
    EXPECT_EQ(p->minutes, 10);
    EXPECT_EQ(p->high[0], 30.0);
    EXPECT_EQ(p->low[0], -5.0);

    // Refused: nothing sent, nothing stored.
    const std::string before = dir.read("YavloSetting.ini");
    // The file's bytes were taken just before this refused run, so any rewrite of the preset shows
    // up as a difference.
    r = cli(port + QStringList{"--from-preset", "--interval", "12:00:01"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(dir.read("YavloSetting.ini"), before);

    // From the preset, with what is given on top of it.
    r = cli(port + QStringList{"--from-preset", "--high", "1=40"});
    ASSERT_EQ(r.code, 0) << r.err;
    // --from-preset takes the stored values and --high 1=40 changes only channel 1's high: the
    // third field of the alarm line goes from 300 to 400 while every other field stays as before.
    EXPECT_EQ(sent(), (std::vector<std::string>{"A 300 -50 400 0", "S 600 C 20 2"}));
    p = loadPreset(presets, 9);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->high[1], 40.0);

    // Another model has no preset yet: its defaults (the first entries, one second).
    seen = 0;
    // seen returns to 0 because the new simulator logs to a new file, whose first line must count
    // as new.
    log = path("sim2.log");
    SimProcess k1010({"--model", "K1010", "--log", QString::fromStdString(log)});
    ASSERT_TRUE(k1010.ok());
    // K1010 has no stored preset yet, so the run starts from that model's defaults.
    r = cli({"program", "--port", k1010.device(), "--tick-ms", "20", "--from-preset"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> k1010Sent = sent();
    ASSERT_EQ(k1010Sent.size(), 2u);
    // The second command is the setting line, and its 1 is the one-second default interval.
    EXPECT_EQ(k1010Sent[1], "S 1 C 20 3");
    // The K1010 preset, under device type 1, is written on this first accepted run.
    EXPECT_TRUE(loadPreset(presets, 1)) << "stored at its first accepted run";
}

// A preset that cannot be saved does not stop the logger from being programmed; a warning
// names the file and says why.
TEST_F(Cli, ProgramWarnsWhenThePresetCannotBeSaved) {
    // A directory in place of the preset file makes creating the file fail with EISDIR; the run
    // must still program the logger, exit 0, and print a warning naming the path and the system's
    // reason.
    fs::create_directory(path("YavloSetting.ini"));
    SimProcess sim({"--model", "K111"});
    ASSERT_TRUE(sim.ok());
    const CliRun r =
        cli({"program", "--port", sim.device(), "--tick-ms", "20", "--interval", "0:10:0"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("warning: Cannot create the file " + path("YavloSetting.ini") + ": " +
                         std::strerror(EISDIR) + "\n"),
              std::string::npos)
        << r.err;
}

TEST_F(Cli, ProgramReportsAnUnacknowledgedCommand) {
    // --silent A keeps the simulator from answering the alarm command, so programming must end
    // with exit 3.
    SimProcess sim({"--model", "K1220", "--silent", "A"});
    ASSERT_TRUE(sim.ok());
    const CliRun r =
        cli({"program", "--port", sim.device(), "--tick-ms", "20", "--interval", "0:1:0"});
    EXPECT_EQ(r.code, 3) << r.err;
}

TEST_F(Cli, ConvertAndInfoReadTheFileAsTheOpenCommandDoes) {
    SimProcess sim({"--model", "K1310", "--samples", "12", "--errors", "5"});
    ASSERT_TRUE(sim.ok());
    const std::string a = path("a.txt"), b = path("b.txt");
    // The K1310 download uses --errors 5, so the file holds error codes as well as values when
    // convert reads it.
    ASSERT_EQ(download(sim, a).code, 0);
    CliRun r = cli({"convert", QString::fromStdString(a), QString::fromStdString(b)});
    ASSERT_EQ(r.code, 0) << r.err;
    // The same file, the identifier it was read with included.
    for (int line : {1, 2, 3, 4, 5, 6, 7, 8, 18})
        EXPECT_EQ(header(a, line), header(b, line)) << line;
    EXPECT_EQ(header(b, 3), "ID= YS000001");
    r = cli({"info", QString::fromStdString(a)});
    ASSERT_EQ(r.code, 0) << r.err;
    // info prints labelled lines: the device type, the identifier, the sample count, and
    // per-channel figures such as the humidity minimum.
    EXPECT_NE(r.out.find("device type: 18"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("identifier: YS000001"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("samples: 12"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("humidity: min"), std::string::npos) << r.out;
    const std::string missing = path("missing.txt");
    r = cli({"info", QString::fromStdString(missing)});
    EXPECT_EQ(r.code, 1);
    // A missing file gives exit 1, and stderr carries the path with the system's ENOENT message on
    // the next line.
    EXPECT_NE(r.err.find(missing + "\n" + std::strerror(ENOENT)), std::string::npos) << r.err;
}

TEST_F(Cli, ConvertSaysHowManyRecordsDidNotFitAndExitsThree) {
    // 16000 records of a three-channel model, whose memory holds 5333.
    std::string text = "   #10\r\nDate: 2017-06-01\r\nID= YS000009\r\nSample_Rate= 00:01:00\r\n"
                       "Total_Records= 48000\r\nUnit: C\r\n";
    // Each line carries three channel values and the same timestamp; only the count of records
    // matters here.
    for (int i = 1; i <= 16000; ++i)
        text += std::to_string(i) + "  2017-06-01 00:00:00   1.0   2.0   3.0 \r\n";
    const std::string in = dir.write("big.txt", text), out = path("out.txt");
    const CliRun r = cli({"convert", QString::fromStdString(in), QString::fromStdString(out)});
    EXPECT_EQ(r.code, 3) << r.err;
    // Of the 16000 records 5333 fit, so 16000 - 5333 = 10667 are reported as not fitting, and the
    // exit code is 3.
    EXPECT_NE(r.err.find("10667 records did not fit"), std::string::npos) << r.err;
    auto l = load(out);
    EXPECT_EQ(l->f.s.record.samples.loggedLength, 5333);
    EXPECT_EQ(header(out, 3), "ID= YS000009");
}

// ---- time zones and files that travel ----

// A data file of `count` one-temperature records from `first` ("YYYY-MM-DD HH:MM:SS" on the
// logger's clock), `step` seconds apart; line 2 as given.
std::string clockRecord(const std::string& line2, const char* first, int count, int step) {
    std::string out = "   #1\r\n" + line2 + "\r\nID= TZ1\r\nSample_Rate= 00:30:00\r\n" +
                      "Total_Records= " + std::to_string(count) + "\r\nUnit: C\r\n";
    uint32_t t = 0;
    // `first` is split into the date (its first 10 characters) and the time (from character 11); a
    // parse failure fails the test building the record.
    EXPECT_EQ(rtc2CRtc(std::string(first, 10), std::string(first + 11), 2, t), 0);
    for (int i = 0; i < count; ++i) {
        std::string date, time;
        // Each sample's clock time is first + i * step seconds, written back as a date and a time,
        // so the dates follow when the steps pass midnight.
        cRtc2Rtc(t + static_cast<uint32_t>(i * step), 2, date, time);
        out += std::to_string(i + 1) + "  " + date + " " + time + "   5.0 \r\n";
    }
    return out;
}

// The timestamps of a CSV, one per row.
std::vector<std::string> csvTimes(const std::string& text) {
    std::vector<std::string> times;
    std::istringstream in(text);
    std::string line;
    // The CSV's first line is its column header and is skipped.
    std::getline(in, line);
    while (std::getline(in, line)) {
        // The timestamp is the text between a row's first and second comma.
        const std::size_t a = line.find(',') + 1;
        times.push_back(line.substr(a, line.find(',', a) - a));
    }
    return times;
}

// UTC is the logger's clock time minus the record's offset; a zone's local time changes its
// offset sample by sample across spring-forward and fall-back, the repeated hour told apart by
// its offsets. Files without a zone are in the PC's zone (TZ), with one in their own.
TEST_F(Cli, ExportGivesUtcOrAZonesLocalTime) {
    struct Case {
        const char* what;
        const char* pcZone;
        std::string line2;
        const char* first;
        int count;
        const char* zone;
        std::vector<std::string> times;
    };
    // Traced for spring-forward: the first sample fixes +01:00, so clock 02:00 is 01:00Z, which
    // Berlin shows as 03:00+02:00; for fall-back the offset is -04:00, so clock 02:00 is 06:00Z,
    // shown as 01:00-05:00.
    const Case cases[] = {
        {"January in Berlin, as UTC",
         "Europe/Berlin",
         "Date: 2027-01-15",
         "2027-01-15 10:00:00",
         2,
         "UTC",
         {"2027-01-15T09:00:00Z", "2027-01-15T09:30:00Z"}},
        {"Berlin spring-forward",
         "Europe/Berlin",
         "Date: 2027-03-28",
         "2027-03-28 01:00:00",
         4,
         "Europe/Berlin",
         {"2027-03-28T01:00:00+01:00", "2027-03-28T01:30:00+01:00", "2027-03-28T03:00:00+02:00",
          "2027-03-28T03:30:00+02:00"}},
        {"the zone on line 2 outranks the PC's",
         "America/New_York",
         "Date: 2027-03-28 order=Y-M-D zone=Europe/Berlin offset=+01:00",
         "2027-03-28 01:30:00",
         2,
         "UTC",
         {"2027-03-28T00:30:00Z", "2027-03-28T01:00:00Z"}},
        {"New York fall-back, the hour repeated",
         "America/New_York",
         "Date: 2027-11-07",
         "2027-11-07 00:30:00",
         4,
         "America/New_York",
         {"2027-11-07T00:30:00-04:00", "2027-11-07T01:00:00-04:00", "2027-11-07T01:30:00-04:00",
          "2027-11-07T01:00:00-05:00"}},
        {"Lord Howe's half-hour spring-forward",
         "Australia/Lord_Howe",
         "Date: 2027-10-03",
         "2027-10-03 01:00:00",
         4,
         "Australia/Lord_Howe",
         {"2027-10-03T01:00:00+10:30", "2027-10-03T01:30:00+10:30", "2027-10-03T02:30:00+11:00",
          "2027-10-03T03:00:00+11:00"}},
        {"Lord Howe's fall-back as UTC",
         "Australia/Lord_Howe",
         "Date: 2027-04-04",
         "2027-04-04 01:00:00",
         3,
         "UTC",
         {"2027-04-03T14:00:00Z", "2027-04-03T14:30:00Z", "2027-04-03T15:00:00Z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // tz is set before each run, so a file without a zone is read in that case's PC zone; the
        // input is rewritten under the same name with 1800-second steps.
        tz = c.pcZone;
        const std::string in = dir.write("zone.txt", clockRecord(c.line2, c.first, c.count, 1800));
        const CliRun r = cli({"export", QString::fromStdString(in), "--csv",
                              QString::fromStdString(path("zone.csv")), "--zone", c.zone});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(csvTimes(dir.read("zone.csv")), c.times);
    }
    // A zone the database does not know: a clear refusal and no file.
    const std::string in =
        dir.write("zone.txt", clockRecord("Date: x", "2027-01-15 10:00:00", 1, 60));
    // A misspelled name, a wrong-case name and a bare offset are each refused with exit 1 and the
    // name in quotes.
    for (const char* bad : {"Europe/Berln", "europe/berlin", "+01:00"}) {
        const CliRun r = cli({"export", QString::fromStdString(in), "--csv",
                              QString::fromStdString(path("bad.csv")), "--zone", bad});
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_NE(r.err.find(std::string("unknown time zone \"") + bad + "\""), std::string::npos)
            << r.err;
        // No CSV is created for any refused zone.
        EXPECT_FALSE(fs::exists(path("bad.csv"))) << bad;
    }
}

// info names the zone and offset (assumed for a file without them), each end in UTC, and a
// daylight-saving change the record crosses.
TEST_F(Cli, InfoSaysTheZoneAndFlagsADaylightSavingChange) {
    tz = "Europe/Berlin";
    const std::string crossing =
        dir.write("march.txt", clockRecord("Date: 2027-03-28", "2027-03-28 01:00:00", 4, 1800));
    CliRun r = cli({"info", QString::fromStdString(crossing)});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* line :
         {"time zone: Europe/Berlin\n",
          "logger clock offset: +01:00 (assumed: the PC's zone at the first sample)\n",
          "first: 2027-03-28 01:00:00 (2027-03-28T00:00:00Z)\n",
          "daylight saving: crosses the change to summer time on 2027-03-28 at 02:00; times "
          "shown as logger clock (+01:00)\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;

    const std::string january =
        dir.write("january.txt", clockRecord("Date: 2027-01-15 order=Y-M-D zone=America/New_York "
                                             "offset=-05:00",
                                             "2027-01-15 10:00:00", 4, 1800));
    r = cli({"info", QString::fromStdString(january)});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("logger clock offset: -05:00\n"), std::string::npos) << r.out;
    // With no change crossed, info prints no daylight-saving line at all.
    EXPECT_EQ(r.out.find("daylight saving"), std::string::npos) << r.out;
}

// A file saved under one date order and opened under another keeps its dates; convert never
// writes dates it had to invent.
TEST_F(Cli, ConvertKeepsTheRealDatesOrWritesNothing) {
    // Month-day-year, before files stated their order; the shipped settings read year first.
    const std::string legacy =
        dir.write("legacy.txt", "   #1\r\nDate: 12-14-2026\r\nID= OLD\r\nSample_Rate= 00:01:00\r\n"
                                "Total_Records= 2\r\nUnit: C\r\n"
                                "    1  12-14-2026 10:00:00    5.0 \r\n"
                                "    2  12-14-2026 10:01:00    5.1 \r\n");
    // The dates hold a 14 in the middle, which no month can be, so only month-day-year reads both;
    // convert must succeed and say so.
    CliRun r =
        cli({"convert", QString::fromStdString(legacy), QString::fromStdString(path("a.txt"))});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("read in the only order that reads them all: M-D-Y"), std::string::npos)
        << r.err;
    EXPECT_NE(header(path("a.txt"), 2).find(" order=Y-M-D zone=UTC offset=+00:00 basis=assumed"),
              std::string::npos)
        << header(path("a.txt"), 2);
    EXPECT_EQ(header(path("a.txt"), 8), "    2  2026-12-14 10:01:00    5.1 ");

    // Days and months both up to 12: day-month-year and month-day-year both read them.
    const std::string ambiguous =
        dir.write("ambiguous.txt", "   #1\r\nDate: x\r\nID= OLD\r\nSample_Rate= 00:01:00\r\n"
                                   "Total_Records= 2\r\nUnit: C\r\n"
                                   "    1  05-01-2027 10:00:00    5.0 \r\n"
                                   "    2  06-01-2027 10:00:00    5.1 \r\n");
    r = cli({"convert", QString::fromStdString(ambiguous), QString::fromStdString(path("b.txt"))});
    EXPECT_EQ(r.code, 3) << r.err;
    // Both records are reported with the file's path, and the exit code is 3.
    EXPECT_NE(r.err.find("2 records of " + ambiguous + " have dates that read in no date order"),
              std::string::npos)
        << r.err;
    // No output is written, since the dates it would hold would be invented.
    EXPECT_FALSE(fs::exists(path("b.txt")));
}

// Every command that reads a file says when records did not fit and exits 3, output written.
TEST_F(Cli, FileCommandsExitThreeWhenRecordsWereSkipped) {
    // 5400 three-channel records against 5333 that fit: 5400 - 5333 = 67 are skipped.
    std::string text = "   #10\r\nDate: 2017-06-01\r\nID= YS000009\r\nSample_Rate= 00:01:00\r\n"
                       "Total_Records= 48000\r\nUnit: C\r\n";
    for (int i = 1; i <= 5400; ++i)
        text += std::to_string(i) + "  2017-06-01 00:00:00   1.0   2.0   3.0 \r\n";
    const QString big = QString::fromStdString(dir.write("big.txt", text));
    const QString csv = QString::fromStdString(path("big.csv"));
    // Each command that reads the file must exit 3, report the 67 skipped records on stderr, and
    // still give its output.
    const QStringList commands[] = {{"info", big},
                                    {"stats", big, "--json"},
                                    {"alarms", big, "--channel", "0", "--json"},
                                    {"report", big},
                                    {"export", big, "--csv", csv}};
    for (const QStringList& command : commands) {
        const CliRun r = cli(command);
        EXPECT_EQ(r.code, 3) << command.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE(r.err.find("67 records did not fit"), std::string::npos) << r.err;
        // export is left out of the stdout check because it writes its output to the CSV file.
        EXPECT_FALSE(r.out.empty() && command.first() != "export") << "the output is still given";
    }
    // The CSV is written even though records were skipped.
    EXPECT_TRUE(fs::exists(path("big.csv")));
}

// A record downloaded in January in Berlin carries Berlin's winter offset on line 2, and its UTC
// times are an hour behind the logger's clock.
TEST_F(Cli, ADownloadCarriesThePcZoneOnLineTwo) {
    tz = "Europe/Berlin";
    SimProcess sim({"--model", "K1010", "--samples", "3", "--start", "2027-01-15 10:00:00"});
    ASSERT_TRUE(sim.ok());
    const std::string out = path("january.txt");
    ASSERT_EQ(download(sim, out).code, 0);
    EXPECT_NE(header(out, 2).find(" order=Y-M-D zone=Europe/Berlin offset=+01:00"),
              std::string::npos)
        << header(out, 2);
    const CliRun r = cli({"export", QString::fromStdString(out), "--csv",
                          QString::fromStdString(path("january.csv")), "--zone", "UTC"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> times = csvTimes(dir.read("january.csv"));
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[0], "2027-01-15T09:00:00Z");
}

TEST_F(Cli, GarbageIsRefusedWithItsReason) {
    const std::string junk = dir.write("junk.txt", "two words\n");
    const CliRun r =
        cli({"convert", QString::fromStdString(junk), QString::fromStdString(path("out.txt"))});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(junk + "\nNot a data file."), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("out.txt")));
}

TEST_F(Cli, InfoHoldsLittleMemoryWhateverTheFile) {
    // A file without a single line break, as large as a careless reader would take whole.
    const std::string small = dir.write("small.txt", "   #1\r\nDate: x\r\nID= A\r\n");
    // RUSAGE_CHILDREN reports the largest peak among all children waited for so far, so this small
    // run and the earlier runs set the baseline before the large file is read.
    cli({"info", QString::fromStdString(small)});
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const std::string big = path("big.txt");
    {
        std::ofstream f(big, std::ios::binary);
        // 128 blocks of 1 MiB of 'A' make a 128 MiB file with no line break at all.
        const std::string block(1 << 20, 'A');
        for (int i = 0; i < 128; ++i)
            f.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    const CliRun r = cli({"info", QString::fromStdString(big)});
    // The file is not a data file, so info must exit 1.
    EXPECT_EQ(r.code, 1) << r.err;
    // ru_maxrss is in kilobytes: the bound is the larger of the baseline and 16 MiB, plus 48 MiB,
    // which a reader holding the whole 128 MiB line would pass.
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    // Kilobytes: the largest child so far, which a 128 MB line would have pushed past.
    EXPECT_LT(after.ru_maxrss, std::max(before.ru_maxrss, 16L << 10) + (48L << 10))
        << before.ru_maxrss;
}

TEST_F(Cli, AFileSizeLimitFailsTheWriteLikeAFullDisk) {
    // 2000 samples make a file far larger than the 4096-byte limit set below.
    SimProcess sim({"--model", "K1010", "--samples", "2000"});
    ASSERT_TRUE(sim.ok());
    // An earlier file in the output's place, whose bytes must survive the failed download.
    const std::string keep = dir.write("keep.txt", "the earlier record\r\n");
    // 8 blocks of 512 bytes, and the signal as a fresh program finds it.
    const CliRun r = cli({"download", "--port", sim.device(), "--tick-ms", "20", "--out",
                          QString::fromStdString(keep)},
                         60000, [] {
                             rlimit small{4096, 4096};
                             setrlimit(RLIMIT_FSIZE, &small);
                             // With SIG_DFL, SIGXFSZ would end yavlo-cli and cli() would return
                             // -1; the check below passes only if the run ends with exit 1
                             // instead.
                             signal(SIGXFSZ, SIG_DFL);
                         });
    EXPECT_EQ(r.code, 1) << r.err;
    // stderr names the output path and gives the system's EFBIG message on the next line.
    EXPECT_NE(r.err.find(keep + "\n" + std::strerror(EFBIG)), std::string::npos) << r.err;
    // The earlier file is left untouched, and no .tmp file remains beside it.
    EXPECT_EQ(dir.read("keep.txt"), "the earlier record\r\n");
    EXPECT_FALSE(fs::exists(keep + ".tmp"));
}

// One faulty logger each: what yavlo-cli download says, how it exits, and exactly which of the
// logger's samples the file holds (compared line by line with a clean download of the same
// record, record numbers aside).
TEST_F(Cli, FaultTable) {
    // The clean reference and every faulty simulator share the same record arguments, so their
    // sample lines match one for one.
    const QStringList record = {"--model", "K1220",   "--samples",
                                "40",      "--start", "2017-06-01 00:00:00"};
    SimProcess clean(record);
    ASSERT_TRUE(clean.ok());
    const std::string ref = path("reference.txt");
    ASSERT_EQ(download(clean, ref).code, 0);
    auto recordLines = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        // The first 6 lines are the header; substr(5) drops the record number, and the '\r' stays
        // because the file is read in binary, as reference[0] shows.
        for (int i = 0; std::getline(in, line); ++i)
            if (i >= 6) lines.push_back(line.substr(5)); // without the record number
        return lines;
    };
    const std::vector<std::string> reference = recordLines(ref);
    ASSERT_EQ(reference.size(), 40u);
    ASSERT_EQ(reference[0], "  2017-06-01 00:00:00   20.0   16.5 \r");

    const std::string complete = "Download complete. Remember to save the data.";
    const std::string incomplete = "The download is incomplete: some samples are missing.";
    // all(from, to, skip) lists the indices from..to-1 without `skip`; for example all(0, 40, 9)
    // gives 39 indices with 9 left out.
    auto all = [](int from, int to, int skip = -1) {
        std::vector<int> v;
        for (int i = from; i < to; ++i)
            if (i != skip) v.push_back(i);
        return v;
    };
    struct Fault {
        const char* name;
        QStringList args;
        int exit;
        std::string message;
        bool file;
        std::vector<int> samples; // indices into the clean record
    };
    // Faults the download absorbs exit 0 with all 40 samples; a cut-off last line keeps 39, a
    // short line loses index 9, a silent M exits 2 with no file, a silent D leaves a file with no
    // samples, and stop or unplug keep the first 6 or 9.
    const Fault faults[] = {
        {"unasked stream", {"--stream-unasked", "20"}, 0, complete, true, all(0, 40)},
        {"cut-off last line", {"--cut-last"}, 3, "1 sample lines were cut off", true, all(0, 39)},
        {"short d line",
         {"--short-line", "10"},
         3,
         "1 sample lines had too few values",
         true,
         all(0, 40, 9)},
        {"silent M", {"--silent", "M"}, 2, "did not answer the schedule request", false, {}},
        {"silent D", {"--silent", "D"}, 3, incomplete, true, {}},
        {"stop after 6", {"--stop-after", "6"}, 3, incomplete, true, all(0, 6)},
        {"unplug after 9",
         {"--unplug-after", "9"},
         3,
         "The connection to the logger was lost:",
         true,
         all(0, 9)},
        {"garbage", {"--garbage"}, 0, complete, true, all(0, 40)},
        {"overlong", {"--overlong"}, 0, complete, true, all(0, 40)},
        {"locked", {"--locked"}, 0, complete, true, all(0, 40)},
    };
    std::string table = "\nfault               exit  samples  message\n";
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        SimProcess sim(record + f.args);
        ASSERT_TRUE(sim.ok());
        const std::string out = path("fault.txt");
        // The previous case's output is removed so a fault that writes no file is seen as such.
        fs::remove(out);
        const CliRun r = download(sim, out);
        EXPECT_EQ(r.code, f.exit) << r.err;
        EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
        // A nonzero exit must never come with the completion message.
        if (f.exit != 0) {
            EXPECT_EQ(r.err.find(complete), std::string::npos) << r.err;
        }
        ASSERT_EQ(fs::exists(out), f.file);
        std::vector<std::string> expected;
        // The expected lines are the reference lines at the fault's sample indices, in order.
        for (int i : f.samples) expected.push_back(reference[static_cast<std::size_t>(i)]);
        const std::vector<std::string> got = f.file ? recordLines(out) : std::vector<std::string>{};
        EXPECT_EQ(got, expected);
        // One row of the summary table printed after the loop: the name, the exit code, the number
        // of sample lines and the message, in fixed-width columns.
        char row[160];
        std::snprintf(row, sizeof row, "%-20s %4d  %7zu  %s\n", f.name, r.code, got.size(),
                      f.message.c_str());
        table += row;
    }
    std::printf("%s\n", table.c_str());
}

// A one-temperature record a minute apart: 5, 35, 36, 20, 37, then 20 .. 29, and E04 last.
std::string analysisRecord() {
    // 16 records at 10:00 to 10:15: index 0 holds 5.0, indices 1 and 2 hold 35.0 and 36.0, 3 holds
    // 20.0, 4 holds 37.0, 5 to 14 hold 20.0 to 29.0, and 15 holds E04.
    std::string out = "   #1\r\nDate: 2026-12-14\r\nID= CLI\r\nSample_Rate= 00:01:00\r\n"
                      "Total_Records= 16\r\nUnit: C\r\n";
    std::vector<std::string> values = {"5.0", "35.0", "36.0", "20.0", "37.0"};
    for (int v = 20; v < 30; ++v) values.push_back(std::to_string(v) + ".0");
    values.push_back("E04");
    char line[80];
    // %02zu of the index gives the minutes, so record i+1 is at 10:i.
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::snprintf(line, sizeof line, "%5zu  2026-12-14 10:%02zu:00  %5s \r\n", i + 1, i,
                      values[i].c_str());
        out += line;
    }
    return out;
}

QJsonObject json(const CliRun& r) {
    // Output that does not parse gives an empty object, so every later lookup is undefined and the
    // checks fail.
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
}

std::vector<double> numbers(const QJsonValue& v) {
    std::vector<double> out;
    // A value that is not an array gives an empty vector.
    for (const QJsonValue& x : v.toArray()) out.push_back(x.toDouble());
    return out;
}

TEST_F(Cli, StatsPrintsTheStatisticsWindowsFigures) {
    const QString file = QString::fromStdString(dir.write("a.txt", analysisRecord()));
    // The samples 20 .. 29 between the cursors, five intervals.
    CliRun r = cli({"stats", file, "--from", "15", "--to", "5", "--bins", "5", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string keys[] = {"\"channel\"", "\"count\"",  "\"max\"",     "\"min\"",
                                "\"mean\"",    "\"stddev\"", "\"mkt\"",     "\"histogram\"",
                                "\"base\"",    "\"top\"",    "\"centres\"", "\"counts\""};
    // Each key is searched from where the previous one was found, so this checks the order of keys
    // in the printed text, which a parsed QJsonObject would not keep.
    std::size_t at = 0;
    for (const std::string& k : keys) {
        const std::size_t next = r.out.find(k, at);
        ASSERT_NE(next, std::string::npos) << k << " in order in " << r.out;
        at = next;
    }
    QJsonObject o = json(r);
    EXPECT_EQ(o["channel"].toInt(), 0);
    // --from 15 --to 5 covers indices 5 to 14, the values 20 to 29, whose times run from 10:05 to
    // 10:14.
    EXPECT_EQ(o["first_time_utc"].toString(), "2026-12-14T10:05:00Z");
    EXPECT_EQ(o["last_time_utc"].toString(), "2026-12-14T10:14:00Z");
    EXPECT_EQ(o["count"].toInt(), 10);
    EXPECT_EQ(o["max"].toDouble(), 29.0);
    EXPECT_EQ(o["min"].toDouble(), 20.0);
    EXPECT_EQ(o["mean"].toDouble(), 24.5);
    // The population standard deviation of 20..29 is sqrt(8.25), about 2.8723.
    EXPECT_NEAR(o["stddev"].toDouble(), 2.8722813232690143, 1e-12);
    EXPECT_GT(o["mkt"].toDouble(), 24.5);
    QJsonObject h = o["histogram"].toObject();
    // From a base of 19 to a top of 30, five bins are 2.2 wide: the first centre is 19 + 1.1 =
    // 20.1, and each bin holds two values.
    EXPECT_EQ(h["base"].toDouble(), 19.0);
    EXPECT_EQ(h["top"].toDouble(), 30.0);
    const std::vector<double> centres = numbers(h["centres"]);
    const std::vector<double> expected = {20.1, 22.3, 24.5, 26.7, 28.9};
    ASSERT_EQ(centres.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(centres[i], expected[i], 1e-9);
    EXPECT_EQ(numbers(h["counts"]), (std::vector<double>{2, 2, 2, 2, 2}));

    // The whole record by default; the error code is left out.
    o = json(cli({"stats", file, "--json"}));
    // 15 of the 16 records count, E04 left out; the maximum is 37, and the histogram has ten bins
    // by default.
    EXPECT_EQ(o["count"].toInt(), 15);
    EXPECT_EQ(o["max"].toDouble(), 37.0);
    EXPECT_EQ(numbers(o["histogram"].toObject()["counts"]).size(), 10u);

    // Fewer than ten values.
    r = cli({"stats", file, "--from", "5", "--to", "10", "--json"});
    // The five samples of indices 5 to 9 give a count of 0, zero figures, a null mkt and an empty
    // histogram.
    ASSERT_EQ(r.code, 0) << r.err;
    o = json(r);
    EXPECT_EQ(o["count"].toInt(), 0);
    for (const char* k : {"max", "min", "mean", "stddev"}) EXPECT_EQ(o[k].toDouble(-1), 0.0) << k;
    EXPECT_TRUE(o["mkt"].isNull());
    h = o["histogram"].toObject();
    EXPECT_TRUE(h["base"].isNull() && h["top"].isNull());
    EXPECT_TRUE(h["centres"].toArray().isEmpty() && h["counts"].toArray().isEmpty());

    // Without --json, stats prints labelled lines such as "count: 15" for the whole record.
    r = cli({"stats", file});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("count: 15"), std::string::npos) << r.out;
}

TEST_F(Cli, AlarmsCountsAsTheProcessButton) {
    const QString file = QString::fromStdString(dir.write("a.txt", analysisRecord()));
    CliRun r = cli({"alarms", file, "--channel", "0", "--high", "30.05", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    // 30.05 is reported as 30.1; 35 and 36 (adjacent) and 37 exceed it: 3 samples in 2 events, the
    // first at sample 2 (10:01), the longest 2 samples, and 3 x 60 = 180 s in alarm.
    EXPECT_EQ(r.out, "{\"channel\": 0, \"high\": 30.1, \"low\": null, \"condition\": 0, "
                     "\"first_time\": \"2026-12-14T10:00:00+00:00\", "
                     "\"first_time_utc\": \"2026-12-14T10:00:00Z\", "
                     "\"last_time\": \"2026-12-14T10:15:00+00:00\", "
                     "\"last_time_utc\": \"2026-12-14T10:15:00Z\", "
                     "\"samples\": 3, \"events\": 2, \"first\": 2, "
                     "\"first_alarm_time\": \"2026-12-14T10:01:00+00:00\", "
                     "\"first_alarm_time_utc\": \"2026-12-14T10:01:00Z\", \"longest\": 2, "
                     "\"time_in_alarm_s\": 180}\n");
    // In Berlin the same clock times are an hour ahead of UTC.
    tz = "Europe/Berlin";
    // Under Berlin the same clock times carry +01:00, so the first alarm at 10:01 is 09:01Z.
    QJsonObject berlin = json(cli({"alarms", file, "--channel", "0", "--high", "30.05", "--json"}));
    EXPECT_EQ(berlin["first_alarm_time"].toString(), "2026-12-14T10:01:00+01:00");
    EXPECT_EQ(berlin["first_alarm_time_utc"].toString(), "2026-12-14T09:01:00Z");
    // tz returns to UTC so the following runs read times as before.
    tz = "UTC";
    // Either limit, errors counted: 5 and the error code join in.
    QJsonObject o = json(cli({"alarms", file, "--channel", "0", "--high", "30", "--low", "10",
                              "--condition", "1", "--errors", "--json"}));
    // With condition 1, both limits and --errors, the samples 5, 35 and 36 at indices 0 to 2 form
    // one event, 37 a second and E04 a third: 5 samples, 3 events, first sample 1, 5 x 60 = 300 s.
    EXPECT_EQ(o["low"].toDouble(), 10.0);
    EXPECT_EQ(o["samples"].toInt(), 5);
    EXPECT_EQ(o["events"].toInt(), 3);
    EXPECT_EQ(o["first"].toInt(), 1);
    EXPECT_EQ(o["time_in_alarm_s"].toInt(), 300);
    // No limit: nothing, and no first alarm.
    o = json(cli({"alarms", file, "--channel", "0", "--json"}));
    // With no limit given, no sample is in alarm, and first and high are null.
    EXPECT_EQ(o["samples"].toInt(), 0);
    EXPECT_TRUE(o["first"].isNull() && o["high"].isNull());

    r = cli({"alarms", file, "--channel", "0", "--high", "30.05"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The text form states the event count and the first alarm's sample number and clock time.
    EXPECT_NE(r.out.find("alarm events: 2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("first alarm: sample 2 at 2026-12-14 10:01:00"), std::string::npos)
        << r.out;
}

TEST_F(Cli, StatsAndAlarmsRefuseBadValuesWithNothingOnStdout) {
    const QString file = QString::fromStdString(dir.write("a.txt", analysisRecord()));
    // Refused cases include bins outside the accepted range, a channel the one-temperature record
    // lacks, a missing file, no file at all, no channel for alarms, a non-numeric limit and an
    // option alarms does not take.
    const QStringList refused[] = {
        {"stats", file, "--bins", "0"},
        {"stats", file, "--bins", "133"},
        {"stats", file, "--channel", "2"}, // a one-temperature record
        {"stats", file, "--channel", "3"},
        {"stats", file, "--from", "3"},
        {"stats", file, "--to", "-1", "--from", "0"},
        {"stats", QString::fromStdString(path("missing.txt"))},
        {"stats"},
        {"alarms", file, "--high", "30"},
        {"alarms", file, "--channel", "1", "--high", "30"},
        {"alarms", file, "--channel", "0", "--condition", "2"},
        {"alarms", file, "--channel", "0", "--high", "warm"},
        {"alarms", file, "--channel", "0", "--bins", "5"},
    };
    for (const QStringList& args : refused) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun r = cli(args);
        // Each refusal must exit 1 with nothing on stdout and a message on stderr.
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
    }
}

} // namespace

int main(int argc, char** argv) {
    // One QCoreApplication exists for the whole run, before any test starts a QProcess.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
