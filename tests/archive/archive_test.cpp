// The archive module on real SQLite files: filing, finding, the audit trail and its chain, and
// archives that are damaged, locked or newer than the program.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "archive/archive.h"
#include "archive/auditchain.h"
#include "archivetest.h"
#include "core/clock.h"

namespace yavlo::archive {
namespace {

using test::RawArchive;

// Builds alarm settings with only the high limit on, for channel 0; every filing made by filingOf
// uses it at 30.0, so records whose samples rise above 30 carry an alarm.
analysis::AlarmSettings highLimit(double high) {
    analysis::AlarmSettings a;
    a.channel = 0;
    a.condition = 1;
    a.high = high;
    a.highEnabled = true;
    return a;
}

// A filing from a file path, read year-month-day unless the caller passes another date order, with
// the 30.0 high limit applied. The note and the audit action are left at their defaults.
Filing filingOf(const QByteArray& bytes, const QString& path, int dateOrder = kYearMonthDay) {
    Filing f;
    f.bytes = bytes;
    f.source = Source::file(path);
    f.dateOrder = dateOrder;
    f.alarms = highLimit(30.0);
    return f;
}

// Gives epoch seconds for a wall-clock time read as UTC, so the expected sample times do not
// depend on the time zone of the machine running the tests.
qint64 wallClock(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toSecsSinceEpoch();
}

// Each test gets a new temporary directory and an archive already opened in it. The directory is
// declared before the path because the path is built from it, and members are initialised in
// declaration order.
class ArchiveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    // Held by pointer so close() can drop the open archive and put an unopened one in its place.
    std::unique_ptr<Archive> archive = std::make_unique<Archive>();

