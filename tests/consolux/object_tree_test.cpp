/*
 * Fills a host database by hand, builds the object tree from its objects, and checks the tree
 * itself, its text form and its JSON form. The fixture makes the same objects afresh for each of
 * its tests, and the expected texts rely on the numbers those objects get. The final test does
 * without the fixture to see what an empty database gives.
 */
#include "explorer/consolux/object_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kru::consolux {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

// Two interfaces, one filled in as a refresh does with its channels linked
// out of creation order, one bare; a channel no interface references and an
// object of a foreign type.
class ObjectTreeTest : public ::testing::Test {
protected:
    // The order of these calls fixes the object numbers in the expected text. Adding an interface
    // also makes its hardware object, so the interface is 1, its hardware 2, the channels 3 and 4,
    // the bare interface 5 with hardware 6, the lost channel 7 and the foreign object 8. Adding
    // anything in between shifts them.
    void SetUp() override {
        full_ = db_.AddObject(InterfaceObjectType);
        const uint32_t hardware = db_.object(full_)->hardware;
        db_.SetText(full_, kTagDisplayName, u"PIXO PCI-2410 : img0");
        db_.SetU32(full_, kTagModelCode, 0);
        db_.SetU32(full_, kTagSerialNumber, 0x00A1B2C3);
        db_.SetU32(full_, kTagRevision, 2);
        db_.SetText(full_, kTagInterfaceName, u"img0.iid");
        // On a hardware object these two tags mean something else than on an interface: the
        // channel index tag comes out as the board's serial, and the serial number tag as its PCI
        // id.
        db_.SetU32(hardware, kTagChannelIndex, 0x00A1B2C3);
        db_.SetU32(hardware, kTagSerialNumber, 0xA0001E6D);
        first_ = AddChannel(0, u"Channel 0 : area-scan");
        second_ = AddChannel(1, u"Channel 1 : caf\u00e9");
        db_.Link(full_, second_);
        db_.Link(full_, first_);
        bare_ = db_.AddObject(InterfaceObjectType);
        orphan_ = AddChannel(7, u"Channel 7 : lost");
        foreign_ = db_.AddObject(GUID{0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}});
    }

    // The new channel is not linked to anything; unless the caller links it, it ends up among the
    // unreferenced objects.
    uint32_t AddChannel(uint32_t index, const std::u16string& name) {
        const uint32_t number = db_.AddObject(ChannelObjectType);
        db_.SetU32(number, kTagChannelIndex, index);
        db_.SetText(number, kTagDisplayName, name);
        return number;
    }

    kru::host::Database db_;
    uint32_t full_ = 0, first_ = 0, second_ = 0, bare_ = 0, orphan_ = 0, foreign_ = 0;
};

TEST_F(ObjectTreeTest, ChannelsInArrayOrderAndOnlyUnreferencedObjectsApart) {
    const ObjectTree tree = BuildObjectTree(db_.objects());
    ASSERT_EQ(tree.interfaces.size(), 2u);
    EXPECT_EQ(tree.interfaces[0].object.number, full_);
    ASSERT_EQ(tree.interfaces[0].channels.size(), 2u);
    // The channel linked first comes first, although it was created second and has the higher
    // index and number.
    EXPECT_EQ(tree.interfaces[0].channels[0].number, second_);
    EXPECT_EQ(tree.interfaces[0].channels[1].number, first_);
    ASSERT_TRUE(tree.interfaces[0].hardware.has_value());
    EXPECT_EQ(tree.interfaces[1].object.number, bare_);
    EXPECT_TRUE(tree.interfaces[1].channels.empty());
    // The bare interface still has the hardware object the host made with it.
    EXPECT_TRUE(tree.interfaces[1].hardware.has_value());
    // The two hardware objects are not counted here, since each is reached through its interface.
    ASSERT_EQ(tree.unreferenced.size(), 2u);
    EXPECT_EQ(tree.unreferenced[0].number, orphan_);
    EXPECT_EQ(tree.unreferenced[1].number, foreign_);
}

