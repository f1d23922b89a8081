#pragma once
// Sets the TZ variable for one test's scope, so the PC's zone is the one the test names.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace yavlo::test {

class ScopedTz {
public:
    explicit ScopedTz(const char* zone) {
        if (const char* v = std::getenv("TZ")) old_ = v;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTz() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    std::optional<std::string> old_;
};

} // namespace yavlo::test
