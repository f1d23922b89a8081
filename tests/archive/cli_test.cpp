// yavlo-cli's archive and audit commands as scripts see them, and the archive's faults provoked in
// the program itself: another program holding the archive, a damaged archive, a full disk (a
// file-size limit) and a kill in the middle of filing. download and program against the
// simulated logger file and audit by themselves.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

#include "archive/archive.h"
#include "archivetest.h"
#include "pty.h"

namespace {

using yavlo::test::RawArchive;

struct Outcome {
    int code = -1;
    QString out, err;
};

// Each test gets a fresh temporary home, and `start` points the program at it through YAVLO_HOME.
// `archivePath` is the archive the program opens there, so `count` and RawArchive look at the same
// file the program writes.
class CliArchive : public ::testing::Test {
protected:
    QTemporaryDir home;
    // `home` is declared first, so it is built before this initializer asks it for a path.
    QString archivePath = home.filePath(QStringLiteral("archive.sqlite"));

    void SetUp() override {
        // local.ini supplies the alarm limits that the first test counts against.
        for (const char* f : {"local.ini", "English.lng"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(YAVLO_SOURCE_DIR "/lang/") + f,
                                    home.filePath(QLatin1String(f))));
    }
    QString put(const QString& name, const QByteArray& bytes) {
        const QString p = home.filePath(name);
        yavlo::test::writeBytes(p, bytes);
        return p;
    }
    // Starts the program without waiting for it. `cli` and the kill test do the waiting
    // themselves, and the kill test needs the process running so it can strike mid-filing.
    void start(QProcess& p, const QStringList& args, qint64 fileSizeLimit = 0) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("YAVLO_HOME"), home.path());
        p.setProcessEnvironment(env);
        // With zero or less, no limit is set and the child keeps the test's own file-size limit.
        if (fileSizeLimit > 0)
            p.setChildProcessModifier([fileSizeLimit] {
                // The soft and hard limits are equal, so the child cannot raise it. Its files
                // cannot grow past `fileSizeLimit` bytes, which stands in for a full disk.
                const rlimit limit{static_cast<rlim_t>(fileSizeLimit),
                                   static_cast<rlim_t>(fileSizeLimit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        p.start(QStringLiteral(YAVLO_CLI_PATH), args);
    }
    // Waits up to two minutes for the program. On a timeout it kills the program and returns code
    // -1 with no output. A crash gives -1 as well, but its output is still read.
    Outcome cli(const QStringList& args, qint64 fileSizeLimit = 0) {
        QProcess p;
        start(p, args, fileSizeLimit);
        Outcome r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // An exit code only means something after a normal exit, so a crash maps to -1 and can
        // never match an expected code.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Expects exit 0 and a JSON array on stdout. Output that is not an array parses to an empty
    // array, so the callers' size checks fail instead of crashing.
    QJsonArray json(const QStringList& args) {
        const Outcome r = cli(args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).array();
    }
    // What the archive holds, looked at behind the program's back.
    int count(const char* table) {
        // A fresh connection with no busy timeout sees only what the program has committed. If the
        // table is missing or locked, the query yields an invalid value and the count reads as 0.
        RawArchive raw(archivePath);
        return raw.scalar(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table)).toInt();
    }
};

// The second file has the same bytes under another name. It is recognised by content, so one
// record remains, and its source path is the first file's.
TEST_F(CliArchive, TheSameFileAddedTwiceIsOneRecordListedWithItsFacts) {
    const QByteArray bytes(yavlo::test::kThreeChannels);
    const QString file = put(QStringLiteral("cold.txt"), bytes);
    const QString copy = put(QStringLiteral("copy.txt"), bytes);
    const Outcome first = cli({"archive", "add", file});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.startsWith("filed ")) << first.out.toStdString();
    const Outcome again = cli({"archive", "add", copy});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.startsWith("already filed ")) << again.out.toStdString();

    const QJsonArray list = json({"archive", "list", "--json"});
    ASSERT_EQ(list.size(), 1);
    const QJsonObject r = list[0].toObject();
    EXPECT_EQ(r["logger"].toString(), "COLD4");
    // The model name comes from the device type in the file's header, not from the file's name.
    EXPECT_EQ(r["model"].toString(), "K113/K116");
    EXPECT_EQ(r["samples"].toInt(), 3);
    EXPECT_EQ(r["first"].toString(), "2026-12-14 10:00:00");
    EXPECT_EQ(r["last"].toString(), "2026-12-14 10:02:00");
    EXPECT_EQ(r["sha256"].toString(), yavlo::test::sha256Of(bytes));
    EXPECT_EQ(r["source"].toObject()["path"].toString(), QFileInfo(file).absoluteFilePath());
    // The local settings' limits (30.0 and 0.0) on the first temperature: 123.7 and E03.
    EXPECT_EQ(r["alarm"].toObject()["samples"].toInt(), 2);
    EXPECT_EQ(json({"archive", "list", "--json", "--alarm"}).size(), 1);
    EXPECT_EQ(json({"archive", "list", "--json", "--logger", "OTHER"}).size(), 0);
    // The dates filter on the record's sample span: `--from` the next day drops it, and `--to` its
    // own day keeps it.
    EXPECT_EQ(json({"archive", "list", "--json", "--from", "2026-12-15"}).size(), 0);
    EXPECT_EQ(json({"archive", "list", "--json", "--to", "2026-12-14"}).size(), 1);
    // The search matches case-insensitively; the file is cold.txt and the logger is COLD4.
    EXPECT_EQ(json({"archive", "list", "--json", "--text", "cold"}).size(), 1);
}

// The eight-character hash prefix picks the record for show, export and note. Export gives back
// the exact filed bytes, and the note becomes searchable text.
TEST_F(CliArchive, ShowExportAndNoteActOnTheRecordAndAreAudited) {
    const QByteArray bytes(yavlo::test::kThreeChannels);
    ASSERT_EQ(cli({"archive", "add", put(QStringLiteral("cold.txt"), bytes)}).code, 0);
    const QString hash = yavlo::test::sha256Of(bytes);

    const Outcome shown = cli({"archive", "show", hash.left(8)});
    ASSERT_EQ(shown.code, 0) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.contains("sha256: " + hash)) << shown.out.toStdString();
    EXPECT_TRUE(shown.out.contains("logger: COLD4")) << shown.out.toStdString();

