/*
 * Converts a registry export in REGEDIT4 text to JSON and compares the parsed result with the
 * expected values. One text holds a value of each kind the test covers, so a change to one
 * conversion shows up in a single comparison.
 */
#include "explorer/consolux/registry_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kru::consolux {
namespace {

// Each value's data as its type gives it: texts, numbers, lists.
TEST(RegistryJson, ValuesTypedNumbersAsNumbers) {
    // A text's closing zero byte is dropped, so 25,41,25,00 becomes "%A%". A zero inside a REG_SZ
    // cannot be shown as text, so 61,00,62,00 comes out as the list of its bytes, closing zero
    // included. The single bytes e9 and ef must become U+00E9 and U+00EF, since JSON is Unicode.
    const std::string text =
        "REGEDIT4\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n"
        "@=\"default\"\n"
        "\"sn a1b2c3\"=\"img0\"\n"
        "\"Flag\"=dword:0000002a\n"
        "\"Big\"=dword:ffffffff\n"
        "\"Bytes\"=hex:01,ff\n"
        "\"Path\"=hex(2):25,41,25,00\n"
        "\"List\"=hex(7):61,00,62,63,00,00\n"
        "\"Zero inside\"=hex(1):61,00,62,00\n"
        "\"Caf\xe9\"=\"na\xefve\"\n\n"
        "[HKEY_CURRENT_USER\\Empty]\n\n";
    const nlohmann::json document = nlohmann::json::parse(FormatRegistryJson(text));
    EXPECT_EQ(document["format"], "consolux-registry");
    EXPECT_EQ(document["version"], 1);
    ASSERT_EQ(document["keys"].size(), 2u);
    EXPECT_EQ(document["keys"][0]["path"], "HKEY_LOCAL_MACHINE\\SOFTWARE\\X");
    const nlohmann::json expected = nlohmann::json::parse(R"([
        {"name": "", "type": "REG_SZ", "data": "default"},
        {"name": "sn a1b2c3", "type": "REG_SZ", "data": "img0"},
        {"name": "Flag", "type": "REG_DWORD", "data": 42},
        {"name": "Big", "type": "REG_DWORD", "data": 4294967295},
        {"name": "Bytes", "type": "REG_BINARY", "data": [1, 255]},
        {"name": "Path", "type": "REG_EXPAND_SZ", "data": "%A%"},
        {"name": "List", "type": "REG_MULTI_SZ", "data": ["a", "bc"]},
        {"name": "Zero inside", "type": "REG_SZ", "data": [97, 0, 98, 0]},
        {"name": "Caf\u00e9", "type": "REG_SZ", "data": "na\u00efve"}])");
    EXPECT_EQ(document["keys"][0]["values"], expected);
    EXPECT_EQ(document["keys"][1], nlohmann::json::parse(R"({"path": "HKEY_CURRENT_USER\\Empty", "values": []})"));
    // Data of no known form must raise an error, not be left out of the document.
    EXPECT_THROW(FormatRegistryJson("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"a\"=frob\n"), std::runtime_error);
}

}  // namespace
}  // namespace kru::consolux
