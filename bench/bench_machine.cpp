/*
 * Turns a shape into text files and makes them the machine the module sees. Board numbers from 0
 * up yield the serial numbers, and the board list, interface files and registry seed all derive
 * them from SerialOf, so they agree. The constructor writes the files first and sets the
 * environment variables last. The seed text is kept, so ResetRegistry can restore the same hive
 * between refreshes.
 */
#include "bench/bench_machine.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "boards/model_table.h"
#include "platform/file_replace.h"

namespace kru::bench {

namespace {

const char* const kDialogSettings[] = {"DiagDlg", "MaxBufDlg", "HistDlg", "RefreshMode", "HistoLogMode", "PropPages"};
constexpr unsigned kDialogSettingCount = sizeof kDialogSettings / sizeof kDialogSettings[0];

std::string Hex(uint32_t value, const char* format) {
    // The longest result, from "0x%08X", is 10 characters and a terminator; a longer format would
    // be cut off at 15 characters.
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    return text;
}

std::string BoardList(unsigned boards) {
    std::string text;
    for (unsigned k = 0; k < boards; ++k) {
        text += "[board" + std::to_string(k) + "]\n";
        text += "serial = " + Hex(BenchMachine::SerialOf(k), "0x%08X") + "\n";
        text += "pciid = " + Hex(ModelPciId(0), "0x%08X") + "\n";
        text += "revision = 1\n";
    }
    return text;
}

std::string InterfaceFile(unsigned board) {
    const std::string serial = Hex(BenchMachine::SerialOf(board), "0x%08X");
    std::string text = "[interface]\ntype = 0x1\nserial = " + serial + "\nserial_copy = " + serial + "\n";
    for (int channel = 0; channel < 4; ++channel) {
        text += "[channel" + std::to_string(channel) + "]\ncamera = area-scan.icd\n";
    }
    return text;
}

}  // namespace

std::string BenchRegistrySeed(const BenchMachineShape& shape) {
    // Values belong to the section above them, so the configuration section comes last here and
    // everything appended before the next heading lands in it.
    std::string text =
        "REGEDIT4\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT]\n"
        "\"CurrentVersion\"=\"2.1\"\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT\\2.1\\Configuration]\n";
    // A shape with fewer than six values gets only the first ones: 3 gives DiagDlg, MaxBufDlg and
    // HistDlg, and no stale entries below.
    for (unsigned i = 0; i < kDialogSettingCount && i < shape.values; ++i) {
        text += "\"" + std::string(kDialogSettings[i]) + "\"=dword:00000001\n";
    }
    if (shape.known) {
        for (unsigned k = 0; k < shape.boards; ++k) {
            // Written without prefix or leading zeros, unlike in the files: board 1 is "sn b00001"
            // here and 0x00B00001 there.
            text += "\"sn " + Hex(BenchMachine::SerialOf(k), "%x") + "\"=\"img" + std::to_string(k) + "\"\n";
        }
    }
    // Boards that were once installed: serials no installed board has, names
    // no installed board is given.
    for (unsigned i = kDialogSettingCount; i < shape.values; ++i) {
        // With 10 values, i runs from 6 to 9, giving "sn d00006" = "img1006" up to "sn d00009" =
        // "img1009". Two known boards would bring the key to 12 values.
        text += "\"sn " + Hex(0x00D00000u + i, "%x") + "\"=\"img" + std::to_string(1000 + i) + "\"\n";
    }
    text +=
        "\n[HKEY_CURRENT_USER\\Software\\Harnwick\\Consolux\\UserInterface]\n"
        "\"RunResourceExperts\"=dword:00000000\n";
    return text;
}

BenchMachine::BenchMachine(const BenchMachineShape& shape) : seed_(BenchRegistrySeed(shape)) {
    const std::string boards = folder_.Write("boards.ini", BoardList(shape.boards));
    const std::string data = folder_.File("data");
    const std::string windows = folder_.File("windows");
    for (const std::string& sub : {data, windows}) {
        std::error_code error;
        // create_directory also returns false, without an error code, when the folder already
        // exists, so that throws too.
        if (!std::filesystem::create_directory(sub, error)) throw std::runtime_error("cannot make " + sub);
    }
    kru::launch::WriteWholeFile(data + "/area-scan.icd", "[camera]\nmodel = AS-640\nwidth = 640\nheight = 480\n");
    for (unsigned k = 0; k < shape.boards; ++k) {
        kru::launch::WriteWholeFile(data + "/img" + std::to_string(k) + ".iid", InterfaceFile(k));
    }
    // Writes the first hive; folder_ and seed_ are already initialised at this point.
    ResetRegistry();

    const std::pair<const char*, std::string> values[] = {{"PIXO_BOARDS", boards},
                                                          {"PIXO_DATA_DIR", data},
                                                          {"KRU_REGISTRY", folder_.File("registry.reg")},
                                                          {"KRU_WINDIR", windows},
                                                          {"KRU_DEBUG_LOG", DebugLog()}};
    // Nothing in the environment has changed if an earlier step threw.
    for (const auto& [name, value] : values) environment_.Set(name, value);
}

// Members go in reverse order, so the environment is restored before folder_ is destroyed.
BenchMachine::~BenchMachine() = default;

void BenchMachine::ResetRegistry() const {
    // Must stay the path given in KRU_REGISTRY.
    const std::string hive = folder_.File("registry.reg");
    if (!kru::platform::WriteFileReplacing(hive, seed_)) throw std::runtime_error("cannot replace " + hive);
}

}  // namespace kru::bench
