#include "model/json_support.h"
#include "model/quorbel_error.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace quorbel;

TEST(JsonSupport, ScalarsRefuseCoercionAndNonFinite)
{
    const Json doc = Json::parse(R"({"d":1.5,"i":720,"f":720.5,"w":720.0,"b":true,"s":"x","n":null})");
    EXPECT_EQ(json::readDouble(doc, "d"), 1.5);
    EXPECT_EQ(json::readDouble(doc, "i"), 720.0);
    EXPECT_FALSE(json::readDouble(doc, "b"));
    EXPECT_FALSE(json::readDouble(doc, "s"));
    EXPECT_FALSE(json::readDouble(doc, "n"));
    EXPECT_FALSE(json::readDouble(doc, "missing"));
    EXPECT_EQ(json::readInt(doc, "i"), 720);
    EXPECT_EQ(json::readInt(doc, "w"), 720);
    EXPECT_FALSE(json::readInt(doc, "f"));
    EXPECT_FALSE(json::readBool(doc, "i"));
    EXPECT_FALSE(json::readString(doc, "b"));
}

TEST(JsonSupport, FloatsAreWrittenFromTheFloat)
{
    EXPECT_EQ(json::dump(json::floatValue(0.1f)), "0.1");
    EXPECT_EQ(json::dump(json::floatValue(0.7f)), "0.7");
}

TEST(JsonSupport, UuidsUpperCaseOnWriteAnyCaseOnRead)
{
    const auto id = json::asUuid(Json("0f8fad5b-d9cb-469f-a165-70867728950e"));
    ASSERT_TRUE(id);
    EXPECT_EQ(json::uuidString(*id), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_FALSE(json::asUuid(Json("{0f8fad5b-d9cb-469f-a165-70867728950e}")));
    EXPECT_FALSE(json::asUuid(Json("nope")));
}

TEST(JsonSupport, AtomicWriteReplacesWholeAndReportsFailure)
{
    test::TempHome home;
    const auto path = home.home() / "a.json";
    writeFileAtomically(path, "{}");
    writeFileAtomically(path, "[1]");
    EXPECT_EQ(readFile(path), "[1]");
    EXPECT_THROW(writeFileAtomically(home.home() / "no-such-folder" / "a.json", "{}"), QuorbelError);
    EXPECT_EQ(readFile(path), "[1]");
}
