/*
 * Checks the model-code table and identifyModel against each other and against the layout helpers.
 * The first test walks kModelCodes once, collecting codes and types, and requires each code to be
 * unique, each type to be valid and not 2, and identifyModel to return the table's type. Capacity
 * and values per sample are then checked per layout, including types outside the valid range. The
 * last tests trace how text splits into model and version and how the version then steers pc2Log.
 */
#include "core/device/models.h"

#include <gtest/gtest.h>

#include <set>

#include "core/clock.h"

using namespace yavlo;
using namespace yavlo::device;

namespace {

TEST(ModelTable, EveryCodeOnceAndTablesAgree) {
    std::set<std::string_view> codes;
    std::set<int> types;
    for (const ModelCode& m : kModelCodes) {
        // insert reports false in second for a code already seen, so a duplicate row fails here
        // with its code.
        EXPECT_TRUE(codes.insert(m.code).second) << m.code;
        EXPECT_TRUE(validDeviceType(m.deviceType)) << m.code;
        EXPECT_NE(m.deviceType, 2) << "type 2 only comes from data files";
        types.insert(m.deviceType);
        EXPECT_EQ(identifyModel(m.code).deviceType, m.deviceType) << m.code;
    }
    // Twenty-three distinct types means every type except 2 is reached by at least one code.
    EXPECT_EQ(types.size(), 23u); // every type but 2
    // Values per sample follow the channel layout.
    const int valuesOfLayout[] = {1, 2, 2, 3};
    // valuesOfLayout is indexed by layoutOf, so layouts 0 to 3 must give 1, 2, 2 and 3 values per
    // sample.
    for (int d = 1; d <= kDeviceTypes; ++d)
        EXPECT_EQ(valuesPerSample(d), valuesOfLayout[layoutOf(d)]) << "type " << d;
}

TEST(ModelTable, CapacityByLayout) {
    struct Case {
        int type, capacity;
    };
    // The expected capacities are 16000 divided by the values per sample, truncated: 16000/2 gives
    // 8000 and 16000/3 gives 5333. Types 0, 25 and -7 get 16000, the same as the one-value layout.
    const Case cases[] = {{1, 16000}, {2, 8000},  {3, 16000}, {4, 8000},  {9, 8000},   {10, 5333},
                          {13, 5333}, {18, 8000}, {24, 8000}, {0, 16000}, {25, 16000}, {-7, 16000}};
    for (const Case& c : cases) EXPECT_EQ(capacityOf(c.type), c.capacity) << c.type;
}

TEST(ModelIdentify, CodesVersionsAndUnknowns) {
    struct Case {
        const char* text;
        int type;
        float version;
        const char* model;
    };
    // A known code gives its type. A missing version reads as 2.4, and an unknown model gives type
    // 1 but keeps its text. "K10XV2.2" shows the version is still read when the model is unknown.
    const Case cases[] = {
        {"K1220V2.2", 14, 2.2f, "K1220"}, {"K1220", 14, 2.4f, "K1220"},
        {"K1220V2.3", 14, 2.3f, "K1220"}, {"K123", 11, 2.4f, "K123"},
        {"K111V1.9", 9, 1.9f, "K111"},    {"K1340", 24, 2.4f, "K1340"},
        {"ABC", 1, 2.4f, "ABC"}, // shorter than four: compared whole
        {"V2.", 1, 2.4f, "V2."},          {"", 1, 2.4f, ""},
        {"k1220", 1, 2.4f, "k1220"},                             // case-sensitive
        {"K12200", 1, 2.4f, "K12200"},                           // exact match only
        {"K122", 1, 2.4f, "K122"},        {"V2.2", 1, 2.2f, ""}, // a version and no model
        {"K103Vabc", 3, 0.0f, "K103"},                           // an unreadable version reads as 0
        {"K10XV2.2", 1, 2.2f, "K10X"},
    };
    for (const Case& c : cases) {
        const Identification id = identifyModel(c.text);
        EXPECT_EQ(id.deviceType, c.type) << c.text;
        EXPECT_FLOAT_EQ(id.version, c.version) << c.text;
        EXPECT_EQ(id.model, c.model) << c.text;
    }
}

// The same time goes through pc2Log three times, and only the version differs. A missing version
// reads as 2.4 above, so it falls with 2.3 on the uncorrected side.
TEST(ModelIdentify, VersionDecidesTheClockCorrection) {
    // 2.2 is corrected, 2.3 and a missing version are not.
    EXPECT_NE(pc2Log(549590400, identifyModel("K1220V2.2").version), 549590400u);
    EXPECT_EQ(pc2Log(549590400, identifyModel("K1220V2.3").version), 549590400u);
    EXPECT_EQ(pc2Log(549590400, identifyModel("K1220").version), 549590400u);
}

} // namespace
