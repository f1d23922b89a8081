// The one file writer: links planted at temporary names, links as targets, permissions, files
// the user may not write, leftovers of killed saves, writes cut short, and every writer of the
// core going through it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "childprocess.h"
#include "core/analysis/csv.h"
#include "core/config/ini.h"
#include "core/files/lockedupdate.h"
#include "core/files/replacingfile.h"
#include "core/link/portsetup.h"
#include "core/record/datafile.h"
#include "core/record/store.h"
#include "core/setup/presets.h"
#include "tempdir.h"

using namespace yavlo;
using namespace yavlo::files;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Every writer of the core, each giving the system's reason when it fails.
struct Writer {
    const char* name;
    std::function<bool(const std::string& path, std::string& error)> write;
};

std::vector<Writer> coreWriters() {
    return {
        {"replaceFile",
         [](const std::string& path, std::string& error) {
             return replaceFile(path, "new contents\n", error);
         }},
        {"data file",
         [](const std::string& path, std::string& error) {
             const record::SampleStore store;
             const record::WriteResult r = record::writeDataFile(path, {}, store, 0);
             error = r.error;
             return r.ok;
         }},
        {"CSV",
         [](const std::string& path, std::string& error) {
             const record::SampleStore store;
             const analysis::CsvWriteResult r = analysis::writeCsvFile(path, store, 'C');
             error = r.error;
             return r.ok;
         }},
        {"ini file",
         [](const std::string& path, std::string& error) {
             config::IniFile ini;
             ini.set("S", "k", "v");
             return ini.save(path, &error);
         }},
        {"preset",
         [](const std::string& path, std::string& error) {
             setup::Preset p;
             p.minutes = 5;
             const setup::PresetSaveResult r = setup::savePreset(path, 9, p);
             error = r.error;
             return r.ok;
         }},
        {"port settings",
         [](const std::string& path, std::string& error) {
             return link::savePortSettings(path, PortSettings{}, &error);
         }},
    };
}

// The names writers used to take for their temporary file, and a few more of that kind.
const char* const kPredictableNames[] = {"OUT.tmp", "OUT.tmp1", "OUT.tmp2", ".OUT.tmp",
                                         "OUT.lock.tmp"};

TEST(ReplacingFile, LinksPlantedAtTemporaryNamesAreNeverFollowed) {
    for (const Writer& w : coreWriters()) {
        SCOPED_TRACE(w.name);
        test::TempDir dir("yavlo-planted");
        const std::string victim = dir.write("victim", "must stay\n");
        for (const char* name : kPredictableNames) fs::create_symlink(victim, dir.path(name));
        std::string error;
        ASSERT_TRUE(w.write(dir.path("OUT"), error)) << error;
        EXPECT_EQ(dir.read("victim"), "must stay\n");
        EXPECT_FALSE(fs::is_symlink(dir.path("OUT")));
        for (const char* name : kPredictableNames) {
            EXPECT_TRUE(fs::is_symlink(dir.path(name))) << name;
            EXPECT_EQ(fs::read_symlink(dir.path(name)), victim) << name;
        }
        // Nothing else is left: no temporary file, no lock file.
        EXPECT_EQ(entries(dir.folder()).size(), std::size(kPredictableNames) + 2);
    }
}

// A target that is a symbolic link (or a chain of them): the file it points to is replaced,
// in its own folder, and the link stays a link.
TEST(ReplacingFile, ALinkedTargetIsReplacedThroughItsLink) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link name -> where it points
    };
    const Case cases[] = {
        {"relative", {{"OUT", "real/file"}}},
        {"absolute", {{"OUT", "@real/file"}}},
        {"chain", {{"OUT", "hop"}, {"hop", "real/file"}}},
        {"to nothing yet", {{"OUT", "real/new"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("yavlo-linked");
        fs::create_directory(dir.path("real"));
        dir.write("real/file", "old\n");
        fs::permissions(dir.path("real/file"), fs::perms(0640));
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to[0] == '@' ? dir.path(to.substr(1)) : to, dir.path(link));
        const std::string real =
            dir.path(c.links.back().second.substr(c.links.back().second[0] == '@' ? 1 : 0));

        std::string error;
        ASSERT_TRUE(replaceFile(dir.path("OUT"), "new\n", error)) << error;
        EXPECT_TRUE(fs::is_symlink(dir.path("OUT")));
        EXPECT_EQ(dir.read("OUT"), "new\n");
        EXPECT_FALSE(fs::is_symlink(real));
        if (fs::path(real).filename() == "file") {
            EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
        }
        // No temporary file beside the link or beside the file.
        EXPECT_EQ(entries(dir.path("real")).size(), fs::path(real).filename() == "new" ? 2u : 1u);
        EXPECT_EQ(entries(dir.folder()).size(), 1 + c.links.size());
    }
}

TEST(ReplacingFile, PermissionsOfTheReplacedFileAreKept) {
    test::TempDir dir("yavlo-modes");
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0604), fs::perms(0664)}) {
        const std::string path = dir.write("kept", "old\n");
        fs::permissions(path, mode);
        std::string error;
        ASSERT_TRUE(replaceFile(path, "new\n", error)) << error;
        EXPECT_EQ(fs::status(path).permissions(), mode);
        EXPECT_EQ(dir.read("kept"), "new\n");
    }
    // A new file gets what the user's file-creation mask allows, as any program's would.
    const mode_t mask = ::umask(022);
    std::string error;
    ASSERT_TRUE(replaceFile(dir.path("fresh"), "x", error)) << error;
    ::umask(mask);
    EXPECT_EQ(fs::status(dir.path("fresh")).permissions(), fs::perms(0644));
}

