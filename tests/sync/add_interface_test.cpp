#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "boards/model_table.h"
#include "data_folder.h"
#include "debug_capture.h"
#include "host_fixture.h"
#include "hostdb/ids.h"
#include "sync/add_channels.h"
#include "sync/add_interface.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using kru::test::DataFolder;
using kru::test::HostFixture;
using kru::test::DebugCapture;

namespace {

const char kAdding[] = "PIXO KORU: Adding interface\n";

class AddInterfaceTest : public HostFixture {
protected:
    void SetUp() override { database = db.configuration(); }

    static BoardRecord Record(uint32_t model, const std::string& name) {
        BoardRecord record;
        record.serialNumber = 0x00A1B2C3;
        record.modelCode = model;
        record.interfaceType = 0x10;
        // The identifier lookup is meant for codes below kModelCount, so a code such as 0x80000000
        // borrows the identifier of model 0. The record's modelCode keeps the unknown code.
        record.pciId = ModelPciId(model < kModelCount ? model : 0);
        record.revision = 3;
        record.interfaceName = name;
        return record;
    }

    // Cuts each UTF-16 unit to one char, which loses nothing for the ASCII names used here.
    static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

    DataFolder data;
    DebugCapture debug;
    IkruConfiguration* database = nullptr;  // lent to the pass, as the expert lends it
};

TEST_F(AddInterfaceTest, SetsTheSevenPropertiesInOrderThenTheHardwareThenChannels) {
    EXPECT_EQ(AddInterface(database, Record(7, "img0.iid")), S_OK);

    const auto interfaces = OfType(InterfaceObjectType);
    ASSERT_EQ(interfaces.size(), 1u);
    const kru::host::ObjectView& object = interfaces[0];
    const std::string n = std::to_string(object.number);
    std::vector<std::string> sets;
    for (const kru::host::Call& call : db.calls()) {
        // Filtering by object number leaves out the SetU32 and SetString calls on the hardware
        // object and the channel. Finding the prefix at position 0 accepts SetString, SetI32 and
        // SetU32 alike.
        if (call.object == object.number && call.method.rfind("IkruObject::Set", 0) == 0) {
            sets.push_back(call.method + " " + call.arguments);
        }
    }
    // The recorded arguments are decimal: 10597059 is the serial number 0x00A1B2C3, 3 the revision
    // and 7 the model code.
    EXPECT_THAT(sets,
                ElementsAre("IkruObject::SetString tag=0xB8C0000B text=\"PIXO PCI-2250 : img0\"",
                            "IkruObject::SetI32 tag=0x5AC0000E value=1", "IkruObject::SetI32 tag=0x5AC00009 value=1",
                            "IkruObject::SetU32 tag=0x58C00014 value=3", "IkruObject::SetU32 tag=0x58C00015 value=7",
                            "IkruObject::SetU32 tag=0x58C00010 value=10597059",
                            "IkruObject::SetString tag=0xB8C00013 text=\"img0.iid\""));

    // The hardware object: serial number and PCI identifier, committed
    // before the channels are made.
    ASSERT_NE(object.hardware, 0u);
    const auto hardware = db.object(object.hardware);
    // A tag's meaning depends on the object's type: 0x58C00010 held the serial number on the
    // interface object above and holds the PCI identifier here.
    EXPECT_EQ(hardware->u32.at(0x58C00012), 0x00A1B2C3u);
    EXPECT_EQ(hardware->u32.at(0x58C00010), ModelPciId(7));
    EXPECT_TRUE(hardware->committed);
    const std::string h = std::to_string(object.hardware);
    std::vector<std::string> order;
    for (const std::string& call : Calls()) {
        // Keeps only the calls whose relative order matters. Model 7 has one channel, so the first
        // CreateInstance is the interface's and the second the channel's, and the hardware commit
        // must fall between them.
        if (call == "IkruObject::GetReference#" + n || call == "IkruObject::Commit#" + h ||
            call == "IkruConfiguration::CreateInstance#0" || call == "IkruObject::Commit#" + n) {
            order.push_back(call);
        }
    }
    EXPECT_THAT(order, ElementsAre("IkruConfiguration::CreateInstance#0", "IkruObject::GetReference#" + n,
                                   "IkruObject::Commit#" + h, "IkruConfiguration::CreateInstance#0",
                                   "IkruObject::Commit#" + n));
    // The interface object is the last thing committed.
    EXPECT_EQ(Calls().back(), "IkruObject::Commit#" + n);
    EXPECT_TRUE(db.object(object.number)->committed);

    const auto channels = OfType(ChannelObjectType);
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_THAT(object.references.at(kTagReferences), ElementsAre(channels[0].number));

    const std::vector<std::string> texts = debug.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), kAdding);
    EXPECT_EQ(texts.back(), "PIXO KORU: Finished adding channels\n");
}

