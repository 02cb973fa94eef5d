#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "drivers/common/ini_text.h"
#include "platform/file_replace.h"
#include "platform/pixocfm.h"
#include "platform/winapi.h"
#include "tests/drivers/test_environment.h"

using kru::drivers::kMaxIniBytes;
using kru::test::FileNames;

namespace {

// Each channel is a case of its own: channel0 names a real camera file, channel1 one that does not
// exist, channel2 one without a [camera] section, and channel3 is left out. The comments, owner,
// gain and [display] have no field in the description that the tests look at; they are there to
// show that a save carries them over.
const char kInterfaceText[] =
    "; written by the configuration utility\n"
    "[interface]\n"
    "type = 0x10            ; interface type bits\n"
    "serial = 0x00A1B2C3\n"
    "serial_copy = 0x00A1B2C3 ; the secondary block's copy\n"
    "owner = lab 2\n"
    "\n"
    "[channel0]\n"
    "camera = area-scan.icd\n"
    "gain = 3\n"
    "[channel1]\n"
    "camera = missing.icd\n"
    "[channel2]\n"
    "camera = not-a-camera.icd\n"
    "[display]\n"
    "zoom = 2 ; kept as it is\n";

class InterfaceFiles : public ::testing::Test {
protected:
    // One test also calls this between its rows to put the three files back, so it has to work
    // over files that are already there.
    void SetUp() override {
        folder_.Write("img0.iid", kInterfaceText);
        folder_.Write("area-scan.icd", "[camera]\nwidth = 640\n");
        folder_.Write("not-a-camera.icd", "[lens]\nfocal = 12\n");
    }

    kru::test::ScratchFolder folder_;
    // Declared after folder_ because it takes the folder's path when it is built.
    kru::launch::ScopedEnv data_{"PIXO_DATA_DIR", folder_.path()};
};

// Copies the bytes out, since reading through a cast pointer would depend on alignment and break
// the aliasing rules.
uint32_t WordAt(const void* base, std::size_t offset) {
    uint32_t word;
    std::memcpy(&word, static_cast<const char*>(base) + offset, sizeof word);
    return word;
}

TEST_F(InterfaceFiles, OpenFillsTheDescription) {
    // Open expects a null pointer here and refuses any other value, so each test resets it before
    // opening again.
    InterfaceFile* file = nullptr;
    ASSERT_EQ(imgrOpenInterfaceName(&file, "img0.iid"), 0);
    ASSERT_NE(file, nullptr);
    const InterfaceDescription* description = file->description;
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->interfaceType, 0x10u);
    EXPECT_EQ(description->serialNumber, 0x00A1B2C3u);
    ASSERT_NE(description->secondary, nullptr);
    EXPECT_EQ(description->secondary->serialCopy, 0x00A1B2C3u);
    EXPECT_STREQ(description->cameraFile[0], "area-scan.icd");
    EXPECT_STREQ(description->cameraFile[1], "missing.icd");
    EXPECT_STREQ(description->cameraFile[2], "not-a-camera.icd");
    EXPECT_STREQ(description->cameraFile[3], "");
    // Only a camera file that exists and reads as one gives a pointer.
    EXPECT_NE(description->camera[0], nullptr);
    EXPECT_EQ(description->camera[1], nullptr);
    EXPECT_EQ(description->camera[2], nullptr);
    EXPECT_EQ(description->camera[3], nullptr);

