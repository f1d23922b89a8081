#include "core/link/parser.h"

#include <gtest/gtest.h>

#include <random>

#include "core/device/models.h"
#include "core/link/download.h"
#include "core/link/scheduler.h"
#include "fakes.h"

using namespace yavlo::device;
using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;

using namespace yavlo;

namespace {

// Every result of nextToken until the end of the line; "-" for none.
std::vector<std::string> tokens(std::string_view line) {
    LineReader r(line);
    std::vector<std::string> out;
    for (int guard = 0; !r.atEnd() && guard < 2000; ++guard) {
        const std::optional<std::string_view> t = r.nextToken();
        out.push_back(t ? std::string(*t) : "-");
    }
    return out;
}

struct ParserTest : ::testing::Test {
    test::SessionFixture f;
    Session& s = f.s;
    // A line as the serial callback hands it over: parsed and applied.
    void parseLine(std::string_view line) { applyLine(linkContext(s), line); }
    void identify(const char* model) { parseLine(std::string("i 1 ") + model); }
};

TEST_F(ParserTest, TokenizerQuirks) {
    using V = std::vector<std::string>;
    struct Case {
        const char* line;
        V expected;
    };
    const Case cases[] = {
        {"abc def", {"abc", "def"}},
        {"a\tb\nc\rd", {"a", "b", "c", "d"}},
        {"a  b", {"a", "-", "b"}}, // a doubled delimiter reads as one empty field
        {" a", {"-", "a"}},        // a leading delimiter too
        {"a ", {"a", "-"}},
        {"abcdefghijkl", {"abcdefghij", "l"}}, // the eleventh character is lost
        {"abcdefghijklmnopqrstuv", {"abcdefghij", "lmnopqrstu", "-"}},
        {"abcdefghij", {"abcdefghij", "-"}}, // the NULs after the line end it
        {"\v5 x", {"\v5", "x"}},             // a vertical tab is no delimiter
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.line), c.expected) << c.line;
}

TEST_F(ParserTest, FieldReaders) {
    struct NumberCase {
        const char* token;
        int value;
    };
    const NumberCase numbers[] = {
        {"253", 253},
        {"-41", -41},
        {"+7", 7},
        {"12ab", 12},
        {"abc", 0},
        {"E3", 100030},
        {"E12", 100120},
        {"E", 0},
        {"Ex", 0},
        {"", 0},
        {"9999999999", 2147483647},
        {"-99999999999", -999999999},
        {"E999999999", 2147483647},
    };
    for (const NumberCase& c : numbers)
        EXPECT_EQ(LineReader(c.token).readNumber(), c.value) << c.token;
    const NumberCase hex[] = {{"00FF", 255},   {"0x1F", 31},   {"D0E0", 53472},
                              {"d0e0", 53472}, {"0486", 1158}, {"FFFFF", 65535},
                              {"G1", 1},       {"", 0},        {"7", 7}};
    for (const NumberCase& c : hex)
        EXPECT_EQ(LineReader(c.token).readHexNumber(), c.value) << c.token;
    for (char c = 0; c < 127; ++c) {
        const int expected = (c >= '1' && c <= '9')   ? c - '0'
                             : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                             : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                      : 0;
        EXPECT_EQ(hexDigit(c), expected) << int(c);
    }
    EXPECT_EQ(LineReader("Cx").readCharacter(), 'C');
    EXPECT_EQ(LineReader(" x").readCharacter(), 0);
    EXPECT_EQ(LineReader("hello").readString(), "hello");
    EXPECT_EQ(LineReader("").readString(), "");
    EXPECT_TRUE(matchesWord("i", "i"));
    EXPECT_FALSE(matchesWord("ix", "i"));
    EXPECT_FALSE(matchesWord("I", "i"));
}