// The model part is the name of the code's row, "Unknown" for a code past
// the table; the interface name loses its last extension, "null" when empty.
TEST_F(AddInterfaceTest, DisplayNameIsTheModelAndTheNameWithoutItsExtension) {
    const struct {
        uint32_t model;
        const char* name;
        const char* shown;  // after the model and " : "
    } cases[] = {
        {0, "img0.iid", "img0"},           {17, "img3", "img3"}, {16, "img1.iid", "img1"},    {18, "img2.iid", "img2"},
        {0x80000000u, "img2.iid", "img2"}, {2, "", "null"},      {5, "cam.v2.iid", "cam.v2"}, {9, ".iid", ""},
    };
    for (const auto& c : cases) {
        const std::string display =
            std::string(c.model < kModelCount ? ModelName(c.model) : "Unknown") + " : " + c.shown;
        SCOPED_TRACE(display);
        EXPECT_EQ(AddInterface(database, Record(c.model, c.name)), S_OK);
        const kru::host::ObjectView object = OfType(InterfaceObjectType).back();
        EXPECT_EQ(Narrow(object.text.at(kTagDisplayName)), display);
        // The whole name, extension and all.
        EXPECT_EQ(Narrow(object.text.at(kTagInterfaceName)), c.name);
        EXPECT_EQ(object.u32.at(kTagModelCode), c.model);
    }
}

