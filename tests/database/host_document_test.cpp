// Commits and the JSON document: what a database Commit makes durable, what
// Open reads back, and documents that must be refused.
#include <filesystem>
#include <stdexcept>

#include "explorer/launch/temporary_folder.h"
#include "explorer/launch/whole_file.h"
#include "platform/paths.h"
#include "host_test_support.h"

namespace kru::test {
namespace {

using kru::host::Database;
using kru::host::ObjectView;

// The size check leaves this helper at once when it fails, which keeps the indexing below in
// range. It does not stop the calling test. GUIDs are compared as text so that a mismatch prints
// readably. The committed flag is not compared but must be true in got, since what was read from a
// document counts as committed.
void ExpectSameObjects(const std::vector<ObjectView>& got, const std::vector<ObjectView>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("object " + std::to_string(want[i].number));
        EXPECT_EQ(got[i].number, want[i].number);
        EXPECT_EQ(kru::host::FormatGuid(got[i].id), kru::host::FormatGuid(want[i].id));
        EXPECT_EQ(kru::host::FormatGuid(got[i].type), kru::host::FormatGuid(want[i].type));
        EXPECT_EQ(got[i].hardware, want[i].hardware);
        EXPECT_EQ(got[i].i32, want[i].i32);
        EXPECT_EQ(got[i].u32, want[i].u32);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].reference, want[i].reference);
        EXPECT_EQ(got[i].references, want[i].references);
        EXPECT_TRUE(got[i].committed);
    }
}

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the thread's error object, so that one left by an earlier test cannot pass for an
        // error this test caused.
        SetErrorInfo(0, nullptr);
        path = folder.File("config.json");
    }
    kru::launch::TemporaryFolder folder;
    std::string path;
};

TEST_F(DocumentTest, CommitWritesWhatOpenReadsBack) {
    // Declared outside the block so that it outlives the first database. That one is gone before
    // the file is opened again, and the second can know only what the document holds.
    std::vector<ObjectView> committed;
    {
        std::unique_ptr<Database> db = Database::Open(path);
        EXPECT_TRUE(db->objects().empty()) << "a missing file is an empty database";
        IkruConfiguration* config = db->configuration();
        KruPtr<IkruObject> board, channel, hardware;
        ASSERT_EQ(config->CreateInstance(InterfaceObjectType, 1, board.put()), S_OK);
        ASSERT_EQ(config->CreateInstance(ChannelObjectType, 1, channel.put()), S_OK);
        // The smallest signed 32-bit value, written as a subtraction because 2147483648 does not
        // fit an int. Together with the largest unsigned value below it tests both ends:
        // 0xFFFFFFFF must not come back as -1.
        ASSERT_EQ(board->SetI32(kTagInterfaceMark, -2147483647 - 1), S_OK);
        ASSERT_EQ(board->SetU32(kTagSerialNumber, 0xFFFFFFFFu), S_OK);
        // The last character lies beyond U+FFFF and takes two UTF-16 units, so it is lost if units
        // are converted one at a time.
        ASSERT_EQ(board->SetString(kTagDisplayName,
                                   reinterpret_cast<LPCWSTR>(u"PIXO PCI-2410 : img0 \u00e9\u20ac\U0001F600")),
                  S_OK);
        // 0xD800 is the first half of a pair, but a plain b follows, so this is not valid UTF-16.
        // The test does not fix what becomes of it, only that the view after reopening equals the
        // view before.
        const char16_t broken[] = {u'a', 0xD800, u'b', 0};
        ASSERT_EQ(board->SetString(kTagInterfaceName, reinterpret_cast<LPCWSTR>(broken)), S_OK);
        ASSERT_EQ(channel->SetString(kTagDisplayName, reinterpret_cast<LPCWSTR>(u"")), S_OK);
        // The two objects name each other. Whichever is read first therefore refers to one not
        // read yet, and Open cannot resolve references strictly as it goes.
        ASSERT_EQ(board->AddToReferenceArray(kTagReferences, channel.get()), S_OK);
        ASSERT_EQ(channel->AddToReferenceArray(kTagReferencedBy, board.get()), S_OK);
        // The hardware object was not created by a call of its own: it came with the interface
        // object. The database thus holds three objects after two CreateInstance calls.
        ASSERT_EQ(board->GetReference(kTagHardware, hardware.put()), S_OK);
        ASSERT_EQ(hardware->SetU32(kTagSerialNumber, 0xA0001E6D), S_OK);
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written before the database commit";

        KruPtr<IUnknown> result;
        ASSERT_EQ(config->Commit(0, result.put()), S_OK);
        EXPECT_EQ(result.get(), static_cast<IUnknown*>(config));
        committed = db->objects();
        for (const ObjectView& view : committed) EXPECT_TRUE(view.committed);
        // Every reference must be given back before the count is checked, and while the database
        // still exists.
        result.reset();
        board.reset(), channel.reset(), hardware.reset();
        EXPECT_EQ(db->outstandingReferences(), 0);
    }
    std::unique_ptr<Database> reopened = Database::Open(path);
    ExpectSameObjects(reopened->objects(), committed);

    // A new object must not take a number or an id the document already uses, or a saved reference
    // to the old object would also fit the new one.
    const uint32_t fresh = reopened->AddObject(ChannelObjectType);
    EXPECT_GT(fresh, committed.back().number);
    for (const ObjectView& view : committed)
        EXPECT_NE(kru::host::FormatGuid(view.id), kru::host::FormatGuid(reopened->object(fresh)->id));

    // The hardware object still goes with its interface object after a reload.
    reopened->RemoveObject(committed[0].number);
    // Three objects were loaded and one was added, which makes four. Removing the interface object
    // takes its hardware object along and leaves the two channels.
    EXPECT_EQ(reopened->objects().size(), 2u);
}

