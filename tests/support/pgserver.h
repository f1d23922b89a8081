#pragma once
// A throwaway PostgreSQL server for the tests and benchmarks that need one: a new cluster in a
// temporary folder, listening on a free loopback port only, stopped and removed again at the end.
// PostgreSQL refuses to run as root, so as root (CI) the cluster belongs to the user "postgres"
// (or "nobody"). The server is the starting process's child and is told to stop when that
// process dies, so a crashed test leaves no server running.
//
// Logins need a password (SCRAM): the superuser kAdmin with kAdminPassword.

#include <libpq-fe.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace yavlo::test {

class PgServer {
public:
    static constexpr const char* kAdmin = "fleet_admin";
    static constexpr const char* kAdminPassword = "admin-secret";

    PgServer() = default;
    ~PgServer() { stop(); }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Makes the cluster and starts it; false with `error` (and the server's log) when it could
    // not be done.
    bool start(std::string& error) {
        const std::string bin = binFolder();
        if (bin.empty()) {
            error = "no PostgreSQL server programs in /usr/lib/postgresql/*/bin";
            return false;
        }
        char folder[] = "/tmp/yavlo-pg-XXXXXX";
        if (!::mkdtemp(folder)) {
            error = "no temporary folder";
            return false;
        }
        folder_ = folder;
        data_ = folder_ + "/data";
        if (!pickUser(error)) return false;
        const std::string pwfile = folder_ + "/pw";
        std::ofstream(pwfile) << kAdminPassword << "\n";
        if (::geteuid() == 0 && (::chown(folder_.c_str(), uid_, gid_) != 0 ||
                                 ::chown(pwfile.c_str(), uid_, gid_) != 0)) {
            error = "cannot hand the folder to the server's user";
            return false;
        }
        const int initdb = runAsServerUser({bin + "/initdb", "--no-sync", "-D", data_, "-U", kAdmin,
                                            "--pwfile=" + pwfile, "-A", "scram-sha-256", "-E",
                                            "UTF8", "--locale=C.UTF-8"},
                                           folder_ + "/initdb.log", false);
        if (initdb != 0) {
            error = "initdb failed: " + slurp(folder_ + "/initdb.log");
            return false;
        }
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = freePort();
            pid_ = runAsServerUser({bin + "/postgres", "-D", data_, "-p", std::to_string(port_),
                                    "-c", "listen_addresses=127.0.0.1", "-c",
                                    "unix_socket_directories=", "-c", "fsync=off", "-c",
                                    "max_connections=40"},
                                   folder_ + "/server.log", true);
            if (pid_ > 0 && waitUntilReady()) return true;
            stopServer();
        }
        error = "the server did not start: " + slurp(folder_ + "/server.log");
        return false;
    }

    void stop() {
        stopServer();
        if (!folder_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
            folder_.clear();
        }
    }

    int port() const { return port_; }
    // "postgresql://USER@127.0.0.1:PORT/DB" (no password: that comes from PGPASSWORD).
    std::string url(const std::string& user, const std::string& db) const {
        return "postgresql://" + user + "@127.0.0.1:" + std::to_string(port_) + "/" + db;
    }
    std::string conninfo(const std::string& user, const std::string& password,
                         const std::string& db) const {
        return "host=127.0.0.1 port=" + std::to_string(port_) + " user=" + user +
               " password=" + password + " dbname=" + db + " connect_timeout=10";
    }
    std::string adminConninfo(const std::string& db = "postgres") const {
        return conninfo(kAdmin, kAdminPassword, db);
    }

    // The newest installed server's programs (initdb, postgres, psql); empty when none is.
    static std::string binFolder() {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
            if (std::filesystem::exists(e.path() / "bin" / "postgres"))
                found.push_back((e.path() / "bin").string());
        std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
            return std::atoi(a.c_str() + 20) <
                   std::atoi(b.c_str() + 20); // after "/usr/lib/postgresql/"
        });
        return found.empty() ? std::string() : found.back();
    }

private:

    bool pickUser(std::string& error) {
        uid_ = ::geteuid();
        gid_ = ::getegid();
        if (uid_ != 0) return true;
        const passwd* pw = ::getpwnam("postgres");
        if (!pw) pw = ::getpwnam("nobody");
        if (!pw) {
            error = "running as root, and neither the user postgres nor nobody exists";
            return false;
        }
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
        return true;
    }

    static int freePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

    // Runs `command` as the server's user with its output in `log`; a server (`background`) is
    // left running and its process id returned, anything else waited for and its exit code
    // returned (-1: it did not start or end normally).
    int runAsServerUser(const std::vector<std::string>& command, const std::string& log,
                        bool background) {
        std::vector<char*> argv;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0))
                _exit(126);
            // After the change of user, which clears it: the server stops when the test ends.
            if (background) {
                ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
                if (::getppid() != parent) _exit(125);
            }
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
                ::close(fd);
            }
            if (::chdir(folder_.c_str()) != 0) _exit(126);
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        if (background) return pid;
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    bool waitUntilReady() {
        const std::string info = adminConninfo();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return false;
            }
            if (PQping(info.c_str()) == PQPING_OK) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void stopServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGINT); // a fast shutdown
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

    static std::string slurp(const std::string& path) {
        std::ifstream f(path);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    std::string folder_, data_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    pid_t pid_ = 0;
    int port_ = 0;
};

// A connection of the test's own, for setting up and for looking behind the program's back.
class PgSession {
public:
    explicit PgSession(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr); // "skipping", "cascades"
    }
    ~PgSession() { PQfinish(conn_); }
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    bool ok() const { return PQstatus(conn_) == CONNECTION_OK; }
    std::string error() const { return PQerrorMessage(conn_); }
    // Runs statements; the error text, empty when they went through.
    std::string exec(const std::string& sql) {
        PGresult* r = PQexec(conn_, sql.c_str());
        const ExecStatusType s = PQresultStatus(r);
        std::string e =
            s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK ? std::string() : PQerrorMessage(conn_);
        PQclear(r);
        return e;
    }
    // The first column of the first row; none when there is no row or the query failed.
    std::optional<std::string> scalar(const std::string& sql) {
        PGresult* r = PQexec(conn_, sql.c_str());
        std::optional<std::string> v;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
            v = PQgetvalue(r, 0, 0);
        PQclear(r);
        return v;
    }
    long long count(const std::string& sql) {
        const auto v = scalar(sql);
        return v ? std::atoll(v->c_str()) : -1;
    }

private:
    PGconn* conn_;
};

} // namespace yavlo::test