    const QString out = home.filePath(QStringLiteral("exported.txt"));
    const Outcome exported = cli({"archive", "export", hash.left(8), "--out", out});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_EQ(yavlo::test::readBytes(out), bytes);

    ASSERT_EQ(cli({"archive", "note", hash.left(8), "probe moved"}).code, 0);
    EXPECT_EQ(json({"archive", "list", "--json", "--text", "probe"}).size(), 1);

    const QJsonArray trail = json({"audit", "list", "--json", "--logger", "COLD4"});
    // Only three rows: `show` and `list` leave no trail, so the add, export and note are the only
    // audited actions.
    ASSERT_EQ(trail.size(), 3);
    QStringList actions;
    for (const QJsonValue& row : trail) {
        const QJsonObject o = row.toObject();
        actions << o["action"].toString();
        EXPECT_EQ(o["record_sha256"].toString(), hash);
        EXPECT_EQ(o["program"].toString(), "yavlo-cli");
        EXPECT_FALSE(o["user"].toString().isEmpty());
        EXPECT_FALSE(o["host"].toString().isEmpty());
    }
    EXPECT_EQ(actions, (QStringList{"file", "export", "note"}));
    // The trail comes out in the order the actions were taken, so row 1 is the export, which
    // records the absolute output path.
    EXPECT_EQ(trail[1].toObject()["path"].toString(), QFileInfo(out).absoluteFilePath());
    // A `--since` far in the past keeps every row, and one far in the future keeps none.
    EXPECT_EQ(json({"audit", "list", "--json", "--since", "2000-01-01"}).size(), 3);
    EXPECT_EQ(json({"audit", "list", "--json", "--since", "2999-01-01"}).size(), 0);
}

