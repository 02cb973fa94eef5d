/*
 * Exercises the Ini calls on an in-memory object of sections and tag=value items that is written
 * to a file in one go. IniPutString, IniItemExists and IniRemoveItem act on the object, and
 * IniWriteToFile puts its items on disk. Mind the return values: put, remove and write give 0 on
 * success, while IniItemExists gives 0 when the item is absent. The fixture hands each test a new
 * object and a scratch folder from which the result is read back.
 */
#include <gtest/gtest.h>

#include "platform/ktini.h"
#include "tests/drivers/test_environment.h"

using kru::test::FileNames;

namespace {

class IniObjects : public ::testing::Test {
protected:
    // As the module builds it: Windows-style, whatever the platform.
    std::string IniPath() const { return folder_.path() + "\\pixoconf.ini"; }

    kru::test::ScratchFolder folder_;
    UniqueIni ini_{IniNew(0)};
};

TEST_F(IniObjects, WritesSectionsAndItemsInInsertionOrder) {
    ASSERT_TRUE(ini_);
    EXPECT_EQ(IniPutString(ini_.get(), "LastInterface", "img0", "10,img2.iid"), 0);
    EXPECT_EQ(IniPutString(ini_.get(), "Other", "z", "1"), 0);
    // Goes under the existing [LastInterface] although Other came in between, because a section
    // keeps the place its first item gave it.
    EXPECT_EQ(IniPutString(ini_.get(), "LastInterface", "img1", "11,img0"), 0);
    EXPECT_EQ(IniPutString(ini_.get(), "LastInterface", "img0", "12,img5"), 0);  // replaced in place
    // The path holds a backslash while the Read below looks for the plain name in the folder, so
    // the write must take the backslash as a separator on every platform.
    EXPECT_EQ(IniWriteToFile(ini_.get(), IniPath().c_str()), 0);
    EXPECT_EQ(folder_.Read("pixoconf.ini"), "[LastInterface]\nimg0=12,img5\nimg1=11,img0\n[Other]\nz=1\n");
}

TEST_F(IniObjects, ItemsCanBeFoundAndRemoved) {
    ASSERT_EQ(IniPutString(ini_.get(), "LastInterface", "img0", "1,a"), 0);
    ASSERT_EQ(IniPutString(ini_.get(), "LastInterface", "img1", "2,b"), 0);
    EXPECT_NE(IniItemExists(ini_.get(), "LastInterface", "img0"), 0);
    EXPECT_EQ(IniItemExists(ini_.get(), "LastInterface", "img2"), 0);
    EXPECT_EQ(IniItemExists(ini_.get(), "Other", "img0"), 0);

    EXPECT_EQ(IniRemoveItem(ini_.get(), "LastInterface", "img0"), 0);
    // A second removal fails, so a caller can tell an item that was there from one that was not.
    EXPECT_NE(IniRemoveItem(ini_.get(), "LastInterface", "img0"), 0);
    EXPECT_EQ(IniItemExists(ini_.get(), "LastInterface", "img0"), 0);
    // Removed and put again: it goes to the end.
    ASSERT_EQ(IniPutString(ini_.get(), "LastInterface", "img0", "3,c"), 0);
    EXPECT_EQ(IniWriteToFile(ini_.get(), IniPath().c_str()), 0);
    EXPECT_EQ(folder_.Read("pixoconf.ini"), "[LastInterface]\nimg1=2,b\nimg0=3,c\n");
}

// The old [Old] section is not merged into the new text; the object's items become the whole file.
TEST_F(IniObjects, WriteReplacesTheFileByRename) {
    folder_.Write("pixoconf.ini", "[Old]\nleft=over\n");
    ASSERT_EQ(IniPutString(ini_.get(), "LastInterface", "img0", "1,img0"), 0);
    EXPECT_EQ(IniWriteToFile(ini_.get(), IniPath().c_str()), 0);
    EXPECT_EQ(folder_.Read("pixoconf.ini"), "[LastInterface]\nimg0=1,img0\n");
    EXPECT_EQ(FileNames(folder_), std::set<std::string>{"pixoconf.ini"});

    // An object without items writes an empty file.
    UniqueIni empty(IniNew(0));
    EXPECT_EQ(IniWriteToFile(empty.get(), IniPath().c_str()), 0);
    EXPECT_EQ(folder_.Read("pixoconf.ini"), "");
}

// A missing folder is not created by the write, and the two bad names fail without a stray file in
// the scratch folder.
TEST_F(IniObjects, FailedWritesLeaveNothingBehind) {
    ASSERT_EQ(IniPutString(ini_.get(), "LastInterface", "img0", "1,img0"), 0);
    const std::string missingFolder = folder_.path() + "\\absent\\pixoconf.ini";
    EXPECT_NE(IniWriteToFile(ini_.get(), missingFolder.c_str()), 0);
    EXPECT_NE(IniWriteToFile(ini_.get(), ""), 0);
    EXPECT_NE(IniWriteToFile(ini_.get(), nullptr), 0);
    EXPECT_TRUE(FileNames(folder_).empty());
}

// Text goes into the file unescaped, so "1,a\n[Injected]" would come out as an item line followed
// by a section header.
TEST_F(IniObjects, RefusesTextThatWouldChangeTheFilesLines) {
    const struct {
        const char* name;
        const char* section;
        const char* tag;
        const char* value;
    } rows[] = {
        {"line break in value", "LastInterface", "img0", "1,a\n[Injected]"},
        {"line break in tag", "LastInterface", "img0\nx", "1"},
        {"bracket in section", "Last]Interface", "img0", "1"},
        {"equals in tag", "LastInterface", "img=0", "1"},
        {"empty tag", "LastInterface", "", "1"},
        {"null section", nullptr, "img0", "1"},
        {"null tag", "LastInterface", nullptr, "1"},
        {"null value", "LastInterface", "img0", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(IniPutString(ini_.get(), row.section, row.tag, row.value), 0);
    }
    // Nothing of a refused item stays, not even its section: several rows name a valid
    // LastInterface and the file is still empty.
    EXPECT_EQ(IniWriteToFile(ini_.get(), IniPath().c_str()), 0);
    EXPECT_EQ(folder_.Read("pixoconf.ini"), "");
}

// Null handles follow each call's own convention: 0 for "no such item", non-zero for a failed
// action. IniDispose has no result to check and just has to return.
TEST(IniNullHandle, EveryCallIsSafe) {
    EXPECT_EQ(IniItemExists(nullptr, "LastInterface", "img0"), 0);
    EXPECT_NE(IniRemoveItem(nullptr, "LastInterface", "img0"), 0);
    EXPECT_NE(IniPutString(nullptr, "LastInterface", "img0", "1"), 0);
    EXPECT_NE(IniWriteToFile(nullptr, "pixoconf.ini"), 0);
    IniDispose(nullptr);
}

}  // namespace