    // The offsets count on 4-byte pointers, so a build with wider ones skips these checks and
    // relies on the named fields above.
    if (sizeof(void*) == 4) {
        // The bytes the module reads by offset.
        EXPECT_EQ(WordAt(file, 16), reinterpret_cast<uintptr_t>(description));
        EXPECT_EQ(WordAt(description, 0), 0x10u);
        EXPECT_STREQ(reinterpret_cast<const char*>(description) + 68, "area-scan.icd");
        // The name slots are 64 bytes apart from offset 68, so slot 2 begins at 68 + 128 = 196.
        // The four slots end at 68 + 256 = 324, where the camera pointers start.
        EXPECT_STREQ(reinterpret_cast<const char*>(description) + 68 + 2 * 64, "not-a-camera.icd");
        EXPECT_NE(WordAt(description, 324), 0u);
        EXPECT_EQ(WordAt(description, 328), 0u);
        EXPECT_EQ(WordAt(description, 348), 0x00A1B2C3u);
        // The word at 344 is itself the address of the secondary block. It is turned back into a
        // pointer, and the copy is then read 108 bytes into that block.
        EXPECT_EQ(WordAt(reinterpret_cast<const void*>(static_cast<uintptr_t>(WordAt(description, 344))), 108),
                  0x00A1B2C3u);
    }
    EXPECT_EQ(imgrDispose(file), 0);
}

// The block is there even when the file has no serial_copy key, with 0 as its copy, so following
// the pointer needs no null check after a successful open.
TEST_F(InterfaceFiles, SecondaryBlockIsThereWithoutSerialCopy) {
    folder_.Write("plain", "[interface]\ntype = 1\nserial = 5\n");
    InterfaceFile* file = nullptr;
    ASSERT_EQ(imgrOpenInterfaceName(&file, "plain"), 0);  // no extension added
    ASSERT_NE(file->description->secondary, nullptr);
    EXPECT_EQ(file->description->secondary->serialCopy, 0u);
    EXPECT_EQ(file->description->camera[0], nullptr);
    EXPECT_EQ(imgrDispose(file), 0);
}

TEST_F(InterfaceFiles, RefusesNamesOutsideTheDataFolder) {
    // With x.iid in the folder, a lookup that merely dropped the prefix of "../x.iid" or "C:x.iid"
    // would succeed and be noticed.
    folder_.Write("x.iid", kInterfaceText);
    // Separators of both kinds, drives, double dots and control characters are refused, and so are
    // Windows device names whatever their case or extension. "x..iid" would stay inside the folder
    // and is refused all the same.
    const char* const names[] = {"../x.iid", "a/b.iid", "a\\b.iid", "C:x.iid", "..",
                                 "x..iid",   "",        "CON",      "nul.iid", "x.iid\n"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        InterfaceFile* file = nullptr;
        EXPECT_NE(imgrOpenInterfaceName(&file, name), 0);
        EXPECT_EQ(file, nullptr);
    }
    InterfaceFile* file = nullptr;
    EXPECT_NE(imgrOpenInterfaceName(&file, nullptr), 0);
    EXPECT_EQ(file, nullptr);
    EXPECT_NE(imgrOpenInterfaceName(nullptr, "img0.iid"), 0);
}

// A pointer that is not null may be a handle still in use, so open refuses it and leaves it
// unchanged. The made-up address is compared but not followed here.
TEST_F(InterfaceFiles, OpenNeedsAnEmptyPointer) {
    InterfaceFile* file = reinterpret_cast<InterfaceFile*>(static_cast<uintptr_t>(0xdeadbeef));
    EXPECT_NE(imgrOpenInterfaceName(&file, "img0.iid"), 0);
    EXPECT_EQ(file, reinterpret_cast<InterfaceFile*>(static_cast<uintptr_t>(0xdeadbeef)));
}