    void SetUp() override { ASSERT_TRUE(open(*archive)) << archive->message().toStdString(); }
    // Closes the archive (its log folded into the file) and leaves an unopened one.
    void close() { archive = std::make_unique<Archive>(); }
    // Opens with a fixed actor. Its login, host, program and version reappear in record summaries
    // and audit rows, which the tests compare against. The busy timeout is shortened only by the
    // lock test.
    bool open(Archive& a, int busyTimeoutMs = 5000) {
        OpenOptions o;
        o.path = path;
        o.busyTimeoutMs = busyTimeoutMs;
        o.actor = {QStringLiteral("anna"), QStringLiteral("lab-pc"), QStringLiteral("tests"),
                   QStringLiteral("9.9")};
        return a.open(o);
    }
    // Expects the filing to succeed; tests that expect a refusal call archive->file directly
    // instead, so no failure is reported here.
    FilingResult file(Filing f) {
        const FilingResult r = archive->file(f);
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return r;
    }
    // The default filter lists every record; failures are reported but an empty vector is still
    // returned.
    std::vector<RecordSummary> listed(const RecordFilter& filter = {}) {
        std::vector<RecordSummary> out;
        EXPECT_TRUE(archive->list(filter, out)) << archive->message().toStdString();
        return out;
    }
    std::vector<AuditRow> audit() {
        std::vector<AuditRow> rows;
        EXPECT_TRUE(archive->auditRows({}, rows)) << archive->message().toStdString();
        return rows;
    }
};

TEST_F(ArchiveTest, FilingKeepsTheFactsTheSamplesAndTheBytesOnce) {
    const QByteArray bytes(test::kThreeChannels);
    Filing f = filingOf(bytes, QStringLiteral("/data/cold room.txt"));
    f.note = QStringLiteral("after defrost");
    f.auditAction = AuditAction::Open;
    // The audit action is set on f, so this filing and the repeat below both add a trail row.
    const FilingResult first = file(f);
    EXPECT_TRUE(first.added);
    // The record's identity is the SHA-256 of the filed bytes, so identical bytes always map to
    // one record.
    EXPECT_EQ(first.sha256, test::sha256Of(bytes));

    const std::vector<RecordSummary> records = listed();
    ASSERT_EQ(records.size(), 1u);
    const RecordSummary& r = records[0];
    EXPECT_EQ(r.sha256, first.sha256);
    EXPECT_EQ(r.logger, "COLD4");
    EXPECT_EQ(r.model, "K113/K116");
    EXPECT_EQ(r.deviceType, 10);
    EXPECT_EQ(r.intervalSeconds, 60);
    EXPECT_EQ(r.unit, "C");
    EXPECT_EQ(r.totalRecords, 9);
    EXPECT_EQ(r.samples, 3);
    EXPECT_EQ(r.first, "2026-12-14 10:00:00");
    EXPECT_EQ(r.last, "2026-12-14 10:02:00");
    EXPECT_FALSE(r.zone);
    EXPECT_EQ(r.source.kind, Source::Kind::File);
    EXPECT_EQ(r.source.path, "/data/cold room.txt");
    EXPECT_EQ(r.login, "anna");
    EXPECT_EQ(r.host, "lab-pc");
    EXPECT_EQ(r.note, "after defrost");
    // 123.7 crosses 30.0; the error code does not count with errors off.
    ASSERT_TRUE(r.alarm);
    EXPECT_EQ(r.alarm->high, 30.0);
    EXPECT_FALSE(r.alarm->low);
    // One sample counts as alarming: the samples are 23.5, 10003.0 and 123.7 against a limit of
    // 30.0. The one event starts at 10:02, and 60 seconds matches one sample at the record's
    // 60-second interval.
    EXPECT_EQ(r.alarm->samples, 1);
    EXPECT_EQ(r.alarm->events, 1);
    EXPECT_EQ(r.alarm->first, "2026-12-14 10:02:00");
    EXPECT_EQ(r.alarm->seconds, 60);

    // The stored bytes come back unchanged, not rebuilt from the parsed samples.
    EXPECT_EQ(archive->fileBytes(r.id), bytes);
    const std::optional<ArchivedSamples> s = archive->samples(r.id);
    ASSERT_TRUE(s);
    const qint64 t0 = wallClock(2026, 12, 14, 10, 0);
    // Samples one minute apart: t0, t0 + 60 and t0 + 120 are 10:00, 10:01 and 10:02 on the wall
    // clock, stored as if they were UTC.
    EXPECT_EQ(s->timeLocal, (std::vector<int64_t>{t0, t0 + 60, t0 + 120}));
    EXPECT_EQ(s->temperature, (std::vector<double>{23.5, 10003.0, 123.7}));
    EXPECT_EQ(s->temperature2, (std::vector<double>{-4.0, -4.1, -4.2}));
    EXPECT_EQ(s->humidity, (std::vector<double>{45.2, 45.3, 45.4}));

    // The same bytes again, from elsewhere: the one record, and the trail says so.
    f.source = Source::file(QStringLiteral("/elsewhere/copy.txt"));
    // Filing identical bytes finds the existing record instead of adding one, yet it is still
    // audited, with the new path and new_record false.
    const FilingResult again = file(f);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(listed().size(), 1u);
    const std::vector<AuditRow> rows = audit();
    ASSERT_EQ(rows.size(), 2u);
    for (const AuditRow& row : rows) {
        EXPECT_EQ(row.action, "open");
        EXPECT_EQ(row.logger, QString("COLD4"));
        EXPECT_EQ(row.recordSha256, first.sha256);
        EXPECT_EQ(row.login, "anna");
        EXPECT_EQ(row.program, "tests");
        EXPECT_EQ(row.version, "9.9");
    }
    EXPECT_EQ(rows[0].path, QString("/data/cold room.txt"));
    EXPECT_EQ(rows[1].path, QString("/elsewhere/copy.txt"));
    EXPECT_EQ(rows[0].details, R"({"new_record":true})");
    EXPECT_EQ(rows[1].details, R"({"new_record":false})");
}

TEST_F(ArchiveTest, ADownloadKeepsItsPortTimeAndModel) {
    // The path argument is empty because the source is replaced with a download right after.
    Filing f = filingOf(test::oneChannel("DL1", "2026-12-14", {20.0, 21.0}), {});
    const QDateTime ended(QDate(2026, 12, 14), QTime(11, 0), Qt::UTC);
    f.source =
        Source::download(QStringLiteral("/dev/ttyUSB0"), ended, false, QStringLiteral("K1010"));
    file(f);
    const RecordSummary r = listed().at(0);
    EXPECT_EQ(r.source.kind, Source::Kind::Download);
    EXPECT_EQ(r.source.port, "/dev/ttyUSB0");
    EXPECT_EQ(r.source.time, ended);
    EXPECT_EQ(r.source.complete, false);
    // The model given with the download source is the one the summary reports.
    EXPECT_EQ(r.model, "K1010");
    EXPECT_TRUE(r.source.path.isEmpty());
}

// A file from a PC set to another date order is read in the order it was written.
TEST_F(ArchiveTest, DatesAreReadInTheOrderTheFileWasWrittenIn) {
    // The date string also serves as the logger identifier, so each pass files different bytes and
    // gets its own hash. That lets find() pick out each record.
    const char* dates[] = {"2026-12-14", "14-12-2026", "12-14-2026"};
    for (const char* date : dates) {
        // All three files are filed as month-day-year, yet each must read as 14 December. Two
        // samples span 10:00 to 10:10.
        const FilingResult r = file(filingOf(test::oneChannel(date, date, {20.0, 21.0}),
                                             QStringLiteral("/d.txt"), kMonthDayYear));
        const std::optional<RecordSummary> found = archive->find(r.sha256);
        ASSERT_TRUE(found) << date;
        EXPECT_EQ(found->first, "2026-12-14 10:00:00") << date;
        EXPECT_EQ(found->last, "2026-12-14 10:10:00") << date;
    }
}

TEST_F(ArchiveTest, WhatIsNotADataFileIsRefusedAndNothingKept) {
    // Empty bytes, a binary header and a small comma-separated table; none of them is accepted as
    // a data file.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
        QByteArray("name,value\r\nA,1\r\nB,2\r\nC,3\r\nD,4\r\nE,5\r\n"),
    };
    for (const QByteArray& bytes : cases) {
        Filing f = filingOf(bytes, QStringLiteral("/x"));
        f.auditAction = AuditAction::File;
        // Called directly rather than through the file() helper, because the refusal is expected
        // here.
        const FilingResult r = archive->file(f);
        EXPECT_EQ(r.failure, Failure::NotADataFile) << bytes.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
    }
    EXPECT_TRUE(listed().empty());
    // No audit row is written even though the filing asked for one, since nothing was filed.
    EXPECT_TRUE(audit().empty());
}