// Each failing host call ends the call at that step with E_FAIL.
TEST_F(AddInterfaceTest, FailingStepsLeaveTheObjectAsFarAsItGot) {
    const struct {
        // The number after @ counts calls of that method across all objects of the pass. SetU32
        // calls 1 to 3 set revision, model code and serial number on the interface object, and 4
        // and 5 write the hardware object. Commits 1 to 3 are those of the hardware, the channel
        // and the interface.
        const char* fault;
        size_t propertiesSet;  // of the seven, in table order
        // Judged by the PCI identifier alone, so it is false for SetU32@5 although the hardware's
        // serial number was written before.
        bool hardwareWritten;
        bool channelsMade;
        bool committed;
        // A failed creation writes nothing, since the adding text follows it. The last row has 7
        // lines: adding, opening, failed to open (img0.iid is not written here), opening again,
        // channel 0, linking and finished.
        size_t debugLines;
        bool kept;  // the object stays; an unmarked one is removed with its hardware object
    } cases[] = {
        {"IkruConfiguration::CreateInstance@1", 0, false, false, false, 0, false},
        {"IkruObject::SetString@1", 0, false, false, false, 1, false},
        {"IkruObject::SetI32@1", 1, false, false, false, 1, false},  // the mark itself
        {"IkruObject::SetU32@3", 5, false, false, false, 1, true},
        {"IkruObject::SetString@2", 6, false, false, false, 1, true},
        {"IkruObject::GetReference@1", 7, false, false, false, 1, true},
        {"IkruObject::SetU32@5", 7, false, false, false, 1, true},  // the hardware's PCI identifier
        {"IkruObject::Commit@1", 7, true, false, false, 1, true},   // the hardware's commit
        {"IkruObject::Commit@3", 7, true, true, false, 7, true},    // after the channel's own commit
    };
    // Must stay in the order in which AddInterface sets the properties, because the loop below
    // expects exactly the first propertiesSet entries to be present.
    const KruTag table[] = {kTagDisplayName, kTagInterfaceMark, kTagCreatedByExpert, kTagRevision,
                            kTagModelCode,   kTagSerialNumber,  kTagInterfaceName};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const size_t interfacesBefore = OfType(InterfaceObjectType).size();
        const size_t channelsBefore = OfType(ChannelObjectType).size();
        debug.clear();
        Fault(std::string(c.fault) + "=0x80047777");
        EXPECT_EQ(AddInterface(database, Record(7, "img0.iid")), E_FAIL);
        db.ClearFaults();

        const auto interfaces = OfType(InterfaceObjectType);
        EXPECT_EQ(OfType(ChannelObjectType).size() - channelsBefore, c.channelsMade ? 1u : 0u);
        EXPECT_EQ(debug.texts().size(), c.debugLines);
        if (c.debugLines) {
            EXPECT_EQ(debug.texts().front(), kAdding);
        }
        // One hardware object per interface object: when an unmarked interface object is removed,
        // its hardware object must go too.
        EXPECT_EQ(OfType(kru::host::HardwareObjectType).size(), interfaces.size());
        if (!c.kept) {
            EXPECT_EQ(interfaces.size(), interfacesBefore);
            // Checked in the loop as well as in TearDown, so a leaked reference is reported under
            // the fault that caused it.
            EXPECT_EQ(db.outstandingReferences(), 0);
            continue;
        }
        ASSERT_EQ(interfaces.size(), interfacesBefore + 1);
        const kru::host::ObjectView& object = interfaces.back();
        for (size_t i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            const KruTag tag = table[i];
            // A tag is stored in the map for its value type, so the counts of the three maps are
            // added to ask whether it was set at all.
            const bool set = object.text.count(tag) + object.i32.count(tag) + object.u32.count(tag) != 0;
            EXPECT_EQ(set, i < c.propertiesSet);
        }
        const auto hardware = db.object(object.hardware);
        EXPECT_EQ(hardware->u32.count(0x58C00010) != 0, c.hardwareWritten);
        EXPECT_EQ(object.committed, c.committed);
        // The array may exist and be empty, for instance after a removal, so both cases count as
        // no channels.
        EXPECT_EQ(object.references.count(kTagReferences) != 0 && !object.references.at(kTagReferences).empty(),
                  c.channelsMade);
        EXPECT_EQ(db.outstandingReferences(), 0);
    }
}

TEST_F(AddInterfaceTest, InterfaceIsCommittedEvenWhenItsChannelsFail) {
    // The second CreateInstance is the channel's.
    Fault("IkruConfiguration::CreateInstance@2=0x80047777");
    // AddInterface does not pass on the failure of AddChannels. Model 0 would have four channels,
    // but the first creation fails and none is left.
    EXPECT_EQ(AddInterface(database, Record(0, "img0.iid")), S_OK);
    const auto interfaces = OfType(InterfaceObjectType);
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_TRUE(interfaces[0].committed);
    EXPECT_THAT(OfType(ChannelObjectType), IsEmpty());
    const std::vector<std::string> texts = debug.texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "PIXO KORU: Unknown error configuring channels\n");
}

// Both functions must refuse before they touch the host. AddChannels also gets an empty parent
// here, so its E_FAIL does not tell which of the two arguments it refused.
TEST_F(AddInterfaceTest, WithoutADatabaseNothingIsCalled) {
    database = nullptr;
    EXPECT_EQ(AddInterface(database, Record(0, "img0.iid")), E_FAIL);
    KruPtr<IkruObject> none;
    EXPECT_EQ(AddChannels(database, none, Record(0, "img0.iid")), E_FAIL);
    EXPECT_THAT(Calls(), IsEmpty());
}

}  // namespace
