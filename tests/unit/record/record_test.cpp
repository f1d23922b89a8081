// The record as a value: what names it and whether it still has to be saved.

#include "core/record/record.h"

#include <gtest/gtest.h>

#include "core/record/datafile.h"

namespace yavlo::record {
namespace {

TEST(Record, CaptionAndSavedMarks) {
    Record r;
    r.id = "LOG42";
    r.samples.loggedLength = 3;
    r.source.kind = RecordSource::Kind::Download;
    EXPECT_EQ(dataSourceCaption(r, "Statistic"), "Statistic: ID= LOG42");
    EXPECT_TRUE(r.hasUnsavedSamples());
    EXPECT_FALSE(r.isCompleteUnsaved()) << "an incomplete download is no reminder";
    r.complete = true;
    EXPECT_TRUE(r.isCompleteUnsaved());

    r.file = "/home/user/Documents/Yavlo/20170601.txt"; // saved
    EXPECT_FALSE(r.hasUnsavedSamples());
    EXPECT_FALSE(r.isCompleteUnsaved());
    EXPECT_EQ(dataSourceCaption(r, "Statistic"), "Statistic: ID= LOG42") << "still the logger's";

    // An opened file names the file, whatever identifier it holds.
    r.source.kind = RecordSource::Kind::File;
    EXPECT_EQ(dataSourceCaption(r, "Statistic"), "Statistic: FILE= " + shortFileName(r.file));

    r.drop();
    EXPECT_EQ(r.sampleCount(), 0);
    EXPECT_EQ(r.id, "");
    EXPECT_FALSE(r.isSaved());
    EXPECT_EQ(r.source.kind, RecordSource::Kind::None);
}

} // namespace
} // namespace yavlo::record
