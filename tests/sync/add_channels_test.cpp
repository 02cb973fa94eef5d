#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "boards/model_table.h"
#include "camera_info_calls.h"
#include "data_folder.h"
#include "debug_capture.h"
#include "host_fixture.h"
#include "hostdb/ids.h"
#include "sync/add_channels.h"
#include "sync/channel_camera.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using kru::test::DataFolder;
using kru::test::HostFixture;
using kru::test::DebugCapture;

namespace {

const char kOpening[] = "PIXO KORU:     Adding channels to interface\n";
const char kLinking[] = "PIXO KORU:     Adding channel to DB\n";
const char kFinished[] = "PIXO KORU: Finished adding channels\n";
const char kFailed[] = "PIXO KORU: Unknown error configuring channels\n";

std::string Adding(int i) { return "PIXO KORU:     Adding " + std::to_string(i) + " channel\n"; }

class AddChannelsTest : public HostFixture {
protected:
    void SetUp() override {
        database = db.configuration();
        parent = db.AddObject(InterfaceObjectType);
        db.CommitAll();
    }

    HRESULT Run(uint32_t modelCode, const std::string& interfaceName) {
        BoardRecord record;
        record.serialNumber = 0x00A1B2C3;
        record.modelCode = modelCode;
        record.interfaceName = interfaceName;
        // Fetch clears the call record after getting the object, so Calls() afterwards starts with
        // the first call AddChannels makes.
        KruPtr<IkruObject> object = Fetch(parent);
        debug.clear();
        return AddChannels(database, object, record);
    }

    // Channel numbers in creation order, over all passes of the test so far and not just the
    // latest.
    std::vector<uint32_t> Channels() const {
        std::vector<uint32_t> out;
        for (const kru::host::ObjectView& view : OfType(ChannelObjectType)) out.push_back(view.number);
        return out;
    }
    // The object must exist, since the view is used unchecked. Each UTF-16 unit is cut to one
    // char, which is good enough for the ASCII names used here. "(none)" tells a missing name
    // apart from an empty one.
    std::string Name(uint32_t number) const {
        const auto view = db.object(number);
        const auto text = view->text.find(kTagDisplayName);
        if (text == view->text.end()) return "(none)";
        return std::string(text->second.begin(), text->second.end());
    }
    // Every channel lists the interface object, which lists them in order.
    void ExpectLinked(const std::vector<uint32_t>& channels) const {
        // The match is ordered: the interface object has to list exactly these channels in
        // creation order.
        EXPECT_THAT(Array(parent, kTagReferences), ElementsAreArray(channels));
        for (uint32_t channel : channels) {
            EXPECT_THAT(Array(channel, kTagReferencedBy), ElementsAre(parent));
        }
    }

    DataFolder data;
    DebugCapture debug;
    IkruConfiguration* database = nullptr;  // lent to the pass, as the expert lends it
    uint32_t parent = 0;
};

TEST_F(AddChannelsTest, FourChannelsAreMadeNamedNumberedAndThenLinked) {
    data.Camera("area-scan.icd");
    data.Camera("line.scan.icd");
    data.Camera("plain");
    // Slot 2 names a file that was not written, so channel 2 has no camera and is the one that
    // causes the "Old style interface" line.
    data.Interface("img0.iid", 0x1, {"area-scan.icd", "line.scan.icd", "missing.icd", "plain"});

    EXPECT_EQ(Run(0, "img0.iid"), S_OK);

    const std::vector<uint32_t> channels = Channels();
    ASSERT_EQ(channels.size(), 4u);
    // Only the last extension is cut: "line.scan.icd" becomes "line.scan", and "plain" stays
    // whole.
    const char* names[] = {"Channel 0 : area-scan", "Channel 1 : line.scan", "Channel 2 : null", "Channel 3 : plain"};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto view = db.object(channels[i]);
        EXPECT_EQ(Name(channels[i]), names[i]);
        EXPECT_EQ(view->i32.at(kTagCreatedByExpert), 1);
        EXPECT_EQ(view->u32.at(kTagChannelIndex), i);
    }
    ExpectLinked(channels);