// Four records: COLD4 and WARM1 cross the 30.0 limit (123.7, and 31 and 32), WARM2 does not, and
// the last has an empty logger identifier and a note.
class ArchiveListTest : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        file(filingOf(QByteArray(test::kThreeChannels), QStringLiteral("/data/cold-room.txt")));
        file(filingOf(test::oneChannel("WARM1", "2026-12-15", {25.0, 31.0, 32.0, 29.0}),
                      QStringLiteral("/data/dock.txt")));
        file(filingOf(test::oneChannel("WARM2", "2027-01-03", {20.0, 21.0}),
                      QStringLiteral("/data/shelf.txt")));
        Filing noId =
            filingOf(test::oneChannel("", "2027-02-01", {5.0}), QStringLiteral("/data/truck.txt"));
        noId.note = QStringLiteral("Calibration check, probe B");
        file(noId);
    }
    // Compares sets of logger identifiers, so a test's expectation does not depend on the order of
    // the listing.
    std::set<QString> loggers(const RecordFilter& filter) {
        std::set<QString> out;
        for (const RecordSummary& r : listed(filter)) out.insert(r.logger);
        return out;
    }
};

TEST_F(ArchiveListTest, FiltersCombine) {
    // Applies one setter to a default filter, so each case differs from "all" only in the fields
    // it sets.
    const auto filter = [](auto set) {
        RecordFilter f;
        set(f);
        return f;
    };
    const struct {
        const char* name;
        RecordFilter filter;
        std::set<QString> expected;
    } cases[] = {
        {"all", {}, {"COLD4", "WARM1", "WARM2", ""}},
        {"logger", filter([](RecordFilter& f) { f.logger = "WARM1"; }), {"WARM1"}},
        {"model of two codes", filter([](RecordFilter& f) { f.model = "K116"; }), {"COLD4"}},
        {"model, no partial code", filter([](RecordFilter& f) { f.model = "K11"; }), {}},
        {"model wildcard taken literally", filter([](RecordFilter& f) { f.model = "K%"; }), {}},
        {"from",
         filter([](RecordFilter& f) { f.from = "2026-12-15 10:20:00"; }),
         {"WARM1", "WARM2", ""}},
        {"to", filter([](RecordFilter& f) { f.to = "2026-12-14 23:59:59"; }), {"COLD4"}},
        {"within one record's span",
         filter([](RecordFilter& f) {
             // This window falls between COLD4's samples at 10:01 and 10:02. It matches because
             // the record's span covers it, not because a sample lies inside it.
             f.from = "2026-12-14 10:01:30";
             f.to = "2026-12-14 10:01:40";
         }),
         {"COLD4"}},
        {"with alarms", filter([](RecordFilter& f) { f.withAlarm = true; }), {"COLD4", "WARM1"}},
        {"alarms and a date",
         filter([](RecordFilter& f) {
             f.withAlarm = true;
             f.from = "2026-12-15 00:00:00";
         }),
         {"WARM1"}},
        {"identifier prefix", filter([](RecordFilter& f) { f.text = "warm"; }), {"WARM1", "WARM2"}},
        {"path word", filter([](RecordFilter& f) { f.text = "room"; }), {"COLD4"}},
        {"note words, any case", filter([](RecordFilter& f) { f.text = "CALIB probe"; }), {""}},
        {"every word must match", filter([](RecordFilter& f) { f.text = "warm calib"; }), {}},
    };
    // Records match when they pass every field that is set; the cases with two fields show the
    // conditions joined by AND.
    for (const auto& c : cases) EXPECT_EQ(loggers(c.filter), c.expected) << c.name;
    // Skipping one of the four records and taking two leaves exactly two.
    RecordFilter page;
    page.limit = 2;
    page.offset = 1;
    EXPECT_EQ(listed(page).size(), 2u);
    // count() with an empty filter counts all four records.
    EXPECT_EQ(archive->count({}), 4);
}