// The parser alone: lines in, answers out, read as the expectation says.
TEST(LineParser, AnswersFollowTheExpectation) {
    const Expectation oneValue{1, device::Calibration::None, true, true};
    const Expectation twoValues{2, device::Calibration::ThreePoints, true, true};

    ParsedLine p = link::parseLine("> m 2000 -5536 C 0486 D0E0", oneValue);
    EXPECT_TRUE(p.acknowledges);
    ASSERT_EQ(p.answers.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Prompt>(p.answers[0]));
    const auto& m = std::get<Schedule>(p.answers[1]);
    EXPECT_EQ(m.readings, 2000);
    EXPECT_EQ(m.interval, 60000);
    EXPECT_EQ(m.unit, 'C');
    EXPECT_EQ(m.start, 0x0486D0E0u); // the logger's own clock form
    EXPECT_FALSE(std::get<Schedule>(link::parseLine("m 100").answers[0]).interval);

    p = link::parseLine("i 12345 K1220V2.2");
    ASSERT_EQ(p.answers.size(), 1u);
    EXPECT_EQ(std::get<Identity>(p.answers[0]).id, "12345");
    EXPECT_EQ(std::get<Identity>(p.answers[0]).model, "K1220V2.2");

    // How many values a sample takes decides where the next answer word is looked for.
    p = link::parseLine("d 253 481 t 1", twoValues);
    ASSERT_EQ(p.answers.size(), 2u);
    EXPECT_EQ(std::get<Sample>(p.answers[0]).values, (std::array<int32_t, 3>{253, 481, 0}));
    EXPECT_TRUE(std::get<Sample>(p.answers[0]).whole);
    p = link::parseLine("d 253 481 t 1", oneValue);
    ASSERT_EQ(p.answers.size(), 2u);
    EXPECT_EQ(std::get<Sample>(p.answers[0]).values[0], 253);
    EXPECT_EQ(std::get<Status>(p.answers[1]).value, 1);
    p = link::parseLine("d 253 t", twoValues); // "t" is read as the second value
    ASSERT_EQ(p.answers.size(), 1u);
    EXPECT_TRUE(std::get<Sample>(p.answers[0]).whole);
    p = link::parseLine("d 253", twoValues);
    EXPECT_FALSE(std::get<Sample>(p.answers[0]).whole);
    // Values nobody takes are left unread, so an answer word among them is read as one.
    Expectation stopping = twoValues;
    stopping.takesSamples = false;
    p = link::parseLine("d 253 t 0", stopping);
    ASSERT_EQ(p.answers.size(), 2u);
    EXPECT_FALSE(std::get<Sample>(p.answers[0]).read);
    EXPECT_EQ(std::get<Status>(p.answers[1]).value, 0);

    // The calibration answer takes the model's form.
    p = link::parseLine("r 1 -2 3 4 5", twoValues);
    EXPECT_EQ(std::get<link::Calibration>(p.answers[0]).points,
              (std::array<int32_t, 5>{1, -2, 3, 4, 5}));
    Expectation humidity = oneValue;
    humidity.calibration = device::Calibration::Humidity;
    p = link::parseLine("r 0.5 1.02", humidity);
    EXPECT_EQ(std::get<link::Calibration>(p.answers[0]).zero, "0.5");
    EXPECT_EQ(std::get<link::Calibration>(p.answers[0]).slope, "1.02");

    // An identity is not read once samples stream in; its fields are skipped.
    Expectation streaming = oneValue;
    streaming.takesIdentity = false;
    p = link::parseLine("i d 5", streaming);
    ASSERT_EQ(p.answers.size(), 1u);
    EXPECT_EQ(std::get<Sample>(p.answers[0]).values[0], 5);

    EXPECT_TRUE(link::parseLine("x").answers.empty());
    EXPECT_FALSE(link::parseLine("x").acknowledges);
}

TEST_F(ParserTest, IdentityAnswer) {
    parseLine("i 12345 K1220V2.2");
    EXPECT_EQ(s.logger.id, "12345");
    EXPECT_EQ(s.logger.model, "K1220");
    EXPECT_EQ(s.logger.deviceType, 14);
    EXPECT_FLOAT_EQ(s.logger.firmwareVersion, 2.2f);
    EXPECT_TRUE(s.link.identified);
    EXPECT_EQ(f.ui.id, "ID=12345");
    EXPECT_EQ(s.record.samples.layout(), kOneTemp) << "the record on screen is no logger's";

    // An empty field shifts the model text into the identifier's place.
    parseLine("i  12345 K1220");
    EXPECT_EQ(s.logger.id, "");
    EXPECT_EQ(s.logger.model, "12345");
    EXPECT_EQ(s.logger.deviceType, 1);

    // A 12-character identifier: ten kept, the eleventh lost, the twelfth is the model.
    parseLine("i 123456789012 K1220");
    EXPECT_EQ(s.logger.id, "1234567890");
    EXPECT_EQ(s.logger.model, "2");
    EXPECT_EQ(s.logger.deviceType, 1);
}