    // The opening text is expected twice. The test with an unopened interface file shows the
    // failure line between the two, so the first is written before the file is opened. The
    // old-style line follows Adding(2) because it belongs to slot 2.
    EXPECT_THAT(debug.texts(),
                ElementsAre(kOpening, kOpening, Adding(0), Adding(1), Adding(2), "PIXO KORU:     Old style interface\n",
                            Adding(3), kLinking, kLinking, kLinking, kLinking, kFinished));

    // Each channel is named, marked and committed, then numbered; links
    // only after the last channel exists, interface side first.
    std::vector<std::string> expected;
    // Calls() renders an entry as method#object, with 0 for calls on the configuration. Four
    // channels give 4 * 5 creation entries followed by 4 * 2 link entries, 28 in all.
    for (uint32_t channel : channels) {
        const std::string c = "#" + std::to_string(channel);
        expected.insert(expected.end(), {"IkruConfiguration::CreateInstance#0", "IkruObject::SetString" + c,
                                         "IkruObject::SetI32" + c, "IkruObject::Commit" + c, "IkruObject::SetU32" + c});
    }
    for (uint32_t channel : channels) {
        expected.push_back("IkruObject::AddToReferenceArray#" + std::to_string(parent));
        expected.push_back("IkruObject::AddToReferenceArray#" + std::to_string(channel));
    }
    EXPECT_THAT(Calls(), ElementsAreArray(expected));
}

// Every model code of the table gets its row's channel count; a code past
// the table (a board of a model the module does not know) gets one channel.
TEST_F(AddChannelsTest, ModelCodeGivesTheChannelCount) {
    std::vector<uint32_t> models;
    for (uint32_t code = 0; code < kModelCount; ++code) models.push_back(code);
    models.insert(models.end(), {kUnknownModelCode, 0x80000000u, 0xFFFFFFFFu});
    size_t made = 0;
    for (const uint32_t model : models) {
        SCOPED_TRACE(model);
        const size_t channels = model < kModelCount ? ChannelCount(model) : 1;
        EXPECT_EQ(Run(model, "absent.iid"), S_OK);
        const std::vector<uint32_t> all = Channels();
        ASSERT_EQ(all.size(), made + channels);
        for (size_t i = 0; i < channels; ++i) {
            EXPECT_EQ(Name(all[made + i]), "Channel " + std::to_string(i) + " : null");
            EXPECT_EQ(db.object(all[made + i])->u32.at(kTagChannelIndex), i);
        }
        made = all.size();
    }
}

TEST_F(AddChannelsTest, UnopenedInterfaceFileGivesNullCamerasStillLinked) {
    // The result stays S_OK: an interface file that cannot be opened costs the channels their
    // camera names, not their creation or links.
    EXPECT_EQ(Run(0, "img9.iid"), S_OK);
    const std::vector<uint32_t> channels = Channels();
    ASSERT_EQ(channels.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Name(channels[i]), "Channel " + std::to_string(i) + " : null");
    }
    ExpectLinked(channels);
    EXPECT_THAT(debug.texts(),
                ElementsAre(kOpening, "PIXO KORU:     Failed to open interface\n", kOpening, Adding(0), Adding(1),
                            Adding(2), Adding(3), kLinking, kLinking, kLinking, kLinking, kFinished));
}