// The words of a search are words, never the index's query language.
TEST_F(ArchiveListTest, SearchTextIsTakenLiterally) {
    const struct {
        const char* text;
        std::set<QString> expected;
    } cases[] = {
        {"\"", {}},
        {"warm\"", {"WARM1", "WARM2"}},
        {"NEAR(warm", {}},
        {"WARM1 OR COLD4", {}},
        {"logger:warm", {}},
        {"-cold", {"COLD4"}},
        {"warm*", {"WARM1", "WARM2"}},
        {"(cold) AND", {}},
        {"'; DROP TABLE records; --", {}},
    };
    for (const auto& c : cases) {
        RecordFilter f;
        f.text = QString::fromUtf8(c.text);
        EXPECT_EQ(loggers(f), c.expected) << c.text;
    }
    RecordFilter control;
    // Eleven bytes: "cold", an embedded NUL, "room", a 0x01 byte and the literal's terminating
    // NUL. The control bytes must not cut the search short or break it, and COLD4 is found through
    // its path.
    control.text = QString::fromUtf8("cold\0room\x01", 11);
    EXPECT_EQ(loggers(control), std::set<QString>{"COLD4"});
    // The listing is still whole after the search that looks like SQL, so the search text never
    // ran as a statement.
    EXPECT_EQ(listed().size(), 4u);
}

