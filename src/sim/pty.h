#pragma once
// The simulator's end of a pseudo-terminal: it keeps the master, the program under test opens the
// slave as its serial device.

#include <string>

namespace yavlo::sim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens a master (non-blocking) and sets its slave to raw mode, so that carriage returns and
    // every other byte pass untranslated. False with `error` set when it cannot.
    bool open(std::string& error);
    void close();

    int master() const { return master_; }
    const std::string& slavePath() const { return slave_; }
    // Bytes sent that the program under test has not read from its device yet.
    int unreadBytes() const;

private:
    int master_ = -1;
    std::string slave_;
};

} // namespace yavlo::sim