// The add and two notes make three audit rows, numbered 1 to 3.
TEST_F(CliArchive, VerifyFindsADetailChangedBehindItsBack) {
    ASSERT_EQ(
        cli({"archive", "add", put(QStringLiteral("a.txt"), yavlo::test::kThreeChannels)}).code, 0);
    const QString hash = yavlo::test::sha256Of(yavlo::test::kThreeChannels);
    ASSERT_EQ(cli({"archive", "note", hash, "first"}).code, 0);
    ASSERT_EQ(cli({"archive", "note", hash, "second"}).code, 0);
    const Outcome intact = cli({"audit", "verify"});
    EXPECT_EQ(intact.code, 0) << intact.err.toStdString();
    EXPECT_TRUE(intact.out.startsWith("intact: 3 rows")) << intact.out.toStdString();

    // Another program drops the guard and changes one value.
    QProcess shell;
    // The sqlite3 shell runs the two statements and exits. The trigger must be dropped first, as
    // the comment above says, before the update can go through. Seq 2 is the first note's row.
    shell.start(QStringLiteral("sqlite3"),
                {archivePath, "DROP TRIGGER audit_no_update; "
                              "UPDATE audit SET details = '{\"new\":\"frist\",\"old\":\"\"}' "
                              "WHERE seq = 2;"});
    ASSERT_TRUE(shell.waitForFinished());
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

    const Outcome broken = cli({"audit", "verify"});
    // Exit 4 marks a changed trail, apart from usage errors (1) and archive faults (5) in the
    // other tests. The message names the changed row.
    EXPECT_EQ(broken.code, 4);
    EXPECT_TRUE(broken.err.contains("row 2 was changed")) << broken.err.toStdString();
}

// Each case pairs arguments with their exit code. Every case but the last is a usage error and
// exits 1, without the program reaching the file at all.
TEST_F(CliArchive, UsageErrorsAndRefusedFiles) {
    const QString good = put(QStringLiteral("good.txt"), yavlo::test::kThreeChannels);
    const struct {
        QStringList args;
        int code;
    } cases[] = {
        {{"archive"}, 1},
        {{"archive", "add"}, 1},
        {{"archive", "remove", "x"}, 1},
        {{"archive", "list", "--text", "**"}, 1},
        {{"archive", "list", "--from", "2026-13-45"}, 1},
        {{"archive", "export", "abc"}, 1},
        {{"archive", "add", "--no-archive", good}, 1},
        {{"audit", "verify", "extra"}, 1},
        {{"archive", "show", "ffffffff"}, 1},
        // Accepted before any command; download and program use it.
        {{"--no-archive", "info", good}, 0},
    };
    // A failure shows the arguments and the program's stderr.
    for (const auto& c : cases) {
        const Outcome r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
    }
    // A file that cannot be filed is named; the others are filed all the same.
    const Outcome r = cli({"archive", "add", put(QStringLiteral("junk.txt"), "no data\n"),
                           home.filePath(QStringLiteral("missing.txt")), good});
    // Exit 1 because two of the three paths are refused: junk.txt has no data, and missing.txt was
    // never created. The good file is filed anyway, so the list holds one record.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("junk.txt: not a data file")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("missing.txt")) << r.err.toStdString();
    EXPECT_EQ(json({"archive", "list", "--json"}).size(), 1);
}

// While another program holds the write transaction, the add gives up with exit 5 and says why.
// Once the lock is gone, the same file files.
TEST_F(CliArchive, AnArchiveInUseIsWaitedForThenSaidSo) {
    ASSERT_EQ(
        cli({"archive", "add", put(QStringLiteral("a.txt"), yavlo::test::kThreeChannels)}).code, 0);
    const QString b = put(QStringLiteral("b.txt"), yavlo::test::oneChannel("B", "2026-12-14", {1}));
    {
        // The holder's destructor at the end of this block rolls back and quits the shell, so the
        // retry below finds the archive free.
        yavlo::test::LockHolder other(archivePath);
        const Outcome r = cli({"archive", "add", b});
        EXPECT_EQ(r.code, 5);
        EXPECT_TRUE(r.err.contains("in use by another program")) << r.err.toStdString();
    }
    EXPECT_EQ(cli({"archive", "add", b}).code, 0);
    // Two records: the first add and b.txt.
    EXPECT_EQ(count("records"), 2);
}

// Puts 40000 bytes that are not a database where the archive should be. Add exits 5, calls it
// damaged and tells the user to move it away (native separators). The file is left byte for byte,
// and verify meets the same fault.
TEST_F(CliArchive, ADamagedArchiveIsLeftAsItIsWithAWayOut) {
    QByteArray garbage(40000, '\0');
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 % 251);
    put(QStringLiteral("archive.sqlite"), garbage);
    const Outcome r =
        cli({"archive", "add", put(QStringLiteral("a.txt"), yavlo::test::kThreeChannels)});
    EXPECT_EQ(r.code, 5);
    EXPECT_TRUE(r.err.contains("damaged")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("move " + QDir::toNativeSeparators(archivePath)))
        << r.err.toStdString();
    EXPECT_EQ(yavlo::test::readBytes(archivePath), garbage);
    EXPECT_EQ(cli({"audit", "verify"}).code, 5);
}

