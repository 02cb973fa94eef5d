/*
 * Builds a machine out of a folder, environment variables and registry keys, lets a test shape it
 * before a pass and reads it back afterwards. The constructor creates the data and Windows folders
 * and points the environment at them and at the board list, so it has to run before the code under
 * test. No registry key is written until SetMap or SetFlag is called, which is how a test gets a
 * machine without a driver key.
 */
#include "board_machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/environment.h"
#include "platform/pixocfm.h"

namespace kru::test {

namespace fs = std::filesystem;

namespace {

// Ten characters at any value, which fit the buffer with their terminator: 5 becomes 0x00000005.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

// Found by gtest through argument-dependent lookup, so a failed comparison prints the fields
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const InterfaceFileState& state) {
    return out << "{type " << Hex(state.type) << ", serial " << Hex(state.serial) << ", copy " << Hex(state.serialCopy)
               << "}";
}

BoardMachine::BoardMachine() {
    fs::create_directories(dataDir());
    fs::create_directories(windowsDir());
    environment_.Set("PIXO_BOARDS", folder_.File("boards.ini"));
    environment_.Set("PIXO_DATA_DIR", dataDir());
    environment_.Set("KRU_WINDIR", windowsDir());
    // Leaves a list without boards for tests that never call SetBoards.
    SetBoards({});
}

BoardMachine::~BoardMachine() = default;

// Sections are numbered in vector order, which the tests rely on as the order of enumeration. bus
// and fail are written only when not empty.
void BoardMachine::SetBoards(const std::vector<BoardEntry>& boards, const std::string& bus) {
    std::string text;
    if (!bus.empty()) text += "[bus]\n" + bus + "\n";
    for (size_t i = 0; i < boards.size(); ++i) {
        text += "[board" + std::to_string(i) + "]\nserial = " + std::to_string(boards[i].serial) +
                "\npciid = " + Hex(boards[i].pciId) + "\nrevision = " + std::to_string(boards[i].revision) + "\n";
        if (!boards[i].fail.empty()) text += "fail = " + boards[i].fail + "\n";
    }
    folder_.Write("boards.ini", text);
}

void BoardMachine::SetMap(const RegValues& values) {
    // CurrentVersion has to match the version in the map's path, here and in Map.
    WriteKey(HKEY_LOCAL_MACHINE, kDriverKeyPath, {Sz("CurrentVersion", "2.1")});
    WriteKey(HKEY_LOCAL_MACHINE, ConfigurationKeyPath("2.1"), values);
}

std::optional<RegValues> BoardMachine::Map() const { return ReadKey(HKEY_LOCAL_MACHINE, ConfigurationKeyPath("2.1")); }

void BoardMachine::SetFlag(uint32_t value) {
    WriteKey(HKEY_CURRENT_USER, kHostFlagKeyPath, {Dword("RunResourceExperts", value)});
}

std::optional<RegValues> BoardMachine::Flag() const { return ReadKey(HKEY_CURRENT_USER, kHostFlagKeyPath); }

void BoardMachine::WriteInterfaceFile(const std::string& name, const InterfaceFileState& state) {
    kru::launch::WriteWholeFile(dataDir() + "/" + name, "; written by the test\n[interface]\ntype = " +
                                                            Hex(state.type) + "\nserial = " + Hex(state.serial) +
                                                            "\nserial_copy = " + Hex(state.serialCopy) + "\n");
}

std::optional<InterfaceFileState> BoardMachine::ReadInterfaceFile(const std::string& name) const {
    UniqueInterfaceFile file;
    if (imgrOpenInterfaceName(file.put(), name.c_str()) != 0 || !file) return std::nullopt;
    const InterfaceDescription& description = *file.get()->description;
    // The marker keeps a missing secondary block from looking like a copy of 0.
    return InterfaceFileState{description.interfaceType, description.serialNumber,
                              description.secondary ? description.secondary->serialCopy : 0xdeadbeef};
}

std::vector<std::string> BoardMachine::DataFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dataDir())) names.push_back(entry.path().filename().string());
    // directory_iterator gives no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string BoardMachine::FileIdentity(const std::string& name) const {
    const std::string path = dataDir() + "/" + name;
    struct stat status {};
    // The result is not checked; with the struct zeroed, a file that is not there has inode 0.
    stat(path.c_str(), &status);
    return std::to_string(status.st_ino) + ":" + kru::launch::ReadWholeFile(path);
}

std::optional<std::vector<std::string>> BoardMachine::LastInterface() const {
    const std::string path = windowsDir() + "/pixoconf.ini";
    if (!fs::exists(path)) return std::nullopt;
    std::istringstream text(kru::launch::ReadWholeFile(path));
    std::vector<std::string> items;
    std::string line;
    bool inSection = false;
    while (std::getline(text, line)) {
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        if (line.empty()) continue;
        if (line.front() == '[') {
            inSection = line == "[LastInterface]";
            // Not ASSERT, which cannot return from a function that has a result.
            EXPECT_TRUE(inSection) << "unexpected section " << line;
            continue;
        }
        EXPECT_TRUE(inSection) << "item outside [LastInterface]: " << line;
        // Makes items independent of spacing: "img0 = 5, img0.iid" becomes "img0=5,img0.iid".
        line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
        items.push_back(line);
    }
    return items;
}

}  // namespace kru::test
