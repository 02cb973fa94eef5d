// "Did you mean": the known name nearest a word a user mistyped.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kru::consolux {

// The name of `names` fewest single-character edits (insert, delete,
// replace, swap of two neighbours) away from `word`, when that is a near
// miss: at most 2 edits, and fewer than half the word's length; the first
// such name on a tie. Nothing for a word that is no near miss of any.
std::optional<std::string> NearestName(const std::string& word, const std::vector<std::string>& names);

}  // namespace kru::consolux