TEST_F(ArchiveTest, ARecordIsFoundByAUniqueBeginningOfItsHash) {
    // Seventeen records: two of them share a first hex digit.
    std::vector<QString> hashes;
    // Seventeen records against sixteen possible hex digits means at least two hashes must share a
    // first digit.
    for (int i = 0; i < 17; ++i) {
        std::string id = std::to_string(i);
        // Identifiers P0 to P16 make each file's bytes, and so each hash, different.
        id.insert(0, 1, 'P');
        hashes.push_back(
            file(filingOf(test::oneChannel(id, "2026-12-14", {i * 1.0}), QStringLiteral("/p")))
                .sha256);
    }
    std::map<QChar, int> firstDigits;
    for (const QString& h : hashes) ++firstDigits[h[0]];
    const auto shared = std::find_if(firstDigits.begin(), firstDigits.end(),
                                     [](const auto& e) { return e.second > 1; });
    ASSERT_NE(shared, firstDigits.end());
    // A one-digit prefix shared by two records must be refused as ambiguous rather than resolved
    // to either record.
    EXPECT_FALSE(archive->find(QString(shared->first)));
    EXPECT_EQ(archive->failure(), Failure::Ambiguous);

    for (const QString& h : hashes) {
        // Twelve upper-case digits must still find each record, so lookup ignores case, and twelve
        // digits are enough to separate these seventeen.
        const std::optional<RecordSummary> r = archive->find(h.left(12).toUpper());
        ASSERT_TRUE(r) << archive->message().toStdString();
        EXPECT_EQ(r->sha256, h);
    }
    for (const char* missing :
         {"0000000000000000000000000000000000000000000000000000000000000000", "xyz", "", "%"}) {
        EXPECT_FALSE(archive->find(QString::fromLatin1(missing))) << missing;
        EXPECT_EQ(archive->failure(), Failure::NotFound) << missing;
    }
}

TEST_F(ArchiveTest, ANoteChangeIsSearchableAndAudited) {
    const FilingResult r = file(filingOf(QByteArray(test::kThreeChannels), QStringLiteral("/a")));
    // The second note replaces the first, and the search index follows: the old word no longer
    // finds the record.
    ASSERT_TRUE(archive->setNote(r.id, QStringLiteral("door left open")));
    ASSERT_TRUE(archive->setNote(r.id, QStringLiteral("seal replaced")));
    RecordFilter f;
    f.text = QStringLiteral("door");
    EXPECT_TRUE(listed(f).empty());
    f.text = QStringLiteral("seal");
    EXPECT_EQ(listed(f).size(), 1u);
    const std::vector<AuditRow> rows = audit();
    // Both rows come from the note changes; a filing without an audit action adds no row, as the
    // trail count of 1 in the next test also shows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].action, "note");
    EXPECT_EQ(rows[1].recordSha256, r.sha256);
    EXPECT_EQ(QJsonDocument::fromJson(rows[1].details.toUtf8()).object(),
              (QJsonObject{{"old", "door left open"}, {"new", "seal replaced"}}));
}

// Only the note of a filed record changes; the trail only grows.
TEST_F(ArchiveTest, TheDatabaseRefusesToChangeWhatWasFiled) {
    file(filingOf(QByteArray(test::kThreeChannels), QStringLiteral("/a")));
    // Adds the single trail row. The update and delete statements below must then be refused on
    // it.
    ASSERT_TRUE(archive->appendAudit(AuditAction::SetClock, {QStringLiteral("COLD4"), {}, {}},
                                     QJsonObject{{"clock", "2026-12-14 10:00:00"}}));
    RawArchive raw(path);
    // Each statement must come back with an error text. raw.exec returns an empty string on
    // success.
    for (const char* statement :
         {"UPDATE audit SET details = '{}'", "DELETE FROM audit", "UPDATE records SET logger = 'X'",
          "UPDATE records SET samples = 0", "DELETE FROM records",
          "UPDATE samples SET sample_count = 0", "DELETE FROM samples",
          "UPDATE record_files SET bytes = x'00'", "DELETE FROM record_files"})
        EXPECT_FALSE(raw.exec(QString::fromLatin1(statement)).isEmpty()) << statement;
    // The note is the one column the database lets change.
    EXPECT_TRUE(raw.exec(QStringLiteral("UPDATE records SET note = 'n'")).isEmpty());
    EXPECT_EQ(raw.scalar(QStringLiteral("SELECT count(*) FROM audit")).toInt(), 1);
}

