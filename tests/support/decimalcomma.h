#pragma once
// LC_NUMERIC switched to a locale with a decimal comma for a scope, as a desktop session under
// de_DE does (Qt sets the locale from the environment). scripts/install-deps generates
// de_DE.UTF-8, so a machine without it fails the test rather than skipping it.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace yavlo::test {

class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        const char* old = std::setlocale(LC_NUMERIC, nullptr);
        saved_ = old ? old : "C";
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
                  std::localeconv()->decimal_point[0] == ',';
        EXPECT_TRUE(active_) << "no de_DE.UTF-8 locale: run scripts/install-deps";
    }
    ~DecimalCommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

} // namespace yavlo::test
