#pragma once
// The response parser: one received line in, the logger's answers out, touching no state. The
// scheduler (scheduler.h) applies each answer.
//
// A line may hold a prompt and several answers one after another. How many fields an answer
// takes depends on the model (values per sample, calibration form) and on whether a download
// takes samples now, and an answer early in a line (an identity) can change that for the answers
// after it; so a LineReader hands out the answers one at a time, each read as the Expectation
// given for it says. Fields are separated by exactly one blank: an extra one reads as an empty
// field, tokens longer than ten characters are cut and their eleventh character is lost.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/device/traits.h"

namespace yavlo::link {

inline constexpr int kTokenMax = 10;  // characters of one token
inline constexpr int kLineMax = 1024; // characters of one received line

// ">": the logger's prompt.
struct Prompt {};
// "i": who the logger is.
struct Identity {
    std::string id;
    std::string model; // the model text, with its version suffix ("K1220V2.2")
};
// "m": what the logger holds and how it records.
struct Schedule {
    int32_t readings = 0;            // all channels together
    std::optional<int32_t> interval; // seconds; none when the answer stops before it
    char unit = 0;                   // as sent (lower case on some models)
    uint32_t start = 0;              // the first sample's time in the logger's own clock form
};
// "d": one sample's raw values, in the order the logger sends them.
struct Sample {
    bool read = false;  // the values were read (a download takes samples now)
    bool whole = false; // as many values as the model sends were there
    std::array<int32_t, 3> values{};
};
// "r": the calibration values, in the model's form.
struct Calibration {
    device::Calibration form = device::Calibration::None; // None: nothing was read
    std::array<int32_t, 5> points{};
    std::string zero, slope;
};
// "t": 1 when the logger's settings are locked.
struct Status {
    int32_t value = 0;
};

using Answer = std::variant<Prompt, Identity, Schedule, Sample, Calibration, Status>;

// What the conversation expects of the next answer.
struct Expectation {
    int valuesPerSample = 1;
    device::Calibration calibration = device::Calibration::None;
    // A download stores samples now; otherwise a sample answer's values are left unread (and
    // skipped as no answer words).
    bool takesSamples = false;
    // Once samples stream in, an identity line is no answer to "I": it is not read.
    bool takesIdentity = true;
};

class LineReader {
public:
    // The line without its carriage return; a longer one is cut to kLineMax characters.
    explicit LineReader(std::string_view line);

    // A line that says nothing at all: empty, or one character other than the prompt.
    bool isIgnored() const;
    // The line completes the command waiting for its answer: it begins with the prompt or a
    // lower-case letter other than "r" and "t". (A line that begins with a blank never does.)
    bool acknowledges() const;
    // The next answer of the line, read as `expect` says; none at the end of the line. Tokens
    // that are no answer word are skipped.
    std::optional<Answer> next(const Expectation& expect);

    // The tokenizer and its field readers, each taking the next token.
    // The next token; none for a delimiter where a token should start (an empty field).
    std::optional<std::string_view> nextToken();
    // The answer letter of the next token, 0 for none or any other token.
    char readAnswerWord();
    std::string_view readString();
    // A number; "E<n>" (a sensor error) reads as 100000 + 10 n; 0 for none.
    int32_t readNumber();
    char readCharacter();
    // At most the first four characters as hexadecimal digits (see hexDigit).
    int32_t readHexNumber();
    bool atEnd() const { return atEnd_; }

private:
    char at(int pos) const;
    bool delimits(char c);

    std::string_view line_;
    int cursor_ = 0;
    bool atEnd_ = false;
};

// All answers of a line under one expectation, with the line's acknowledgement.
struct ParsedLine {
    std::vector<Answer> answers;
    bool acknowledges = false;
};
ParsedLine parseLine(std::string_view line, const Expectation& expect = {});

// "1".."9" give 1..9, "A".."F" and "a".."f" give 10..15, every other character ("0" too) 0.
int hexDigit(char c);
// True when the token's characters equal the word's first characters over the token's length.
bool matchesWord(std::string_view token, std::string_view word);

} // namespace yavlo::link
