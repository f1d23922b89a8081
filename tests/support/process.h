/*
 * Makes a temporary folder, writes `input` there as a file for standard input, starts the command
 * with posix_spawnp with its output and error going to two more files, waits for it, reads both
 * files back into a Ran and deletes all three files and the folder. A failed start is reported as
 * a gtest failure but still returns a Ran, with code -1.
 */
#pragma once
// Runs a program to its end without Qt: standard input from a text (never a terminal), standard
// output and error captured, extra environment entries on top of the test's own.

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The test's own environment, copied entry by entry below to build the child's.
extern char** environ;

namespace yavlo::test {

struct Ran {
    int code = -1; // the exit code, or -1 when the program did not end normally
    std::string out, err;
};

inline Ran runProgram(const std::vector<std::string>& command, const std::string& input = {},
                      const std::vector<std::string>& environment = {}) {
    char folder[] = "/tmp/yavlo-run-XXXXXX";
    Ran r;
    // Without a folder nothing is started and no gtest failure is raised; the caller gets code -1
    // and empty outputs.
    if (!::mkdtemp(folder)) return r;
    const std::string in = std::string(folder) + "/in", out = std::string(folder) + "/out",
                      err = std::string(folder) + "/err";
    std::ofstream(in, std::ios::binary) << input;

    std::vector<std::string> env;
    // An inherited entry is dropped when its text up to and including '=' equals an extra's, so
    // extra "LANG=C" drops "LANG=en_US.UTF-8" but keeps "LANGUAGE=en", because the '=' is part of
    // the compared prefix.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& extra : environment)
            replaced |= entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    // These pointers point into `command` and `env`, which stay alive until the spawn call has
    // copied them.
    std::vector<char*> argv, envp;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is a regular file, so a program that reads it meets end of file after `input`
    // instead of waiting on a terminal; empty input gives end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The code is set only on a normal exit; a child killed by a signal, or one that never
    // started, leaves -1.
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.code = WEXITSTATUS(status);
    const auto slurp = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    // Read even when the start failed; a file that was never created reads as empty.
    r.out = slurp(out);
    r.err = slurp(err);
    // rmdir removes only an empty folder, so the three files go first.
    for (const std::string& p : {in, out, err}) std::remove(p.c_str());
    ::rmdir(folder);
    // Checked after cleanup, so a failed start leaves no files behind and the test carries on with
    // the returned Ran.
    EXPECT_EQ(spawned, 0) << "cannot start " << command.front();
    return r;
}

} // namespace yavlo::test