TEST_F(InterfaceFiles, BadFilesFailAndStayAsTheyWere) {
    const struct {
        const char* name;
        // The binary row gives its length of 7 because it holds nul bytes. Its literal is split
        // after \x7f, since the E that follows is a hex digit and would be taken into the escape.
        std::string text;
    } rows[] = {
        {"truncated section", "[interf"},
        {"truncated value", "[interface]\ntype = 0x"},
        {"no interface section", "[channel0]\ncamera = a.icd\n"},
        {"no type", "[interface]\nserial = 1\n"},
        {"no serial", "[interface]\ntype = 1\n"},
        {"type not a number", "[interface]\ntype = area\nserial = 1\n"},
        {"negative serial", "[interface]\ntype = 1\nserial = -1\n"},
        {"serial beyond 32 bits", "[interface]\ntype = 1\nserial = 0x100000000\n"},
        {"serial copy not a number", "[interface]\ntype = 1\nserial = 1\nserial_copy = x\n"},
        {"camera name of 64 bytes",
         "[interface]\ntype = 1\nserial = 1\n[channel0]\ncamera = " + std::string(64, 'c') + "\n"},
        {"key twice", "[interface]\ntype = 1\ntype = 2\nserial = 1\n"},
        {"binary", std::string("\x7f"
                               "ELF\0\0\x01",
                               7)},
        {"oversized", "[interface]\ntype = 1\nserial = 1\n" + std::string(1u << 20, ';')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        folder_.Write("bad.iid", row.text);
        InterfaceFile* file = nullptr;
        EXPECT_NE(imgrOpenInterfaceName(&file, "bad.iid"), 0);
        EXPECT_EQ(file, nullptr);
        // Opening must not repair or rewrite what it cannot read.
        EXPECT_EQ(folder_.Read("bad.iid"), row.text);
    }
    InterfaceFile* file = nullptr;
    EXPECT_NE(imgrOpenInterfaceName(&file, "absent.iid"), 0);
    EXPECT_EQ(file, nullptr);
}

// A slot has 64 bytes including the terminator, so 63 is the longest name that fits; the row with
// 64 above is refused and not cut short.
TEST_F(InterfaceFiles, CameraNameOf63BytesFits) {
    const std::string camera(63, 'c');
    folder_.Write("long.iid", "[interface]\ntype = 1\nserial = 1\n[channel3]\ncamera = " + camera + "\n");
    InterfaceFile* file = nullptr;
    ASSERT_EQ(imgrOpenInterfaceName(&file, "long.iid"), 0);
    EXPECT_EQ(std::string(file->description->cameraFile[3]), camera);
    EXPECT_EQ(imgrDispose(file), 0);
}

// Type, serials and camera names are changed in their lines, with the spacing and comments around
// them kept. Serials come out as eight hex digits, so 0x42 becomes 0x00000042, while the type is
// written without padding.
TEST_F(InterfaceFiles, SaveUpdatesOwnedValuesAndKeepsEverythingElse) {
    InterfaceFile* file = nullptr;
    ASSERT_EQ(imgrOpenInterfaceName(&file, "img0.iid"), 0);
    file->description->serialNumber = 0x42;
    file->description->secondary->serialCopy = 0x43;
    file->description->interfaceType = 0x14;
    std::strcpy(file->description->cameraFile[1], "line-scan.icd");
    // An emptied name keeps its key with an empty value and does not remove the line or the
    // section.
    std::strcpy(file->description->cameraFile[2], "");
    // channel3 has no section yet, so the save adds one at the end of the file, after [display].
    std::strcpy(file->description->cameraFile[3], "fourth.icd");
    ASSERT_EQ(imgrSaveInterface(file, "img0.iid"), 0);
    EXPECT_EQ(imgrDispose(file), 0);

    EXPECT_EQ(folder_.Read("img0.iid"),
              "; written by the configuration utility\n"
              "[interface]\n"
              "type = 0x14            ; interface type bits\n"
              "serial = 0x00000042\n"
              "serial_copy = 0x00000043 ; the secondary block's copy\n"
              "owner = lab 2\n"
              "\n"
              "[channel0]\n"
              "camera = area-scan.icd\n"
              "gain = 3\n"
              "[channel1]\n"
              "camera = line-scan.icd\n"
              "[channel2]\n"
              "camera = \n"
              "[display]\n"
              "zoom = 2 ; kept as it is\n"
              "[channel3]\n"
              "camera = fourth.icd\n");
    // Written by rename: nothing but the files of the folder is left over.
    EXPECT_EQ(FileNames(folder_), (std::set<std::string>{"img0.iid", "area-scan.icd", "not-a-camera.icd"}));

    // And it opens again with the values saved.
    file = nullptr;
    ASSERT_EQ(imgrOpenInterfaceName(&file, "img0.iid"), 0);
    EXPECT_EQ(file->description->serialNumber, 0x42u);
    EXPECT_EQ(file->description->secondary->serialCopy, 0x43u);
    EXPECT_STREQ(file->description->cameraFile[1], "line-scan.icd");
    EXPECT_EQ(imgrDispose(file), 0);
}

// A missing key is added once its field holds something: the zero copy and the four empty camera
// names add no lines, while the copy of 9 set later does.
TEST_F(InterfaceFiles, SaveAddsNoSerialCopyOrCameraThatWasNotThere) {
    const std::string text = "[interface]\ntype = 0x2\nserial = 9 ; decimal\n";
    folder_.Write("img1.iid", text);
    InterfaceFile* file = nullptr;
    ASSERT_EQ(imgrOpenInterfaceName(&file, "img1.iid"), 0);
    ASSERT_EQ(imgrSaveInterface(file, "img1.iid"), 0);
    // The serial is rewritten in the fixed form even though its value is unchanged: the decimal 9
    // becomes 0x00000009, and the comment behind it stays.
    EXPECT_EQ(folder_.Read("img1.iid"), "[interface]\ntype = 0x2\nserial = 0x00000009 ; decimal\n");
    // Under a new name the opened file's other lines come along.
    file->description->secondary->serialCopy = 9;
    ASSERT_EQ(imgrSaveInterface(file, "copy.iid"), 0);
    EXPECT_EQ(folder_.Read("copy.iid"),
              "[interface]\ntype = 0x2\nserial = 0x00000009 ; decimal\nserial_copy = 0x00000009\n");
    EXPECT_EQ(imgrDispose(file), 0);
}

TEST_F(InterfaceFiles, FailedSavesLeaveTheFileAsItWas) {
    InterfaceFile* file = nullptr;
    ASSERT_EQ(imgrOpenInterfaceName(&file, "img0.iid"), 0);
    // Changes the description, so that a save which wrongly went through would leave img0.iid
    // different from kInterfaceText.
    file->description->serialNumber = 1;

    const struct {
        const char* name;
        const char* target;
    } refusedNames[] = {{"escape", "../img0.iid"}, {"separator", "sub\\img0.iid"}, {"drive", "C:img0.iid"}};
    for (const auto& row : refusedNames) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(imgrSaveInterface(file, row.target), 0);
    }

    // A target that does not parse is never overwritten.
    folder_.Write("broken.iid", "[interface\n");
    // The target's own text is parsed before it is replaced, so a target that is already there has
    // to be readable even though the handle holds good values.
    EXPECT_NE(imgrSaveInterface(file, "broken.iid"), 0);
    EXPECT_EQ(folder_.Read("broken.iid"), "[interface\n");

    // A camera slot without its terminator cannot be written.
    std::memset(file->description->cameraFile[0], 'x', kCameraNameSize);
    EXPECT_NE(imgrSaveInterface(file, "img0.iid"), 0);
    // The copy brings the terminator back, which leaves the line break as the one reason for
    // refusal: written out, it would split the camera line in two.
    std::strcpy(file->description->cameraFile[0], "two\nlines.icd");
    EXPECT_NE(imgrSaveInterface(file, "img0.iid"), 0);
    EXPECT_EQ(folder_.Read("img0.iid"), kInterfaceText);

    EXPECT_EQ(imgrDispose(file), 0);
    EXPECT_EQ(FileNames(folder_),
              (std::set<std::string>{"img0.iid", "area-scan.icd", "not-a-camera.icd", "broken.iid"}));
}

