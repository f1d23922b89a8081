#pragma once
// Test bodies run in child processes: as a user without privileges (root ignores file
// permissions), or several at once as separate programs would.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace yavlo::test {

// Runs `body` in a child process; as root the child becomes "nobody", any other user stays who
// they are. The child's own expectations decide its exit status (its failures print as usual).
inline void asUnprivilegedUser(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            const uid_t uid = nobody ? nobody->pw_uid : 65534;
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) _exit(3);
        }
        body();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's expectations failed (above); 3: no user";
}

// Runs `body(i)` for i = 0..count-1 in as many processes at the same time and returns what each
// reported (a line of text), in order. The children start together once all are running.
inline std::vector<std::string> inConcurrentProcesses(int count,
                                                      const std::function<std::string(int)>& body) {
    std::vector<std::string> reports(static_cast<std::size_t>(count));
    std::vector<pid_t> pids;
    std::vector<int> outputs;
    int start[2];
    if (::pipe(start) != 0) {
        ADD_FAILURE() << "no pipe";
        return reports;
    }
    std::fflush(nullptr);
    for (int i = 0; i < count; ++i) {
        int out[2];
        if (::pipe(out) != 0) break;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            ::close(out[0]);
            char go = 0;
            if (::read(start[0], &go, 1) != 0) _exit(2); // released when the parent closes it
            const std::string report = body(i);
            const bool written = ::write(out[1], report.data(), report.size()) ==
                                 static_cast<ssize_t>(report.size());
            std::fflush(nullptr);
            _exit(written ? 0 : 2);
        }
        ::close(out[1]);
        pids.push_back(pid);
        outputs.push_back(out[0]);
    }
    ::close(start[0]);
    ::close(start[1]); // all go
    for (std::size_t i = 0; i < pids.size(); ++i) {
        char buffer[256];
        ssize_t n = 0;
        while ((n = ::read(outputs[i], buffer, sizeof buffer)) > 0)
            reports[i].append(buffer, static_cast<std::size_t>(n));
        ::close(outputs[i]);
        int status = 0;
        EXPECT_EQ(::waitpid(pids[i], &status, 0), pids[i]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "child " << i << ": " << status;
    }
    EXPECT_EQ(pids.size(), static_cast<std::size_t>(count)) << "not every child could start";
    return reports;
}

} // namespace yavlo::test
