// yavlo-cli against yavlo-sim over a real pseudo-terminal: the exit codes scripts rely on, the
// files it writes, and what a programmed logger reports afterwards.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

    CliRun cli(const QStringList& args, int timeoutMs = 60000) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("YAVLO_HOME", QString::fromStdString(dir.folder()));
        p.setProcessEnvironment(env);
        p.start(YAVLO_CLI_PATH, args);
        CliRun r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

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
    std::unique_ptr<Loaded> load(const std::string& file) {
        auto l = std::make_unique<Loaded>();
        l->f.s.local.dateFormat = 2; // the shipped local.ini writes year-month-day
        l->r = yavlo::loadDataFile(l->f.s, file);
        return l;
    }

    static std::string header(const std::string& file, int line) {
        std::ifstream in(file, std::ios::binary);
        std::string text;
        for (int i = 0; i < line; ++i) std::getline(in, text);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return text;
    }

    yavlo::test::TempDir dir{"yavlo-cli"};
};

TEST_F(Cli, DownloadWritesACompleteFileForEachChannelLayout) {
    struct Case {
        const char* model;
        int deviceType;
        int samples;
    };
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
        EXPECT_EQ(l->f.s.logger.currDeviceId, c.deviceType);
        EXPECT_EQ(l->f.s.store.loggedLength, c.samples);
        EXPECT_EQ(l->r.badTimeStamps, 0);
        // Every seventh value is an error code, kept as such; the thermistor model repeats its
        // last good count instead.
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find(" E") != std::string::npos, c.deviceType != 1);
        EXPECT_NE(text.find("\r\n"), std::string::npos);
    }
}

TEST_F(Cli, IncompleteOrUnpluggedDownloadsStillWriteWhatArrivedAndExitThree) {
    struct Case {
        const char* fault;
        int after;
    };
    for (const Case& c : {Case{"--stop-after", 6}, Case{"--unplug-after", 9}}) {
        SCOPED_TRACE(c.fault);
        SimProcess sim({"--model", "K1220", "--samples", "40", c.fault, QString::number(c.after)});
        ASSERT_TRUE(sim.ok());
        const std::string out = path("partial.txt");
        const CliRun r = download(sim, out);
        EXPECT_EQ(r.code, 3) << r.err;
        auto l = load(out);
        EXPECT_EQ(l->f.s.store.loggedLength, c.after);
    }
}

TEST_F(Cli, NoLoggerOrNoPortExitsTwo) {
    yavlo::test::PtyPair nobody;
    ASSERT_TRUE(nobody.ok());
    CliRun r = cli({"download", "--port", nobody.slave(), "--tick-ms", "10", "--timeout", "1",
                    "--out", QString::fromStdString(path("none.txt"))});
    EXPECT_EQ(r.code, 2) << r.err;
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
    EXPECT_EQ(header(out, 3), "ID= KEEP");
    EXPECT_EQ(header(out, 4), "Sample_Rate= 00:01:00");
}

TEST_F(Cli, ProgramStoresThePresetAndCanStartFromIt) {
    std::string log = path("sim.log");
    // The alarm and setting commands the simulator received since the last look, in order.
    std::size_t seen = 0;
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
    EXPECT_EQ(sent(), (std::vector<std::string>{"A 300 -50 300 0", "S 600 C 20 2"}));
    std::optional<Preset> p = loadPreset(presets, 9);
    ASSERT_TRUE(p) << "the window's keys for device type 9";
    EXPECT_EQ(p->samplePointsPosition, 1);
    EXPECT_EQ(p->minutes, 10);
    EXPECT_EQ(p->high[0], 30.0);
    EXPECT_EQ(p->low[0], -5.0);

    // Refused: nothing sent, nothing stored.
    const std::string before = dir.read("YavloSetting.ini");
    r = cli(port + QStringList{"--from-preset", "--interval", "12:00:01"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(dir.read("YavloSetting.ini"), before);

    // From the preset, with what is given on top of it.
    r = cli(port + QStringList{"--from-preset", "--high", "1=40"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sent(), (std::vector<std::string>{"A 300 -50 400 0", "S 600 C 20 2"}));
    p = loadPreset(presets, 9);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->high[1], 40.0);

    // Another model has no preset yet: its defaults (the first entries, one second).
    seen = 0;
    log = path("sim2.log");
    SimProcess k1010({"--model", "K1010", "--log", QString::fromStdString(log)});
    ASSERT_TRUE(k1010.ok());
    r = cli({"program", "--port", k1010.device(), "--tick-ms", "20", "--from-preset"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> k1010Sent = sent();
    ASSERT_EQ(k1010Sent.size(), 2u);
    EXPECT_EQ(k1010Sent[1], "S 1 C 20 3");
    EXPECT_TRUE(loadPreset(presets, 1)) << "stored at its first accepted run";
}

TEST_F(Cli, ProgramReportsAnUnacknowledgedCommand) {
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
    ASSERT_EQ(download(sim, a).code, 0);
    CliRun r = cli({"convert", QString::fromStdString(a), QString::fromStdString(b)});
    ASSERT_EQ(r.code, 0) << r.err;
    // Only the identifier differs: an opened record counts as coming from a file.
    for (int line : {1, 2, 4, 5, 6, 7, 8, 18}) EXPECT_EQ(header(a, line), header(b, line)) << line;
    EXPECT_EQ(header(b, 3), "ID= ");
    r = cli({"info", QString::fromStdString(a)});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("device type: 18"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("samples: 12"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("humidity: min"), std::string::npos) << r.out;
    EXPECT_EQ(cli({"info", QString::fromStdString(path("missing.txt"))}).code, 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
