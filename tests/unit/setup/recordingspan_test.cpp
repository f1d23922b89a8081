// The line that says how long the logger will record and until when.

#include <gtest/gtest.h>

#include <string>

#include "core/clock.h"
#include "core/config/localisation.h"
#include "core/setup/recordingspan.h"
#include "fakes.h"

using namespace yavlo::setup;
using namespace yavlo;

namespace {

TEST(RecordingSpan, HowLongAndUntilWhen) {
    config::Texts texts;
    test::numberTexts(texts);
    const SpanWords words{"%1 samples every %2: %3, until %4", "day", "days", "h", "min", "s"};
    uint32_t now = 0;
    ASSERT_EQ(rtc2CRtc("2026-12-15", "18:50:00", kYearMonthDay, now), 0);
    struct Case {
        int memory, perSample, h, m, s, mode;
        const char *date, *time;
        bool valid;
        const char* text;
    };
    const Case cases[] = {
        // The last of 8000 samples comes 7999 intervals after the start (now).
        {8000, 1, 0, 10, 0, 20, "", "", true,
         "8000 samples every 00:10:00: 55 days 13 h, until 2027-02-09 08:00"},
        // Start mode 0 counts from the moment typed, not from now.
        {1000, 1, 1, 0, 0, 0, "2027-01-01", "00:00:00", true,
         "1000 samples every 01:00:00: 41 days 15 h, until 2027-02-11 15:00"},
        {25, 1, 1, 0, 0, 3, "junk", "junk", true,
         "25 samples every 01:00:00: 1 day, until 2026-12-16 18:50"},
        {1000, 1, 0, 0, 2, 20, "", "", true,
         "1000 samples every 00:00:02: 33 min 18 s, until 2026-12-15 19:23"},
        {2000, 1, 0, 0, 9, 20, "", "", true,
         "2000 samples every 00:00:09: 4 h 59 min, until 2026-12-15 23:49"},
        {16000, 1, 12, 0, 0, 20, "", "", true,
         "16000 samples every 12:00:00: 7999 days 12 h, until 2048-11-09 06:50"},
        {1, 1, 0, 0, 1, 20, "", "", true, "1 samples every 00:00:01: 0 s, until 2026-12-15 18:50"},
        // What OK would refuse shows its reason instead.
        {8000, 1, 0, 0, 0, 20, "", "", false, "W18"},
        {8000, 1, 12, 0, 1, 20, "", "", false, "W18"},
        {8000, 1, 0, 1, 0, 0, "2027-02-30", "00:00:00", false, "W12"},
        {8000, 1, 0, 1, 0, 0, "2027-02-03", "24:00:00", false, "W13"},
        // No sample count (a model without the list): nothing to say.
        {0, 1, 0, 1, 0, 20, "", "", false, ""},
        // Three values a sample share the memory: 16000 readings are 5333 samples.
        {16000, 3, 0, 1, 0, 20, "", "", true,
         "5333 samples every 00:01:00: 3 days 16 h, until 2026-12-19 11:42"},
    };
    for (const Case& c : cases) {
        SpanInput in;
        in.memory = c.memory;
        in.valuesPerSample = c.perSample;
        in.hours = c.h;
        in.minutes = c.m;
        in.seconds = c.s;
        in.startMode = c.mode;
        in.startDate = c.date;
        in.startTime = c.time;
        const RecordingSpan span = recordingSpan(words, texts, kYearMonthDay, now, in);
        EXPECT_EQ(span.valid, c.valid) << c.text;
        EXPECT_EQ(span.text, c.text);
    }
}

TEST(RecordingSpan, WordsComeFromTheLanguageAndTheDateFromTheLocalOrder) {
    config::Texts texts;
    const SpanWords words{"%4 (%3) <- %1 x %2 %5 %%", "Tag", "Tage", "Std.", "Min.", "Sek."};
    SpanInput in;
    in.memory = 3;
    in.hours = 12;
    in.startMode = 20;
    const RecordingSpan span = recordingSpan(words, texts, kDayMonthYear, 0, in);
    EXPECT_TRUE(span.valid);
    EXPECT_EQ(span.text, "02-01-2000 00:00 (1 Tag) <- 3 x 12:00:00 %5 %%");
}

} // namespace