TEST_F(DocumentTest, OnlyCommittedStateIsSaved) {
    Database db;
    const uint32_t a = db.AddObject(ChannelObjectType);
    db.SetU32(a, kTagChannelIndex, 1);
    KruPtr<IkruObject> object;
    ASSERT_EQ(db.configuration()->GetObject(db.object(a)->id, object.put()), S_OK);
    KruPtr<IUnknown> result;
    // Committing an object fixes its state inside the database only. The file is written later by
    // Save, which takes the value from this commit, 1, and not the 2 set afterwards.
    ASSERT_EQ(object->Commit(result.put()), S_OK);
    EXPECT_EQ(result.get(), static_cast<IUnknown*>(object.get())) << "Commit hands back the object";
    result.reset();
    EXPECT_TRUE(db.object(a)->committed);
    ASSERT_EQ(object->SetU32(kTagChannelIndex, 2), S_OK);
    EXPECT_FALSE(db.object(a)->committed);
    const uint32_t never = db.AddObject(ChannelObjectType);
    // The link is made after the commit and leads to an object that is never committed. Written
    // out, it would be a reference to an object the document lacks, and Open refuses such a
    // document.
    db.Link(a, never);
    object.reset();

    db.Save(path);
    std::unique_ptr<Database> saved = Database::Open(path);
    ASSERT_EQ(saved->objects().size(), 1u) << "an object never committed is not saved";
    EXPECT_EQ(saved->objects()[0].u32.at(kTagChannelIndex), 1u);
    EXPECT_TRUE(saved->objects()[0].references.empty());
    EXPECT_EQ(db.outstandingReferences(), 0);
}