// A file is read with a size limit: a save that would take it past the
// limit fails, so that the file can still be opened afterwards.
TEST_F(InterfaceFiles, SaveThatWouldPassTheReadLimitFailsAndKeepsTheFile) {
    // Ending in "; " turns the padding that follows into one long comment, so the file grows
    // without gaining any keys.
    const std::string base = std::string(kInterfaceText) + "; ";
    // The 1 taken off makes room for the final line end, so the text is exactly kMaxIniBytes long,
    // the largest size that still opens.
    const std::string padded = base + std::string(kMaxIniBytes - base.size() - 1, 'p') + "\n";
    ASSERT_EQ(kMaxIniBytes, padded.size());
    folder_.Write("full.iid", padded);
    InterfaceFile* file = nullptr;
    ASSERT_EQ(imgrOpenInterfaceName(&file, "full.iid"), 0);
    // The same length of serial saves; a camera name more does not fit.
    file->description->serialNumber = 0x00A1B2C4;
    EXPECT_EQ(imgrSaveInterface(file, "full.iid"), 0);
    std::strcpy(file->description->cameraFile[3], "another.icd");
    // The new section would add "[channel3]" and "camera = another.icd" with their line ends, 11 +
    // 21 = 32 bytes over the limit.
    EXPECT_NE(imgrSaveInterface(file, "full.iid"), 0);
    EXPECT_EQ(imgrDispose(file), 0);
    const std::string kept = folder_.Read("full.iid");
    // What is left is the result of the first save, with the new serial and without the camera
    // name.
    EXPECT_EQ(kMaxIniBytes, kept.size());
    EXPECT_EQ(std::string::npos, kept.find("another.icd"));
    file = nullptr;
    ASSERT_EQ(imgrOpenInterfaceName(&file, "full.iid"), 0) << "the file opens again";
    EXPECT_EQ(file->description->serialNumber, 0x00A1B2C4u);
    EXPECT_EQ(imgrDispose(file), 0);
}

