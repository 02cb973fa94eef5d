/*
 * Picks the known name closest to a mistyped word by scoring each candidate with an edit-distance
 * table and keeping the first lowest score under two cutoffs.
 */
#include "explorer/consolux/suggest.h"

#include <algorithm>

namespace kru::consolux {

namespace {

// Optimal string alignment distance: edits with a swap of two neighbours.
size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t replace = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> NearestName(const std::string& word, const std::vector<std::string>& names) {
    std::optional<std::string> nearest;
    size_t best = 3;
    for (const std::string& name : names) {
        const size_t distance = EditDistance(word, name);
        // "chekc" takes "check" at one swap, as 2 < 5; a 4-letter word gets no name 2 edits away,
        // as 4 < 4 fails.
        if (distance < best && distance * 2 < word.size()) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

}  // namespace kru::consolux