// A full disk fails the filing as a whole; what was filed before stays, sound.
TEST_F(CliArchive, AFullDiskKeepsTheArchiveAsItWas) {
    ASSERT_EQ(
        cli({"archive", "add", put(QStringLiteral("a.txt"), yavlo::test::kThreeChannels)}).code, 0);
    const QString big = put(QStringLiteral("big.txt"), yavlo::test::fullRecord(1));
    // Each line of a full record is 36 bytes, and 16000 lines give about 576000 bytes of source
    // alone. That is far more than the 98304 bytes allowed, so the filing cannot complete.
    const Outcome full = cli({"archive", "add", big}, 96 * 1024);
    EXPECT_EQ(full.code, 5);
    EXPECT_TRUE(full.err.contains("could not be written")) << full.err.toStdString();

    // The counts are unchanged from after the first add, so nothing of the failed filing remains:
    // no record, samples or audit row.
    EXPECT_EQ(count("records"), 1);
    EXPECT_EQ(count("samples"), 1);
    EXPECT_EQ(count("audit"), 1);
    const Outcome check = cli({"archive", "check"});
    EXPECT_EQ(check.code, 0) << check.err.toStdString();
    EXPECT_EQ(cli({"audit", "verify"}).code, 0);
    // Without the limit the same file files, which shows the failed attempt left nothing that
    // blocks it.
    EXPECT_EQ(cli({"archive", "add", big}).code, 0);
    EXPECT_EQ(count("records"), 2);
}

// Killed in the middle of filing many records: each record is all there or not at all.
TEST_F(CliArchive, AKillDuringFilingLeavesItConsistent) {
    // Forty full records make the run long enough for the kill to land partway through.
    constexpr int kFiles = 40;
    QStringList args{"archive", "add"};
    for (int i = 0; i < kFiles; ++i)
        args << put(QStringLiteral("full%1.txt").arg(i), yavlo::test::fullRecord(i));
    ASSERT_EQ(cli({"archive", "list"}).code, 0); // the archive made before it is watched
    QProcess p;
    start(p, args);
    ASSERT_TRUE(p.waitForStarted());
    {
        // Polls committed state until a first record shows, the program ends, or 60 seconds pass.
        // The block closes this connection before the kill and before the archive is reopened
        // below.
        RawArchive raw(archivePath);
        QElapsedTimer waited;
        waited.start();
        while (p.state() == QProcess::Running && waited.elapsed() < 60000 &&
               raw.scalar(QStringLiteral("SELECT count(*) FROM records")).toInt() < 1)
            QThread::msleep(2);
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    p.waitForFinished();
    // Without a crash exit the kill came too late to prove anything, so the test stops here.
    ASSERT_EQ(p.exitStatus(), QProcess::CrashExit) << "the filing ended before the kill";

    // Opens the archive through the library, not the program, to inspect what the killed run left.
    yavlo::archive::Archive a;
    ASSERT_TRUE(a.open({archivePath, 5000, {}})) << a.message().toStdString();
    EXPECT_TRUE(a.check()) << a.message().toStdString();
    std::vector<yavlo::archive::RecordSummary> records;
    ASSERT_TRUE(a.list({}, records));
    // At least one record and fewer than forty means the kill landed while filing was under way.
    EXPECT_GE(records.size(), 1u);
    EXPECT_LT(records.size(), static_cast<std::size_t>(kFiles));
    // Each surviving record is whole: its stored bytes hash to its recorded sha256, and all 16000
    // temperatures are present.
    for (const auto& r : records) {
        EXPECT_EQ(yavlo::test::sha256Of(a.fileBytes(r.id).value_or(QByteArray())), r.sha256);
        const auto samples = a.samples(r.id);
        ASSERT_TRUE(samples);
        EXPECT_EQ(samples->temperature.size(), 16000u);
        EXPECT_EQ(r.samples, 16000);
    }
    const std::optional<yavlo::archive::AuditVerdict> v = a.verifyAudit();
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->isIntact());
    // One audit row per surviving record means a record and its "file" row were committed together
    // or not at all.
    EXPECT_EQ(v->rows, static_cast<qint64>(records.size()));
}

} // namespace