// The canonical form is what a verifier elsewhere recomputes: it must not drift.
TEST(AuditChain, CanonicalFormAndHashAreFixed) {
    AuditRow row;
    row.timeUtc = QStringLiteral("2026-12-14T10:00:00.000Z");
    row.login = QStringLiteral("anna");
    row.host = QStringLiteral("lab-pc");
    row.program = QStringLiteral("yavlo-cli");
    row.version = QStringLiteral("3.5.28");
    row.action = QStringLiteral("note");
    row.logger = QStringLiteral("COLD4");
    row.path = QString::fromUtf8("/data/k\xc3\xbchl.txt");
    row.details = QStringLiteral(R"({"new":"x"})");
    row.previousHash = kAuditFirstPrevious;
    // Each field is written as its length, a colon and the value, one per line, and an absent
    // field is written as '-'. The path's 15 counts UTF-8 bytes: "/data/k" is 7, ü is 2 and
    // "hl.txt" is 6.
    EXPECT_EQ(canonicalAuditRow(row),
              QByteArray("yavlo-audit-1\n24:2026-12-14T10:00:00.000Z\n4:anna\n6:lab-pc\n"
                         "9:yavlo-cli\n6:3.5.28\n4:note\n5:COLD4\n-\n15:/data/k\xc3\xbchl.txt\n"
                         "11:{\"new\":\"x\"}\n64:" +
                         QByteArray(64, '0') + "\n"));
    // Computed apart from this program (Python's hashlib over the bytes above).
    EXPECT_EQ(auditRowHash(row),
              "d4fd26c50bae54dc545726456f1fb98cdd8c3e1cc6f77436dc334c1ee4c09e86");
}

class AuditTamperTest : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        // Five print rows numbered 1 to 5 form the chain that each tamper case below works on.
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(archive->appendAudit(AuditAction::Print,
                                             {QStringLiteral("L%1").arg(i), {}, {}},
                                             QJsonObject{{"page", i}}));
    }
};