TEST_F(InterfaceFiles, OnlyOpenFilesAreSavedOrDisposed) {
    // An object the caller made itself did not come from open, so having the right type is not
    // enough to be accepted.
    InterfaceFile stranger{};
    EXPECT_NE(imgrSaveInterface(&stranger, "img0.iid"), 0);
    EXPECT_NE(imgrDispose(&stranger), 0);
    EXPECT_NE(imgrSaveInterface(nullptr, "img0.iid"), 0);
    EXPECT_NE(imgrDispose(nullptr), 0);

    InterfaceFile* file = nullptr;
    ASSERT_EQ(imgrOpenInterfaceName(&file, "img0.iid"), 0);
    EXPECT_EQ(imgrDispose(file), 0);
    // The pointer still holds its old value after dispose, so a repeated dispose or a late save
    // has to be recognised and refused.
    EXPECT_NE(imgrDispose(file), 0);
    EXPECT_NE(imgrSaveInterface(file, "img0.iid"), 0);
    EXPECT_EQ(folder_.Read("img0.iid"), kInterfaceText);
}

// As on Windows, a name opens its file whatever its letter case, and a
// save through another spelling writes that file, not a second one.
TEST_F(InterfaceFiles, NamesOpenTheirFileWhateverTheLetterCase) {
    for (const char* name : {"IMG0.iid", "Img0.IID", "img0.iid"}) {
        SCOPED_TRACE(name);
        InterfaceFile* file = nullptr;
        ASSERT_EQ(imgrOpenInterfaceName(&file, name), 0);
        EXPECT_EQ(file->description->serialNumber, 0x00A1B2C3u);
        EXPECT_EQ(imgrDispose(file), 0);
        EXPECT_NE(CameraInfo("AREA-SCAN.ICD", false).valid, 0);
    }
    InterfaceFile* file = nullptr;
    ASSERT_EQ(imgrOpenInterfaceName(&file, "IMG0.iid"), 0);
    file->description->serialNumber = 0x42;
    ASSERT_EQ(imgrSaveInterface(file, "IMG0.iid"), 0);
    EXPECT_EQ(imgrDispose(file), 0);
    EXPECT_NE(folder_.Read("img0.iid").find("serial = 0x00000042"), std::string::npos);
    // One file of that name, in whatever letter case.
    size_t spellings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder_.path()))) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        spellings += name == "img0.iid" ? 1 : 0;
    }
    EXPECT_EQ(1u, spellings);
    // A name no file matches still names a file of its own.
    InterfaceFile* missing = nullptr;
    EXPECT_NE(imgrOpenInterfaceName(&missing, "IMG9.iid"), 0);
}