// --- download and program file and audit by themselves -------------------------------------

static QStringList downloadArgs(const yavlo::test::SimProcess& sim, const QString& out) {
    // A 20 ms tick speeds up the simulated logger's exchange.
    return {"download", "--port", sim.device(), "--tick-ms", "20", "--out", out};
}

// The download files itself when it ends, marked as a complete download, and its hash equals the
// file on disk. The trail shows the download and then the save.
TEST_F(CliArchive, ADownloadIsFiledWhenItEndsAndTheSaveIsAudited) {
    yavlo::test::SimProcess sim({"--model", "K1010", "--samples", "40", "--id", "FRIDGE7"});
    ASSERT_TRUE(sim.ok());
    const QString out = home.filePath(QStringLiteral("fridge.txt"));
    const Outcome r = cli(downloadArgs(sim, out));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray records = json({"archive", "list", "--json"});
    ASSERT_EQ(records.size(), 1);
    const QJsonObject record = records[0].toObject();
    EXPECT_EQ(record["logger"].toString(), "FRIDGE7");
    EXPECT_EQ(record["samples"].toInt(), 40);
    EXPECT_EQ(record["source"].toObject()["kind"].toString(), "download");
    EXPECT_TRUE(record["source"].toObject()["complete"].toBool());
    // Filed as the file was written: the same bytes.
    EXPECT_EQ(record["sha256"].toString(), yavlo::test::sha256Of(yavlo::test::readBytes(out)));

    QStringList actions;
    for (const QJsonValue& row : json({"audit", "list", "--json"}))
        actions << row.toObject()["action"].toString();
    EXPECT_EQ(actions, QStringList({"download", "save"}));

    // --no-archive leaves the archive alone, the trail included.
    ASSERT_EQ(
        cli(downloadArgs(sim, home.filePath(QStringLiteral("again.txt"))) << "--no-archive").code,
        0);
    // The `--no-archive` run added no record and no audit row.
    EXPECT_EQ(count("records"), 1);
    EXPECT_EQ(count("audit"), 2);
}