TEST_F(AuditTamperTest, VerifyNamesTheFirstRowChangedRemovedOrInserted) {
    using Finding = AuditVerdict::Finding;
    // A row as a forger who knows the canonical form would make it.
    const auto forged = [](qint64 seq, const QString& previous) {
        AuditRow r;
        r.seq = seq;
        r.timeUtc = QStringLiteral("2026-01-01T00:00:00.000Z");
        r.login = r.host = r.program = r.version = QStringLiteral("x");
        r.action = QStringLiteral("print");
        r.details = QStringLiteral("{}");
        r.previousHash = previous;
        r.rowHash = auditRowHash(r);
        return r;
    };
    // Writes every column of the forged row directly, leaving logger and path out.
    const auto insertSql = [](const AuditRow& r) {
        return QStringLiteral("INSERT INTO audit (seq, time_utc, login, host, program, version, "
                              "action, details, previous_hash, row_hash) VALUES (%1, '%2', 'x', "
                              "'x', 'x', 'x', 'print', '{}', '%3', '%4')")
            .arg(r.seq)
            .arg(r.timeUtc, r.previousHash, r.rowHash);
    };
    const struct {
        const char* name;
        std::function<QStringList(const std::vector<AuditRow>&)> tamper;
        Finding finding;
        qint64 seq, lastSeq;
    } cases[] = {
        {"a detail changed",
         [](auto&) {
             return QStringList{"UPDATE audit SET details = '{\"page\":9}' WHERE seq = 3"};
         },
         Finding::Changed, 3, 3},
        {"a login changed",
         [](auto&) { return QStringList{"UPDATE audit SET login = 'mallory' WHERE seq = 1"}; },
         Finding::Changed, 1, 1},
        {"a middle row removed",
         [](auto&) { return QStringList{"DELETE FROM audit WHERE seq = 2"}; }, Finding::Removed, 2,
         2},
        {"two rows removed",
         [](auto&) { return QStringList{"DELETE FROM audit WHERE seq IN (3, 4)"}; },
         Finding::Removed, 3, 4},
        {"the first row removed",
         [](auto&) { return QStringList{"DELETE FROM audit WHERE seq = 1"}; }, Finding::Removed, 1,
         1},
        {"the first rows removed and the rest renumbered",
         [](auto&) {
             return QStringList{"DELETE FROM audit WHERE seq <= 2",
                                "UPDATE audit SET seq = seq - 2"};
         },
         Finding::Removed, 0, 1},
        {"a row slipped in, the rest renumbered",
         [&](const std::vector<AuditRow>& rows) {
             // Rows 3 to 5 go to 103 to 105 and then to 4 to 6, so no step gives two rows the same
             // seq. The forged row 3 links to row 2, but row 4 still links to row 2 too, and so
             // the finding is an insertion at 3.
             return QStringList{"UPDATE audit SET seq = seq + 100 WHERE seq >= 3",
                                "UPDATE audit SET seq = seq - 99 WHERE seq > 100",
                                insertSql(forged(3, rows[1].rowHash))};
         },
         Finding::Inserted, 3, 3},
        {"a row rewritten with a fresh hash",
         [&](const std::vector<AuditRow>& rows) {
             // The new row 2 links correctly to row 1. Row 3 still holds the old row 2's hash, so
             // the finding is a change at 2.
             return QStringList{"DELETE FROM audit WHERE seq = 2",
                                insertSql(forged(2, rows[0].rowHash))};
         },
         Finding::Changed, 2, 2},
    };
    for (const auto& c : cases) {
        // Each case works on its own copy made with VACUUM INTO, so the fixture's archive stays
        // untouched for the final check.
        QTemporaryDir copyDir;
        const QString copy = copyDir.filePath(QStringLiteral("archive.sqlite"));
        {
            RawArchive raw(path);
            ASSERT_TRUE(raw.exec("VACUUM INTO '" + copy + "'").isEmpty()) << c.name;
        }
        {
            // Read from the original before tampering, so forged rows can link to real hashes.
            const std::vector<AuditRow> rows = audit();
            RawArchive raw(copy);
            // The triggers that refuse updates and deletes are dropped on the copy only; any error
            // from dropping them is ignored.
            for (const char* trigger : {"audit_no_update", "audit_no_delete"})
                raw.exec(QStringLiteral("DROP TRIGGER ") + QLatin1String(trigger));
            for (const QString& sql : c.tamper(rows))
                ASSERT_TRUE(raw.exec(sql).isEmpty()) << c.name << ": " << sql.toStdString();
        }
        Archive tampered;
        OpenOptions o;
        o.path = copy;
        ASSERT_TRUE(tampered.open(o)) << c.name;
        // seq and lastSeq give the range of the first damaged stretch, for example 3 and 4 when
        // two neighbouring rows are gone.
        const std::optional<AuditVerdict> v = tampered.verifyAudit();
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->finding, c.finding) << c.name << ": " << v->text().toStdString();
        EXPECT_EQ(v->seq, c.seq) << c.name;
        EXPECT_EQ(v->lastSeq, c.lastSeq) << c.name;
    }
    // The original is intact.
    const std::optional<AuditVerdict> v = archive->verifyAudit();
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->isIntact()) << v->text().toStdString();
    EXPECT_EQ(v->rows, 5);
    // The head hash is the hash of the last row in the trail.
    EXPECT_EQ(v->headHash, audit().back().rowHash);
}

// A damaged archive is found at opening and never written into; the message says how to recover.
TEST_F(ArchiveTest, ADamagedArchiveIsFoundAtOpeningAndLeftAlone) {
    file(filingOf(test::fullRecord(1), QStringLiteral("/full.txt")));
    // Closing folds the log into the file, so the bytes read next are the whole archive.
    close();
    const QByteArray sound = test::readBytes(path);
    // The offsets here treat a page as 16384 bytes; more than eight pages means halving the file
    // cuts into stored data.
    ASSERT_GT(sound.size(), 16384 * 8);
    QByteArray garbage(64 * 1024, '\0');
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919) >> 3);
    QByteArray schemaPage = sound;
    // Keeps SQLite's 100-byte file header and overwrites the rest of the first page with 0xA5
    // bytes.
    schemaPage.replace(100, 16000, QByteArray(16000, '\xA5'));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"garbage", garbage},
        {"truncated", sound.left(sound.size() / 2)},
        {"first page overwritten", schemaPage},
    };
    for (const auto& c : cases) {
        test::writeBytes(path, c.bytes);
        Archive a;
        EXPECT_FALSE(open(a)) << c.name;
        EXPECT_EQ(a.failure(), Failure::Damaged) << c.name;
        EXPECT_TRUE(a.message().contains("move")) << c.name << ": " << a.message().toStdString();
        // With the open refused, both writing paths fail, and the last check confirms the damaged
        // file's bytes were not touched.
        EXPECT_FALSE(a.file(filingOf(test::fullRecord(2), QStringLiteral("/f"))).ok()) << c.name;
        EXPECT_FALSE(a.appendAudit(AuditAction::Print, {})) << c.name;
        EXPECT_EQ(test::readBytes(path), c.bytes) << c.name;
    }
}

