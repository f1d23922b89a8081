#pragma once
// What the tests against a central server share: one throwaway PostgreSQL server per test program
// (started before the first test, stopped and removed after the last), a fresh database of its
// own for each test, and PCs: a YAVLO_HOME each, with its settings, archive and yavlo-cli runs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "archivetest.h"
#include "pgserver.h"

namespace yavlo::test {

// The login the PCs sync with, and its password (PGPASSWORD, never in an address).
inline constexpr const char* kSiteLogin = "site";
inline constexpr const char* kSitePassword = "site-secret";

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        PgSession admin(server.adminConninfo());
        ASSERT_TRUE(admin.ok()) << admin.error();
        ASSERT_EQ(admin.exec(std::string("CREATE ROLE ") + kSiteLogin + " LOGIN PASSWORD '" +
                             kSitePassword + "'"),
                  "");
    }
    void TearDown() override { server.stop(); }
    PgServer server;
};
inline ServerEnvironment* serverEnvironment = nullptr;

// Registers the server with GoogleTest; call from main before RUN_ALL_TESTS.
inline void addServerEnvironment() {
    serverEnvironment = new ServerEnvironment;
    ::testing::AddGlobalTestEnvironment(serverEnvironment); // GoogleTest owns it
}

struct Outcome {
    int code = -1; // -1: killed or did not end
    QString out, err;
};

// One PC: its settings folder (YAVLO_HOME, with the shipped local.ini and language file) and
// archive.
class Pc {
public:
    explicit Pc(const QString& site) {
        for (const char* f : {"local.ini", "English.lng"})
            EXPECT_TRUE(QFile::copy(QStringLiteral(YAVLO_SOURCE_DIR "/lang/") + f,
                                    home.filePath(QLatin1String(f))));
        if (!site.isEmpty()) setSync(QStringLiteral("Site = ") + site);
    }
    // Yavlo.ini with these lines in [Sync].
    void setSync(const QString& lines) {
        writeBytes(home.filePath(QStringLiteral("Yavlo.ini")),
                   ("[Sync]\n" + lines + "\n").toUtf8());
    }
    QString path(const QString& name) const { return home.filePath(name); }
    QString archivePath() const { return path(QStringLiteral("archive.sqlite")); }

    // Files data files through yavlo-cli archive add.
    void file(const std::vector<QByteArray>& files) {
        QStringList args{"archive", "add"};
        for (const QByteArray& bytes : files) {
            const QString p = path(QStringLiteral("in%1.txt").arg(++filed_));
            writeBytes(p, bytes);
            args << p;
        }
        const Outcome r = cli(args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }

    void start(QProcess& p, const QStringList& args, const QStringList& environment = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("YAVLO_HOME"), home.path());
        env.insert(QStringLiteral("PGPASSWORD"), QLatin1String(kSitePassword));
        for (const QString& e : environment) {
            const qsizetype eq = e.indexOf(QLatin1Char('='));
            if (eq < 0)
                env.remove(e);
            else
                env.insert(e.left(eq), e.mid(eq + 1));
        }
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(YAVLO_CLI_PATH), args);
    }
    Outcome cli(const QStringList& args, const QStringList& environment = {}) const {
        QProcess p;
        start(p, args, environment);
        Outcome r;
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QTemporaryDir home;

private:
    int filed_ = 0;
};

// A test with a database of its own on the server, made empty for it and dropped after it.
class FleetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(serverEnvironment, nullptr);
        database = "t" + std::to_string(++databases_);
        PgSession admin(server().adminConninfo());
        ASSERT_EQ(admin.exec("CREATE DATABASE " + database + " OWNER " + kSiteLogin), "");
    }
    void TearDown() override {
        PgSession admin(server().adminConninfo());
        admin.exec("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    }

    PgServer& server() { return serverEnvironment->server; }
    // The address a PC syncs to: this test's database as the site login.
    QString url() { return QString::fromStdString(server().url(kSiteLogin, database)); }
    // The test's own look at the database, as the superuser.
    std::unique_ptr<PgSession> admin() {
        return std::make_unique<PgSession>(server().adminConninfo(database));
    }
    long long count(const std::string& sql) { return admin()->count(sql); }

    Outcome sync(const Pc& pc, const QStringList& environment = {}) {
        return pc.cli({"sync", "--to", url()}, environment);
    }
    void syncs(const Pc& pc) {
        const Outcome r = sync(pc);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }

    std::string database;

private:
    static inline int databases_ = 0;
};

} // namespace yavlo::test