// Each case starts from an empty archive. The second case's simulator never answers commands
// beginning with A, so its one action is recorded as not acknowledged.
TEST_F(CliArchive, ProgramIsAuditedWithTheCommandsAsSentAndWhetherEachWasAcknowledged) {
    struct Case {
        const char* silent; // letters the logger never answers
        QStringList args;
        // action -> acknowledged
        std::vector<std::pair<QString, bool>> rows;
    };
    const Case cases[] = {
        {"",
         {"--id", "ROOM1", "--clock", "now", "--interval", "0:2:30"},
         {{"set-identifier", true}, {"set-clock", true}, {"program-logger", true}}},
        {"A", {"--interval", "0:1:0"}, {{"program-logger", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silent);
        // The WAL and shared-memory files go too, so nothing of the previous case's archive is
        // applied to the new one.
        for (const char* end : {"", "-wal", "-shm"}) QFile::remove(archivePath + end);
        QStringList simArgs{"--model", "K1220"};
        if (*c.silent) simArgs << "--silent" << c.silent;
        yavlo::test::SimProcess sim(simArgs);
        ASSERT_TRUE(sim.ok());
        // The exit code is not checked, since a run whose command goes unanswered may fail; only
        // the trail is judged.
        cli(QStringList{"program", "--port", sim.device(), "--tick-ms", "20"} + c.args);
        std::vector<std::pair<QString, bool>> rows;
        for (const QJsonValue& v : json({"audit", "list", "--json"})) {
            const QJsonObject row = v.toObject();
            const QJsonArray commands = row["details"].toObject()["commands"].toArray();
            ASSERT_FALSE(commands.isEmpty()) << row["action"].toString().toStdString();
            // A row counts as acknowledged only if every one of its commands was.
            bool acknowledged = true;
            for (const QJsonValue& command : commands) {
                EXPECT_FALSE(command.toObject()["sent"].toString().isEmpty());
                acknowledged = acknowledged && command.toObject()["acknowledged"].toBool();
            }
            // The simulator is started without an identifier and reports this one.
            EXPECT_EQ(row["logger"].toString(), "YS000001");
            rows.emplace_back(row["action"].toString(), acknowledged);
        }
        // Both sides are sorted, so only which actions occurred and their acknowledgement are
        // compared, not their order.
        std::sort(rows.begin(), rows.end());
        std::vector<std::pair<QString, bool>> expected = c.rows;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
    }
    // The alarm command exactly as it went out.
    const QJsonArray rows = json({"audit", "list", "--json"});
    // Only the second case's trail remains, since its loop pass started a new archive. Its command
    // begins with the letter the simulator ignored.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0]
                    .toObject()["details"]
                    .toObject()["commands"]
                    .toArray()[0]
                    .toObject()["sent"]
                    .toString()
                    .startsWith("A"));
}

// The zone and offset a logger's clock was set with outlive the run that set it: a later
// download, in another run, takes them from the trail instead of assuming the PC's.
TEST_F(CliArchive, ADownloadTakesTheClockSettingAnEarlierRunMade) {
    // TZ is set in the test's own environment, so `start` passes it to each program through the
    // copied system environment.
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    yavlo::test::SimProcess sim({"--model", "K1010", "--samples", "6", "--id", "TRUCK4"});
    ASSERT_TRUE(sim.ok());
    const auto line2 = [&](const QString& name) {
        const QString out = home.filePath(name);
        const Outcome r = cli(downloadArgs(sim, out));
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        // The second line of the written file is the one that carries the clock basis.
        return QString::fromUtf8(yavlo::test::readBytes(out)).section(QLatin1Char('\n'), 1, 1);
    };
    EXPECT_TRUE(line2(QStringLiteral("before.txt")).contains("basis=assumed"));

    ASSERT_EQ(cli({"program", "--port", sim.device(), "--tick-ms", "20", "--clock", "now"}).code,
              0);
    const QJsonArray rows = json({"audit", "list", "--json"});
    ASSERT_FALSE(rows.isEmpty());
    // The trail lists rows in the order they were written, so the last row is from the program
    // run.
    const QJsonObject setClock = rows.last().toObject();
    EXPECT_EQ(setClock["action"].toString(), "set-clock");
    EXPECT_EQ(setClock["details"].toObject()["zone"].toString(), "America/New_York");

    const QString after = line2(QStringLiteral("after.txt"));
    EXPECT_TRUE(after.contains("zone=America/New_York offset=-0")) << after.toStdString();
    EXPECT_FALSE(after.contains("basis=assumed")) << after.toStdString();
    // Without the archive there is nothing to recall.
    const QString out = home.filePath(QStringLiteral("unfiled.txt"));
    ASSERT_EQ(cli(downloadArgs(sim, out) << "--no-archive").code, 0);
    EXPECT_TRUE(QString::fromUtf8(yavlo::test::readBytes(out)).contains("basis=assumed"));
    // An unset TZ is removed again rather than set to an empty value.
    if (zoneBefore.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
}

// A download whose archive cannot take it is still written to its file, and the user is told why
// the archive did not take it.
TEST_F(CliArchive, ADownloadIsWrittenWhateverTheArchiveSays) {
    yavlo::test::SimProcess sim({"--model", "K1010", "--samples", "12"});
    ASSERT_TRUE(sim.ok());
    ASSERT_EQ(
        cli({"archive", "add", put(QStringLiteral("a.txt"), yavlo::test::kThreeChannels)}).code, 0);
    {
        yavlo::test::LockHolder other(archivePath);
        const QString out = home.filePath(QStringLiteral("locked.txt"));
        const Outcome r = cli(downloadArgs(sim, out));
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("in use by another program")) << r.err.toStdString();
        EXPECT_FALSE(yavlo::test::readBytes(out).isEmpty());
    }
    // The one record from before the lock: the locked download was not filed.
    EXPECT_EQ(count("records"), 1);

    QByteArray garbage(40000, '\0');
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 % 251);
    // The old WAL and shared-memory files are removed so they are not paired with the garbage put
    // in place below.
    for (const char* end : {"", "-wal", "-shm"}) QFile::remove(archivePath + end);
    put(QStringLiteral("archive.sqlite"), garbage);
    const QString out = home.filePath(QStringLiteral("damaged.txt"));
    const Outcome r = cli(downloadArgs(sim, out));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("damaged") && r.err.contains("To recover")) << r.err.toStdString();
    EXPECT_FALSE(yavlo::test::readBytes(out).isEmpty());
    EXPECT_EQ(yavlo::test::readBytes(archivePath), garbage);
}

int main(int argc, char** argv) {
    // Qt's process and SQL classes run under this application object, which exists before any
    // test.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