// Damage where opening does not look (the samples) is found by the full check, and from then
// on nothing is written.
TEST_F(ArchiveTest, TheFullCheckFindsDamagedSamples) {
    file(filingOf(test::fullRecord(1), QStringLiteral("/full.txt")));
    int page = 0;
    {
        RawArchive raw(path);
        // Picks the fourth overflow page holding samples from SQLite's dbstat table. Opening does
        // not read it, so only the full check can notice.
        page = raw.scalar(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'samples' AND "
                                         "pagetype = 'overflow' LIMIT 1 OFFSET 3"))
                   .toInt();
    }
    // dbstat numbers pages from 1, so page 1 is the first page, which opening would examine; a
    // later page is required.
    ASSERT_GT(page, 1);
    close();
    QByteArray bytes = test::readBytes(path);
    // (page - 1) * 16384 is the byte offset of that page; it is filled with 0xFF bytes.
    bytes.replace((page - 1) * 16384, 16384, QByteArray(16384, '\xFF'));
    test::writeBytes(path, bytes);

    // Opening still succeeds, since the damage lies where opening does not look.
    ASSERT_TRUE(open(*archive)) << archive->message().toStdString();
    EXPECT_FALSE(archive->check());
    EXPECT_EQ(archive->failure(), Failure::Damaged);
    // Once check() has found damage, filing is refused, and the file stays exactly as damaged.
    EXPECT_FALSE(archive->file(filingOf(test::fullRecord(2), QStringLiteral("/f"))).ok());
    EXPECT_EQ(test::readBytes(path), bytes);
}

TEST_F(ArchiveTest, ALockedArchiveIsWaitedForThenSaidSo) {
    // Holds the database lock from another connection until release() is called.
    test::LockHolder other(path);
    Archive a;
    // Opening succeeds under the lock; only the writes wait the 300 ms and then fail as locked.
    ASSERT_TRUE(open(a, 300)) << a.message().toStdString();
    const FilingResult r = a.file(filingOf(QByteArray(test::kThreeChannels), QStringLiteral("/a")));
    EXPECT_EQ(r.failure, Failure::Locked);
    EXPECT_TRUE(r.error.contains("in use by another program")) << r.error.toStdString();
    EXPECT_FALSE(a.appendAudit(AuditAction::Print, {}));
    EXPECT_EQ(a.failure(), Failure::Locked);
    other.release();
    // After the lock is released, the same archive object files normally, so the failure did not
    // leave it unusable.
    EXPECT_TRUE(a.file(filingOf(QByteArray(test::kThreeChannels), QStringLiteral("/a"))).ok());
}

TEST_F(ArchiveTest, AnArchiveOfANewerVersionIsLeftAlone) {
    file(filingOf(QByteArray(test::kThreeChannels), QStringLiteral("/a")));
    close();
    {
        RawArchive raw(path);
        // Marks the archive as written by a schema newer than this program knows.
        ASSERT_TRUE(raw.exec(QStringLiteral("UPDATE schema_version SET version = 99")).isEmpty());
    }
    const QByteArray before = test::readBytes(path);
    Archive a;
    EXPECT_FALSE(open(a));
    EXPECT_EQ(a.failure(), Failure::NewerSchema);
    EXPECT_TRUE(a.message().contains("newer")) << a.message().toStdString();
    // The refused open left the file's bytes unchanged.
    EXPECT_EQ(test::readBytes(path), before);
}

} // namespace
} // namespace yavlo::archive

int main(int argc, char** argv) {
    // A Qt application object is created before gtest parses its arguments and lives for the whole
    // run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