// A file the user may not write (in a folder they may) is refused with the data file's reason,
// by every writer, and stays as it was.
TEST(ReplacingFile, AReadOnlyTargetIsRefusedByEveryWriter) {
    test::TempDir dir("yavlo-readonly");
    fs::permissions(dir.folder(), fs::perms::all);
    const std::string path = dir.write("locked", "[S]\nk = old\n");
    fs::permissions(path, fs::perms(0444));
    test::asUnprivilegedUser([&] {
        for (const Writer& w : coreWriters()) {
            std::string error;
            EXPECT_FALSE(w.write(path, error)) << w.name;
            EXPECT_EQ(error, std::strerror(EACCES)) << w.name;
        }
    });
    EXPECT_EQ(dir.read("locked"), "[S]\nk = old\n");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0444));
    EXPECT_EQ(entries(dir.folder()), std::vector<std::string>{"locked"});
}

TEST(ReplacingFile, WhatIsNoFileToReplaceIsRefused) {
    test::TempDir dir("yavlo-nofile");
    fs::create_directory(dir.path("folder"));
    ASSERT_EQ(::mkfifo(dir.path("pipe").c_str(), 0600), 0);
    struct Case {
        std::string path;
        int err;
    };
    for (const Case& c : {Case{dir.path("folder"), EISDIR}, Case{dir.path("pipe"), EINVAL},
                          Case{dir.path("missing/file"), ENOENT}, Case{"", ENOENT}}) {
        ReplacingFile f;
        EXPECT_FALSE(f.open(c.path)) << c.path;
        EXPECT_EQ(f.errorCode(), c.err) << c.path;
        EXPECT_FALSE(f.commit());
    }
    EXPECT_TRUE(fs::is_fifo(dir.path("pipe")));
    EXPECT_EQ(entries(dir.folder()), (std::vector<std::string>{"folder", "pipe"}));
}

// A save killed half-way leaves its temporary file (and a settings save its lock file) behind:
// later saves pass them by.
TEST(ReplacingFile, LeftoversOfAKilledSaveNeverBlockALaterOne) {
    test::TempDir dir("yavlo-killed");
    const std::string path = dir.write("OUT", "old\n");
    for (int kill = 0; kill < 3; ++kill) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FileLock lock(path);
            ReplacingFile f;
            if (!lock.locked() || !f.open(path) || !f.write("half of the new") ||
                std::fflush(nullptr))
                _exit(1);
            ::raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
    }
    EXPECT_GE(entries(dir.folder()).size(), 3u) << "the killed saves left files behind";
    EXPECT_EQ(dir.read("OUT"), "old\n");

    std::string error;
    ASSERT_TRUE(replaceFile(path, "new\n", error)) << error;
    EXPECT_EQ(dir.read("OUT"), "new\n");
    ASSERT_TRUE(updateFile(
        path, 100,
        [](std::string& bytes, std::string&) {
            bytes += "more\n";
            return true;
        },
        error))
        << error;
    EXPECT_EQ(dir.read("OUT"), "new\nmore\n");
}

// A write cut short by the file-size limit (which binds root too) fails with its reason and
// leaves the earlier file whole, with no temporary file.
TEST(ReplacingFile, AWriteCutShortLeavesTheEarlierFile) {
    test::TempDir dir("yavlo-cut");
    const std::string path = dir.write("OUT", "the earlier file\n");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 1000;
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(2);
        std::string error;
        const bool written = replaceFile(path, std::string(100000, 'x'), error);
        _exit(!written && error == std::strerror(EFBIG) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(dir.read("OUT"), "the earlier file\n");
    EXPECT_EQ(entries(dir.folder()), std::vector<std::string>{"OUT"});
}

TEST(ReplacingFile, CreatingNeverReplaces) {
    test::TempDir dir("yavlo-create");
    const std::string existing = dir.write("existing", "mine\n");
    std::string error;
    EXPECT_FALSE(createFile(existing, "shipped\n", error));
    EXPECT_EQ(error, std::strerror(EEXIST));
    EXPECT_EQ(dir.read("existing"), "mine\n");
    ASSERT_TRUE(createFile(dir.path("new"), "shipped\n", error)) << error;
    EXPECT_EQ(dir.read("new"), "shipped\n");

    // Made by someone else between the start and the end of the write: still kept.
    ReplacingFile f;
    ASSERT_TRUE(f.open(dir.path("late"), Existing::Keep));
    ASSERT_TRUE(f.write("shipped\n"));
    dir.write("late", "theirs\n");
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(f.errorCode(), EEXIST);
    EXPECT_EQ(dir.read("late"), "theirs\n");
    EXPECT_EQ(entries(dir.folder()), (std::vector<std::string>{"existing", "late", "new"}));
}

} // namespace