TEST_F(ParserTest, ModelChangeRebuildsOnlyOnADifferentType) {
    struct Step {
        const char* model;
        int changesAfter;
    };
    const Step steps[] = {{"K1010", 0}, {"K1220", 1}, {"K1220V2.2", 1},
                          {"K123", 2},  {"K1310", 3}, {"K1310", 3}};
    for (const Step& st : steps) {
        identify(st.model);
        EXPECT_EQ(f.ui.modelChanges, st.changesAfter) << st.model;
    }
}

TEST_F(ParserTest, ScheduleAnswer) {
    parseLine("m 2000 -5536 C 0486 D0E0");
    EXPECT_EQ(s.logger.readings, 2000);
    EXPECT_EQ(s.logger.interval, 60000);
    EXPECT_EQ(s.logger.unit, 'C');
    EXPECT_EQ(s.logger.firstSampleTime, 75944160u);
    EXPECT_TRUE(s.link.scheduleRead);

    // Old firmware: the start time is placed in the span of the PC clock (2017-06-01).
    identify("K1220V2.2");
    parseLine("m 2000 -5536 c 0486 D0E0");
    EXPECT_EQ(s.logger.firstSampleTime, 75944160u + 473385600u);
    EXPECT_EQ(s.logger.unit, 'C');
}

TEST_F(ParserTest, IntervalForms) {
    struct Case {
        const char* token;
        int32_t rate;
    };
    const Case cases[] = {
        {"60", 60},       {"-5536", 60000}, {"--", 32768},  {"--5", 32768}, {"\v", 32767},
        {"\v9", 32767},   {"E5", 32762},    {"E-3", 32770}, {"0", 65536},   {"-32768", 32768},
        {"32767", 32767}, {"abc", 65536},   {"E", 65536},
    };
    for (const Case& c : cases) {
        parseLine(std::string("m 100 ") + c.token + " C 0 0");
        EXPECT_EQ(s.logger.interval, c.rate) << c.token;
        EXPECT_EQ(s.logger.unit, 'C') << c.token;
    }
}

TEST_F(ParserTest, ScheduleWithoutIntervalKeepsThePreviousOne) {
    s.logger.interval = 77;
    parseLine("m 100");
    EXPECT_EQ(s.logger.readings, 100);
    EXPECT_EQ(s.logger.interval, 77);
    EXPECT_EQ(s.logger.firstSampleTime, 0u);

    parseLine("m 100  F 1 2"); // an empty interval field
    EXPECT_EQ(s.logger.interval, 77);
    EXPECT_EQ(s.logger.unit, 'F');
    EXPECT_EQ(s.logger.firstSampleTime, 65538u);
}

TEST_F(ParserTest, MissingFieldsNeverReadAnEarlierLine) {
    parseLine("> m 2000 60 C 0486 D0E0 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx 1 2 3");
    parseLine("> m");
    EXPECT_EQ(s.logger.readings, 0);
    EXPECT_EQ(s.logger.interval, 60);
    EXPECT_EQ(s.logger.unit, 0);
    EXPECT_EQ(s.logger.firstSampleTime, 0u);
}

TEST_F(ParserTest, SampleAnswers) {
    identify("K111"); // type 9: two temperatures
    s.logger.interval = 60;
    s.logger.readings = 20;      // ten samples announced
    beginRecord(linkContext(s)); // "D" went out
    s.link.downloading = true;
    s.link.dataRequested = true;
    s.link.silentTicksLeft = 3;
    parseLine("d 253 481");
    ASSERT_EQ(s.record.samples.loggedLength, 1);
    EXPECT_EQ(s.link.silentTicksLeft, kSilentTicks);
    EXPECT_NEAR(s.record.samples.temperature[0], 25.3, 1e-4);
    EXPECT_NEAR(s.record.samples.temperature2[0], 48.1, 1e-4);

    parseLine("d 1 2 d 3 4"); // one line may carry several answers
    ASSERT_EQ(s.record.samples.loggedLength, 3);
    EXPECT_NEAR(s.record.samples.temperature2[2], 0.4, 1e-4);

    // Fewer values than the model sends (also through an empty field): no sample, counted, and
    // the next sample keeps its own place in time.
    parseLine("d 253");
    parseLine("d 253  481");
    EXPECT_EQ(s.record.samples.loggedLength, 3);
    EXPECT_EQ(s.link.shortLines, 2);
    parseLine("d 5 6");
    ASSERT_EQ(s.record.samples.loggedLength, 4);
    EXPECT_EQ(s.record.samples.times[3], 5u * 60u);

    // While the stream is being stopped the samples only restart the silence counter.
    s.link.stopping = true;
    s.link.silentTicksLeft = 1;
    parseLine("d 253 481");
    EXPECT_EQ(s.record.samples.loggedLength, 4);
    EXPECT_EQ(s.link.silentTicksLeft, kSilentTicks);
}

