/*
 * Folds names byte by byte through FoldCase, so their length never changes.
 */
#include "boards/name_case.h"

#include "platform/cp1252.h"

std::string FoldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = static_cast<char>(kru::cp1252::FoldCase(static_cast<uint8_t>(c)));
    return folded;
}