TEST_F(DocumentTest, CommitRefusesFlagsAndReportsAFailedWrite) {
    // Opening works although the folder does not exist, because a missing file counts as an empty
    // database. The trouble comes only at the write, which is what this test needs.
    std::unique_ptr<Database> db =
        Database::Open(folder.File("missing") + kru::platform::PathSeparator() + "config.json");
    db->AddObject(ChannelObjectType);
    // The pointer starts as garbage so that the null found afterwards must have been written by
    // the failing call. It is set to garbage again before the second call for the same reason.
    IUnknown* result = Garbage<IUnknown>();
    ExpectFailure(db->configuration()->Commit(1, &result), E_INVALIDARG, IID_IkruConfiguration, "flags");
    EXPECT_EQ(result, nullptr);
    result = Garbage<IUnknown>();
    ExpectFailure(db->configuration()->Commit(0, &result), kru::host::E_WRITE_FAILED, IID_IkruConfiguration, "missing");
    EXPECT_EQ(result, nullptr);
    // The same failed write is an exception for C++ callers, while the interface method above
    // turns it into a result code with an error object.
    EXPECT_THROW(db->CommitAll(), std::runtime_error);
}

TEST_F(DocumentTest, RefusesBadDocumentsAndLeavesThemAlone) {
    const std::string id1 = "{00000001-4B52-4F42-8000-434F4E530000}";
    // The head stops inside the objects list, so each row that uses it adds its objects and then
    // closes the list and the document itself.
    const std::string head = R"({"format": "consolux-configuration", "version": 1, "objects": [)";
    const std::string type = R"("type": "{EA1FA314-B3F2-11D3-8C22-0050049FD5A6}")";
    struct Row {
        const char* name;
        // Each text has one defect and is otherwise well formed where it can be, so that the
        // defect is what gets refused. Numbers sit just past a limit: 2147483648 is one above the
        // largest signed 32-bit value, and 16777218 is one above the highest next number allowed.
        // The 100000 open brackets must hit a depth limit before the parser runs out of stack.
        std::string text;
        // A piece of the expected message. It keeps a row from passing when the document was
        // refused for some other reason.
        const char* mention;
    };
    // clang-format off
    const Row rows[] = {
        {"not JSON", "{\"format\": ", "not a JSON document"},
        {"empty file", "", "not a JSON document"},
        {"a list", "[]", "not a configuration document"},
        {"other format", R"({"format": "other", "version": 1, "objects": []})", "not a configuration document"},
        {"newer version", R"({"format": "consolux-configuration", "version": 2, "objects": []})", "version"},
        {"objects not a list", R"({"format": "consolux-configuration", "version": 1, "objects": {}})", "objects"},
        {"object without id", head + R"({"number": 1, )" + type + R"(, "properties": {}}]})", "\"id\""},
        {"bad id", head + R"({"number": 1, "id": "{1}", )" + type + R"(, "properties": {}}]})", "not a GUID"},
        {"number 0", head + R"({"number": 0, "id": ")" + id1 + "\", " + type + R"(, "properties": {}}]})", "number 0"},
        {"duplicate id", head + R"({"number": 1, "id": ")" + id1 + "\", " + type + R"(, "properties": {}}, {"number": 2, "id": ")" + id1 + "\", " + type + R"(, "properties": {}}]})", "twice"},
        {"I32 out of range", head + R"({"number": 1, "id": ")" + id1 + "\", " + type + R"(, "properties": {"0x5AC00009": 2147483648}}]})", "signed 32-bit"},
        {"negative U32", head + R"({"number": 1, "id": ")" + id1 + "\", " + type + R"(, "properties": {"0x58C00012": -1}}]})", "0x58C00012"},
        {"text as number", head + R"({"number": 1, "id": ")" + id1 + "\", " + type + R"(, "properties": {"0xB8C0000B": 5}}]})", "not a text"},
        {"dangling reference", head + R"({"number": 1, "id": ")" + id1 + "\", " + type + R"(, "properties": {"0xEEC0000C": ["{00000009-4B52-4F42-8000-434F4E530000}"]}}]})", "does not hold"},
        {"tag of no kind", head + R"({"number": 1, "id": ")" + id1 + "\", " + type + R"(, "properties": {"0x12C00001": 1}}]})", "no known kind"},
        {"bad tag", head + R"({"number": 1, "id": ")" + id1 + "\", " + type + R"(, "properties": {"serial": 1}}]})", "not a tag"},
        // Object numbers stop at 2^24: a next number past that made the
        // host allocate for every number below it.
        {"nextNumber past the last number", R"({"format": "consolux-configuration", "version": 1, "nextNumber": 4294967294, "objects": []})", "\"nextNumber\""},
        {"nextNumber one too far", R"({"format": "consolux-configuration", "version": 1, "nextNumber": 16777218, "objects": []})", "16777217"},
        {"nextNumber as text", R"({"format": "consolux-configuration", "version": 1, "nextNumber": "5", "objects": []})", "\"nextNumber\""},
        {"number past 2^24", head + R"({"number": 16777217, "id": ")" + id1 + "\", " + type + R"(, "properties": {}}]})", "16777216"},
        // The parser keeps the last of two equal keys: a second "objects"
        // would silently drop every object.
        {"objects given twice", head + R"({"number": 1, "id": ")" + id1 + "\", " + type + R"(, "properties": {}}], "objects": []})", "\"objects\" is given twice"},
        {"key twice in an object", head + R"({"number": 1, "number": 2, "id": ")" + id1 + "\", " + type + R"(, "properties": {}}]})", "\"number\" is given twice"},
        {"tag twice in two spellings", head + R"({"number": 1, "id": ")" + id1 + "\", " + type + R"(, "properties": {"0x5AC00009": 1, "0x5ac00009": 2}}]})", "given twice"},
        {"unknown member", R"({"format": "consolux-configuration", "version": 1, "objects": [], "object": []})", "unknown member \"object\""},
        {"unknown member of an object", head + R"({"number": 1, "id": ")" + id1 + "\", " + type + R"(, "properties": {}, "propertes": {}}]})", "unknown member \"propertes\""},
        {"nested without end", head + std::string(100000, '[') + std::string(100000, ']') + "]}", "nested deeper"},
        {"reference of the wrong kind", head + R"({"number": 1, "id": ")" + id1 + "\", " + type + R"(, "owns": 5, "properties": {}}]})", "not a GUID"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kru::launch::WriteWholeFile(path, row.text);
        try {
            Database::Open(path);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            // The message must name the file as well as the defect, since the person who reads it
            // may have several documents.
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(row.mention), std::string::npos) << message;
        }
        EXPECT_EQ(kru::launch::ReadWholeFile(path), row.text) << "the file is left as it was";
    }
}