TEST_F(ParserTest, UnexpectedSamplesStopTheStream) {
    identify("K111");
    // Outside a download, and within one before "D" went out (an old stream would otherwise
    // stand in front of the record).
    for (bool downloading : {false, true}) {
        SCOPED_TRACE(downloading);
        s.link.stopping = false;
        s.link.downloading = downloading;
        s.link.silentTicksLeft = 7;
        parseLine("d 253 481");
        EXPECT_EQ(s.record.samples.loggedLength, 0);
        EXPECT_TRUE(s.link.stopping);
        EXPECT_EQ(s.link.stopTicksLeft, kStopTicks);
        EXPECT_EQ(s.link.silentTicksLeft, 7);
    }
}

TEST_F(ParserTest, ErrorSampleKeepsItsCode) {
    identify("K105"); // one value
    const ParsedLine parsed = link::parseLine("d E3", {1, device::Calibration::None, true, true});
    ASSERT_EQ(parsed.answers.size(), 1u);
    EXPECT_EQ(std::get<Sample>(parsed.answers[0]).values[0], 100030);
    s.logger.readings = 1;
    beginRecord(linkContext(s));
    s.link.downloading = true;
    s.link.dataRequested = true;
    parseLine("d E3");
    ASSERT_EQ(s.record.samples.loggedLength, 1);
    EXPECT_TRUE(isErrorCode(s.record.samples.temperature[0]));
}

TEST_F(ParserTest, CalibrationAnswers) {
    struct Case {
        const char* model;
        bool forWindow; // the read went out for the calibration window (else to check a write)
        const char* line;
        std::vector<bool> answers;
    };
    const Case cases[] = {
        {"K1190", true, "r 1 -2 3 4 5", {true}},
        {"K1210", false, "r 1 -2 3 4 5", {false}},
        {"K1310", true, "r 0123456789 ABCDEFGHIJ", {true}},
        {"K1310", false, "r 0.5 1.02", {false}},
        {"K111", true, "r 1 2 3 4 5", {}}, // no calibration here
    };
    for (const Case& c : cases) {
        test::SessionFixture g;
        applyLine(linkContext(g.s), std::string("i 1 ") + c.model);
        g.s.link.calibrationForWindow = c.forWindow;
        g.s.link.requests.push(WriteCalibration{}); // a request still waiting is answered too
        g.s.link.outstanding = 'r';
        g.s.link.unacknowledged = true;
        applyLine(linkContext(g.s), c.line);
        EXPECT_EQ(g.ui.calibrationAnswers, c.answers) << c.model << " " << c.line;
        EXPECT_FALSE(g.s.link.calibrationForWindow) << c.model;
        EXPECT_TRUE(g.s.link.requests.empty()) << c.model;
        EXPECT_EQ(g.s.link.outstanding, 'r') << "the read still waits out its period";
        // The answer to the read is the logger's reply: the read is not judged unacknowledged.
        EXPECT_EQ(g.s.link.unacknowledged, c.answers.empty()) << c.model;
        if (c.model == std::string("K1190") || c.model == std::string("K1210")) {
            EXPECT_EQ(g.s.logger.calibrationPoints, (std::array<int32_t, 5>{1, -2, 3, 4, 5}));
        }
    }
    // The humidity texts are kept within their capacities.
    test::SessionFixture g;
    applyLine(linkContext(g.s), "i 1 K1310");
    applyLine(linkContext(g.s), "r 0123456789 ABCDEFGHIJ");
    EXPECT_EQ(g.s.logger.humidityZero, "012345678");
    EXPECT_EQ(g.s.logger.humiditySlope, "ABCDEFGH");
}

