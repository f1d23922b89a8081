#include "sim/pty.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace yavlo::sim {

bool PseudoTerminal::open(std::string& error) {
    close();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error = std::string("posix_openpt: ") + std::strerror(errno);
        return false;
    }
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = std::string("grantpt/unlockpt: ") + std::strerror(errno);
        close();
        return false;
    }
    const char* name = ::ptsname(master_);
    if (!name) {
        error = std::string("ptsname: ") + std::strerror(errno);
        close();
        return false;
    }
    slave_ = name;
    // The terminal settings stay with the pair while the master is open. Opening and closing the
    // slave here also leaves the master reporting a hang-up until the real reader opens it, which
    // is how the simulator tells whether anyone is listening.
    const int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        error = slave_ + ": " + std::strerror(errno);
        close();
        return false;
    }
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        error = slave_ + ": tcgetattr: " + std::strerror(errno);
        ::close(fd);
        close();
        return false;
    }
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B9600);
    ::tcsetattr(fd, TCSANOW, &t);
    ::close(fd);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

void PseudoTerminal::close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

int PseudoTerminal::unreadBytes() const {
    const int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return 0;
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0) n = 0;
    ::close(fd);
    return n;
}

} // namespace yavlo::sim