// A document may hold a next number up to one past the last; then there is
// no number left, and making an object fails as running out of memory does
// instead of growing the host's tables past any size.
TEST_F(DocumentTest, NoObjectIsMadePastTheLastNumber) {
    const struct {
        const char* row;
        // The last number is 2^24 = 16777216. A next number of 16777217 leaves none, and 16777216
        // leaves one, which is enough for a channel but not for an interface object that brings a
        // hardware object with it.
        uint32_t next;
        GUID type;
    } rows[] = {
        {"channel with none left", 16777217, ChannelObjectType},
        {"interface with one left, its hardware object needs another", 16777216, InterfaceObjectType},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        kru::launch::WriteWholeFile(path, R"({"format": "consolux-configuration", "version": 1, "nextNumber": )" +
                                              std::to_string(row.next) + R"(, "objects": []})");
        std::unique_ptr<Database> db = Database::Open(path);
        KruPtr<IkruObject> made;
        ExpectFailure(db->configuration()->CreateInstance(row.type, 1, made.put()), E_OUTOFMEMORY,
                      IID_IkruConfiguration, "no object numbers left");
        // In the second row the interface object could still have had a number. The empty list
        // shows that creation is all or nothing, with no interface object left behind without its
        // hardware.
        EXPECT_TRUE(db->objects().empty());
    }
}

}  // namespace
}  // namespace kru::test
