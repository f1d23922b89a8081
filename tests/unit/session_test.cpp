/*
 * Checks the data source caption: the logger's identifier while one is set, else the printed file
 * name.
 */
#include <gtest/gtest.h>

#include "core/record/datafile.h"
#include "core/session.h"
#include "fakes.h"

namespace yavlo {
namespace {

using record::FileNamePrintOut;

TEST(Session, DataSourceCaption) {
    test::SessionFixture f;
    f.s.texts.wStatistic = "Statistic";
    f.s.logger.eId = "LOG42";
    EXPECT_EQ(dataSourceCaption(f.s, f.s.texts.wStatistic), "Statistic: ID= LOG42");
    // An empty identifier is what switches the caption over to the loaded file's name.
    f.s.logger.eId.clear();
    f.s.fileName = "/home/user/Documents/Yavlo/20170601.txt";
    EXPECT_EQ(dataSourceCaption(f.s, f.s.texts.wStatistic),
              "Statistic: FILE= " + FileNamePrintOut(f.s.fileName));
}

} // namespace
} // namespace yavlo