// One channel per row: the first row of the camera table that applies.
TEST_F(AddChannelsTest, CameraTextFollowsTheInterfaceKind) {
    data.Camera("area-scan.icd");
    data.Camera("noext");
    // The file exists but lacks the [camera] section that DataFolder::Camera writes, so it
    // separates an invalid file from a missing one.
    data.Write("broken.icd", "[lens]\nzoom = 2\n");
    const struct {
        const char* name;
        // In this table 0x04, 0x10, 0x40 and 0x80 take the camera-file route, and 0x2 and 0x8 the
        // old-style one. The route decides which line reports a missing camera.
        uint32_t type;
        const char* camera;
        const char* expected;
        const char* line;  // written between "Adding 0 channel" and linking
    } cases[] = {
        {"camera file, valid", 0x10, "area-scan.icd", "area-scan", nullptr},
        {"camera file, no extension", 0x80, "noext", "noext", nullptr},
        {"camera file, missing", 0x10, "missing.icd", "null", "PIXO KORU:     Invalid camera info\n"},
        {"camera file, no camera section", 0x04, "broken.icd", "null", "PIXO KORU:     Invalid camera info\n"},
        {"camera file, empty slot", 0x40, "", "null", "PIXO KORU:     Invalid camera info\n"},
        {"old style, camera", 0x2, "area-scan.icd", "area-scan", nullptr},
        {"old style, no camera", 0x8, "missing.icd", "null", "PIXO KORU:     Old style interface\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data.Interface("img0.iid", c.type, {c.camera});
        EXPECT_EQ(Run(7, "img0.iid"), S_OK);
        // Model code 7 makes one channel per pass, so the newest channel belongs to this row.
        EXPECT_EQ(Name(Channels().back()), std::string("Channel 0 : ") + c.expected);
        std::vector<std::string> lines = {kOpening, kOpening, Adding(0)};
        if (c.line) lines.push_back(c.line);
        lines.insert(lines.end(), {kLinking, kFinished});
        EXPECT_THAT(debug.texts(), ElementsAreArray(lines));
    }
}

// Each channel of a camera-file interface makes its CameraInfo and destroys
// it before the next; other channels make none.
TEST_F(AddChannelsTest, ACameraInfoIsMadeAndDestroyedOncePerChannelThatNeedsOne) {
    data.Camera("area-scan.icd");
    const struct {
        const char* name;
        uint32_t type;
        uint32_t model;
        const char* file;
        int cameras;
    } cases[] = {
        {"camera files, four channels", 0x10, 0, "img0.iid", 4},
        {"camera files, one channel", 0x20, 7, "img0.iid", 1},
        {"old style, four channels", 0x1, 0, "img0.iid", 0},
        {"no interface file", 0x10, 0, "absent.iid", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data.Interface("img0.iid", c.type, {"area-scan.icd", "missing.icd", "", "area-scan.icd"});
        kru::test::CameraInfoCalls calls;
        if (!calls.counting()) GTEST_SKIP() << "the CameraInfo calls are counted through the import table on Windows";
        EXPECT_EQ(Run(c.model, c.file), S_OK);
        EXPECT_EQ(calls.constructed(), c.cameras);
        EXPECT_EQ(calls.destroyed(), c.cameras);
    }
}

TEST_F(AddChannelsTest, HostFailuresEndBothLoopsOrGoUnnoticed) {
    const struct {
        // The number after @ counts calls of that method within the row's pass, from 1. Calls 1
        // and 2 of AddToReferenceArray link channel 0, so 3 and 4 are the two halves of channel
        // 1's link, and both rows keep 0, 2 and 3.
        const char* fault;
        HRESULT result;
        std::vector<uint32_t> kept;  // indexes of the channels left, each linked both ways
    } cases[] = {
        // Tag 0x58C00012 of channel 1: channels 2 and 3 are never made, and
        // the two made, not linked yet, are removed again.
        {"IkruObject::SetU32@2", E_FAIL, {}},
        {"IkruConfiguration::CreateInstance@1", E_FAIL, {}},
        {"IkruConfiguration::CreateInstance@3", E_FAIL, {}},
        // NameObject's failures stay inside it.
        {"IkruObject::SetString@2", S_OK, {0, 1, 2, 3}},
        {"IkruObject::SetI32@1", S_OK, {0, 1, 2, 3}},
        {"IkruObject::Commit@4", S_OK, {0, 1, 2, 3}},
        // A link is all or nothing: the channel it fails for is removed, in
        // either half.
        {"IkruObject::AddToReferenceArray@3", S_OK, {0, 2, 3}},
        {"IkruObject::AddToReferenceArray@4", S_OK, {0, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Channels kept by earlier rows stay, both as objects and in the parent's list. The first
        // link row starts with 12 and the second with 15, so both lists are trimmed by their old
        // length before comparing.
        const size_t before = Channels().size();
        const std::vector<uint32_t> listedBefore = Array(parent, kTagReferences);
        // The injected code differs from E_FAIL, so the expected E_FAIL shows that the host's own
        // code is not passed on.
        Fault(std::string(c.fault) + "=0x80047777");
        EXPECT_EQ(Run(0, "absent.iid"), c.result);
        // Cleared so that this fault cannot carry over into the next row.
        db.ClearFaults();

        std::vector<uint32_t> channels = Channels();
        channels.erase(channels.begin(), channels.begin() + before);
        ASSERT_EQ(channels.size(), c.kept.size());
        std::vector<uint32_t> listed = Array(parent, kTagReferences);
        listed.erase(listed.begin(), listed.begin() + listedBefore.size());
        EXPECT_THAT(listed, ElementsAreArray(channels));
        for (size_t i = 0; i < channels.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Array(channels[i], kTagReferencedBy), std::vector<uint32_t>{parent});
            // Numbered even when naming failed.
            EXPECT_EQ(db.object(channels[i])->u32.at(kTagChannelIndex), c.kept[i]);
        }
        const std::vector<std::string> texts = debug.texts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts.back(), kFinished);
        // Compares two truth values: the error text comes just before the finishing text exactly
        // when the pass fails. A failed link returns S_OK and must not write it.
        EXPECT_EQ(texts[texts.size() - 2] == kFailed, c.result != S_OK);
        EXPECT_EQ(db.outstandingReferences(), 0);
    }
}

TEST(ChannelCamera, SlotWithoutNulEndsAtItsLastByte) {
    InterfaceDescription description{};
    // Fills the slot to its last byte, leaving no room for a terminator. Slot 1 gets a name of its
    // own so that reading past the end of slot 0 would show in the result.
    std::memset(description.cameraFile[0], 'a', kCameraNameSize);
    std::strcpy(description.cameraFile[1], "next.icd");
    EXPECT_EQ(CameraFileName(description, 0), std::string(kCameraNameSize, 'a'));
    EXPECT_EQ(CameraFileName(description, 1), "next.icd");

    // An old-style interface with a camera for channel 0 shows the whole slot.
    description.interfaceType = 0x1;
    // Only a non-null pointer is wanted, to give channel 0 a camera. It does not point at a
    // CameraData, so the test relies on CameraText not reading through it.
    description.camera[0] = reinterpret_cast<CameraData*>(&description);
    InterfaceFile file{};
    file.description = &description;
    std::optional<CameraInfo> camera;
    EXPECT_EQ(CameraText(&file, 0, camera), std::string(kCameraNameSize, 'a'));
    // The old-style route leaves the optional empty; it is filled only when a camera file is
    // looked up.
    EXPECT_FALSE(camera.has_value());

    // A camera-file interface hands the library a terminated copy.
    description.interfaceType = 0x10;
    EXPECT_EQ(CameraText(&file, 0, camera), "null");
    // The optional is filled even though the lookup fails, since no file has that name: the info
    // is present with valid false, and the text is "null".
    ASSERT_TRUE(camera.has_value());
    EXPECT_FALSE(camera->valid);
}

TEST(ChannelCamera, NoFileOrNoDescriptionGivesNull) {
    std::optional<CameraInfo> camera;
    EXPECT_EQ(CameraText(nullptr, 0, camera), "null");
    // A value-initialised file has no description, which must give the same "null" as having no
    // file.
    InterfaceFile file{};
    EXPECT_EQ(CameraText(&file, 3, camera), "null");
    EXPECT_FALSE(camera.has_value());
}

}  // namespace