TEST_F(ParserTest, StatusAnswer) {
    parseLine("t 1");
    EXPECT_TRUE(s.link.statusHandled);
    parseLine("t 0");
    parseLine("t x");
    EXPECT_EQ(f.ui.lockCalls, (std::vector<bool>{true, false, false}));
}

TEST_F(ParserTest, Acknowledgement) {
    struct Case {
        const char* line;
        char before, after;
        bool failAfter;
    };
    const Case cases[] = {
        {">", 'I', 0, 0},
        {"x", 'I', 'I', 1}, // a one-character line is ignored entirely
        {"d", 'D', 'D', 1},
        {"r 1 2 3 4 5", 'r', 'r', 1}, // "r" and "t" answers never acknowledge
        {"t 0", 't', 't', 1},
        {"> t 0", 't', 0, 0}, // only the first character counts
        {"i 1 K103", 'I', 0, 0},
        {"\ni 1 K103", 'I', 'I', 1}, // a leading line feed hides the answer word
        {"m 1 60 C 0 0", 'M', 0, 0},
        {"zz", 'D', 0, 0},
        {"OK 1", 'Q', 'Q', 1},
        {"> ", 'A', 'A', 0}, // setting commands complete only by time-out
        {"> ", 'S', 'S', 0},
        {"> ", 'C', 'C', 0},
        {"> ", 'J', 'J', 0},
        {"> ", 'R', 'R', 0},
    };
    for (const Case& c : cases) {
        test::SessionFixture g;
        g.s.link.outstanding = c.before;
        g.s.link.unacknowledged = true;
        applyLine(linkContext(g.s), c.line);
        EXPECT_EQ(g.s.link.outstanding, c.after) << "'" << c.line << "'";
        EXPECT_EQ(g.s.link.unacknowledged, c.failAfter) << "'" << c.line << "'";
    }
}

TEST_F(ParserTest, LinesWhileClockOrSettingOutstanding) {
    s.texts.msg[10] = "Clock set";
    s.texts.msg[9] = "Settings sent";
    s.link.outstanding = 'C';
    parseLine("> ");
    parseLine("x"); // ignored: no message
    parseLine("OK 1");
    s.link.outstanding = 'S';
    parseLine(">");
    EXPECT_EQ(f.ui.userMessages,
              (std::vector<std::string>{"Clock set", "Clock set", "Settings sent"}));
}

TEST_F(ParserTest, ArbitraryLinesStayWithinBounds) {
    // Random lines, heavy on answer words, delimiters and overlong runs: whatever arrives, the
    // texts stay within their capacities and the device type stays valid.
    std::mt19937 rng(12345);
    const std::string pieces[] = {"i",
                                  "m",
                                  "d",
                                  "r",
                                  "t",
                                  ">",
                                  " ",
                                  "  ",
                                  "\t",
                                  "\n",
                                  "E",
                                  "E7",
                                  "-",
                                  "--",
                                  "\v",
                                  "K1220",
                                  "K1310",
                                  "K1210V2.2",
                                  "V2.2",
                                  "0x1F",
                                  "FFFF",
                                  "123456789012345",
                                  "-99999999999",
                                  std::string(1, '\0'),
                                  "\x01",
                                  "\xff",
                                  "abcdefghijklmnop"};
    for (int n = 0; n < 3000; ++n) {
        std::string line;
        const int parts = static_cast<int>(rng() % 300);
        for (int k = 0; k < parts; ++k) line += pieces[rng() % std::size(pieces)];
        s.link.downloading = rng() % 2 != 0;
        s.link.dataRequested = rng() % 4 != 0;
        s.link.stopping = rng() % 4 == 0;
        s.link.calibrationForWindow = rng() % 2 != 0;
        parseLine(line);
        ASSERT_LE(s.logger.id.size(), 14u);
        ASSERT_LE(s.logger.model.size(), 11u);
        ASSERT_LE(s.logger.humidityZero.size(), 9u);
        ASSERT_LE(s.logger.humiditySlope.size(), 8u);
        ASSERT_TRUE(validDeviceType(s.logger.deviceType));
        ASSERT_LE(s.record.samples.loggedLength, s.record.samples.capacity());
    }
}

} // namespace