// To be valid a name must pass the same folder rule, and its file must parse and have a [camera]
// section. img0.iid parses, but has camera keys only inside its channel sections.
TEST_F(InterfaceFiles, CameraInfoIsValidOnlyForCameraFiles) {
    folder_.Write("broken.icd", "[camera\n");
    const struct {
        const char* name;
        bool valid;
    } rows[] = {
        {"area-scan.icd", true}, {"not-a-camera.icd", false}, {"missing.icd", false},
        {"broken.icd", false},   {"../area-scan.icd", false}, {"", false},
        {"img0.iid", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CameraInfo info(row.name, false);
        EXPECT_EQ(info.valid != 0, row.valid);
    }
    // A null name gives an object that is simply not valid, so valid is the field to check after
    // construction.
    CameraInfo none(nullptr, true);
    EXPECT_EQ(none.valid, 0);
    // A slot without a terminator is read no further than its 64 bytes.
    char unterminated[kCameraNameSize];
    std::memset(unterminated, 'a', sizeof unterminated);
    CameraInfo overlong(unterminated, false);
    EXPECT_EQ(overlong.valid, 0);
}

// Files are parsed once while they stay the same; every way another program
// changes one, at once or after it settled, shows at the next open.
TEST_F(InterfaceFiles, AChangedFileIsReadAgainAtTheNextOpen) {
    const std::string changed = [] {
        std::string text = kInterfaceText;
        // The 19 characters replaced are "serial = " and ten of number. Size alone therefore
        // cannot give the change away, and the serial_copy line does not match the search.
        text.replace(text.find("serial = 0x00A1B2C3"), 19, "serial = 0x00A1B2C4");  // the same size
        return text;
    }();
    // The first two change the interface file and the last two the camera file it names, which has
    // to be noticed although img0.iid itself stays the same.
    enum class Change { kInPlace, kRenamedOver, kCameraRemoved, kCameraNoLonger };
    const struct {
        const char* row;
        Change change;
        bool settle;  // the files are older than the clock's tick when read
    } rows[] = {
        {"rewritten in place, at once", Change::kInPlace, false},
        {"rewritten in place, settled", Change::kInPlace, true},
        {"renamed over, at once", Change::kRenamedOver, false},
        {"renamed over, settled", Change::kRenamedOver, true},
        {"camera removed, settled", Change::kCameraRemoved, true},
        {"camera no longer one, settled", Change::kCameraNoLonger, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        // Undoes the row before, which may have changed the serial, or removed or rewritten the
        // camera file.
        SetUp();
        // Without the pause the change can fall within the same clock tick as the first write,
        // where the file's time may not tell the two apart.
        if (row.settle) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // The second pass opens unchanged files, where a kept parse may be used, and must give the
        // same description as the first.
        for (int open = 0; open < 2; ++open) {  // read, and read again unchanged
            InterfaceFile* file = nullptr;
            ASSERT_EQ(imgrOpenInterfaceName(&file, "img0.iid"), 0);
            EXPECT_EQ(file->description->serialNumber, 0x00A1B2C3u);
            EXPECT_NE(file->description->camera[0], nullptr);
            EXPECT_EQ(imgrDispose(file), 0);
        }
        switch (row.change) {
        case Change::kInPlace: {
            // The stream closes when the block is left, so the new text is on disk before the next
            // open.
            std::ofstream out(folder_.File("img0.iid"), std::ios::binary | std::ios::trunc);
            out << changed;
            break;
        }
        case Change::kRenamedOver:
            folder_.Write("img0.new", changed);
            // Puts a different file under the old name, where the row before wrote into the
            // existing one.
            ASSERT_TRUE(kru::platform::RenameReplacing(folder_.File("img0.new"), folder_.File("img0.iid")));
            break;
        case Change::kCameraRemoved: ASSERT_EQ(0, std::remove(folder_.File("area-scan.icd").c_str())); break;
        case Change::kCameraNoLonger: {
            std::ofstream out(folder_.File("area-scan.icd"), std::ios::binary | std::ios::trunc);
            out << "[lens]\nwidth = 640\n";
            break;
        }
        }
        const bool interfaceChanged = row.change == Change::kInPlace || row.change == Change::kRenamedOver;
        InterfaceFile* file = nullptr;
        ASSERT_EQ(imgrOpenInterfaceName(&file, "img0.iid"), 0);
        EXPECT_EQ(file->description->serialNumber, interfaceChanged ? 0x00A1B2C4u : 0x00A1B2C3u);
        // One flag serves both checks because each row changes just one file: a changed interface
        // file leaves the camera usable, and a changed camera file leaves the serial as it was but
        // makes its pointer null.
        EXPECT_EQ(file->description->camera[0] != nullptr, interfaceChanged);
        EXPECT_EQ(imgrDispose(file), 0);
    }
}

// A save starts from the file as it is on disk when saved: a change made
// by another program while the file was open stays, however it was made and
// however old the file was when it was opened.
TEST_F(InterfaceFiles, SaveKeepsWhatChangedOnDiskWhileOpen) {
    const std::string changed = [] {
        std::string text = kInterfaceText;
        text.replace(text.find("owner = lab 2"), 13, "owner = lab 3");  // the same size
        return text;
    }();
    const struct {
        const char* row;
        bool renamedOver;
        bool settle;
    } rows[] = {
        {"rewritten in place, at once", false, false},
        {"rewritten in place, settled", false, true},
        {"renamed over, at once", true, false},
        {"renamed over, settled", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        SetUp();
        if (row.settle) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        InterfaceFile* file = nullptr;
        ASSERT_EQ(imgrOpenInterfaceName(&file, "img0.iid"), 0);
        if (row.renamedOver) {
            folder_.Write("img0.new", changed);
            ASSERT_TRUE(kru::platform::RenameReplacing(folder_.File("img0.new"), folder_.File("img0.iid")));
        } else {
            std::ofstream out(folder_.File("img0.iid"), std::ios::binary | std::ios::trunc);
            out << changed;
        }
        file->description->serialNumber = 0x42;
        ASSERT_EQ(imgrSaveInterface(file, "img0.iid"), 0);
        EXPECT_EQ(imgrDispose(file), 0);
        std::string expected = changed;
        expected.replace(expected.find("serial = 0x00A1B2C3"), 19, "serial = 0x00000042");
        EXPECT_EQ(folder_.Read("img0.iid"), expected);
    }
}

TEST(InterfaceFolder, DefaultsToPixoBelowTheWindowsDirectory) {
    kru::test::ScratchFolder windows;
    kru::launch::ScopedEnv windir("KRU_WINDIR", windows.path());  // read by the native layer only
    // The variable has to be unset, since a folder named there would be used in place of the
    // default.
    kru::launch::ScopedEnv data("PIXO_DATA_DIR", std::nullopt);
    char directory[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(directory, MAX_PATH);
    ASSERT_GT(length, 0u);
    // GetWindowsDirectoryA returns the size it needs when the buffer is too small, so a length of
    // MAX_PATH or more would mean that directory holds no path.
    ASSERT_LT(length, static_cast<UINT>(MAX_PATH));
    const std::filesystem::path folder = std::filesystem::path(std::string(directory, length)) / "PIXO";
    std::filesystem::create_directories(folder);
    // The folder may be the system's own where KRU_WINDIR has no effect, so a random name keeps
    // clear of files already there.
    const std::string name = "kru-default-" + std::to_string(std::random_device()()) + ".iid";
    { std::ofstream(folder / name) << "[interface]\ntype = 1\nserial = 77\n"; }
    InterfaceFile* file = nullptr;
    // EXPECT and not ASSERT, so that a failed open still reaches the removal of the file below.
    EXPECT_EQ(imgrOpenInterfaceName(&file, name.c_str()), 0);
    if (file != nullptr) {
        EXPECT_EQ(file->description->serialNumber, 77u);
        EXPECT_EQ(imgrDispose(file), 0);
    }
    // Removes the one file made here and leaves the PIXO folder, which may have been there before.
    std::filesystem::remove(folder / name);
}

}  // namespace