TEST_F(ObjectTreeTest, TextShowsEveryPropertyAndDashesForLackingOnes) {
    const std::string text = FormatObjectTree(BuildObjectTree(db_.objects()));
    EXPECT_THAT(text, HasSubstr("Interfaces: 2\n"));
    // A model code of 0 is a value and is printed as 0; the dash in the bare interface below means
    // the property is lacking. The name is stored as UTF-16 and printed as UTF-8, so the accented
    // letter becomes two bytes.
    EXPECT_THAT(text, HasSubstr("PIXO PCI-2410 : img0  (object 1)\n"
                                "  model code 0, serial 0x00A1B2C3, revision 2, interface \"img0.iid\"\n"
                                "  board: serial 0x00A1B2C3, PCI id 0xA0001E6D  (object 2)\n"
                                "  [1] Channel 1 : caf\xc3\xa9  (object 4)\n"
                                "  [0] Channel 0 : area-scan  (object 3)\n"));
    EXPECT_THAT(text, HasSubstr("(no name)  (object 5)\n"
                                "  model code -, serial -, revision -, interface -\n"
                                "  board: serial -, PCI id -  (object 6)\n"));
    EXPECT_THAT(text, HasSubstr("Not referenced by any interface: 2\n"
                                "  channel Channel 7 : lost  (object 7)\n"
                                "  {12345678-0001-0002-0304-05060708090A} (no name)  (object 8)\n"));
    // Hardware is printed as "board" and must not turn up under its type name in the list of
    // unreferenced objects.
    EXPECT_THAT(text, Not(HasSubstr("hardware")));
}

TEST_F(ObjectTreeTest, JsonHoldsTheSameTree) {
    // Parsing first leaves spacing and key order free; only the content is pinned. Serials and ids
    // are plain numbers here, not the hexadecimal strings of the text form.
    const json document = json::parse(FormatObjectTreeJson(BuildObjectTree(db_.objects())));
    EXPECT_EQ(document["format"], "consolux-database");
    EXPECT_EQ(document["version"], 1);
    ASSERT_EQ(document["interfaces"].size(), 2u);
    const json& full = document["interfaces"][0];
    EXPECT_EQ(full["displayName"], "PIXO PCI-2410 : img0");
    EXPECT_EQ(full["model"], "PIXO PCI-2410");
    EXPECT_EQ(full["modelCode"], 0);
    EXPECT_EQ(full["serialNumber"], 0x00A1B2C3);
    EXPECT_EQ(full["revision"], 2);
    EXPECT_EQ(full["interfaceName"], "img0.iid");
    EXPECT_EQ(full["hardware"]["serialNumber"], 0x00A1B2C3);
    EXPECT_EQ(full["hardware"]["pciId"], 0xA0001E6Du);
    ASSERT_EQ(full["channels"].size(), 2u);
    EXPECT_EQ(full["channels"][0]["index"], 1);
    EXPECT_EQ(full["channels"][0]["displayName"], "Channel 1 : caf\xc3\xa9");
    EXPECT_EQ(full["channels"][1]["number"], first_);
    EXPECT_TRUE(full["channels"][1]["id"].is_string());

    const json& bare = document["interfaces"][1];
    // Lacking properties must be present as null, not left out: indexing a const json object with
    // a key it does not have is undefined.
    for (const char* key : {"displayName", "model", "modelCode", "serialNumber", "revision", "interfaceName"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(bare[key].is_null());
    }
    EXPECT_TRUE(bare["hardware"]["pciId"].is_null());
    ASSERT_EQ(document["unreferenced"].size(), 2u);
    // A known type is given as a word, a foreign one as its GUID in braces.
    EXPECT_EQ(document["unreferenced"][0]["type"], "channel");
    EXPECT_EQ(document["unreferenced"][1]["type"], "{12345678-0001-0002-0304-05060708090A}");
}

TEST(ObjectTreeEmpty, AnEmptyDatabaseGivesAnEmptyTree) {
    kru::host::Database db;
    // Both headings stay, with a count of 0, when there is nothing to list.
    EXPECT_EQ(FormatObjectTree(BuildObjectTree(db.objects())), "Interfaces: 0\n\nNot referenced by any interface: 0\n");
    const json document = json::parse(FormatObjectTreeJson(BuildObjectTree(db.objects())));
    EXPECT_TRUE(document["interfaces"].empty());
    EXPECT_TRUE(document["unreferenced"].empty());
}

}  // namespace
}  // namespace kru::consolux
