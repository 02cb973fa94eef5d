// Turns the refresh benchmark's JSON output into the tables of
// docs/performance.md (Markdown, on stdout) and a gnuplot data file.
//
// usage: bench_report RESULTS.json BOARDS.dat [VALUES.dat]
//
// Per case (known or new boards, key size) the rows give the time per
// refresh, per board, and per board added since the previous board count,
// which shows how the cost grows; a second table gives, per board count, the
// time at each key size and what each value of the configuration key beyond
// 10 adds. Where the run was repeated, the median is taken. BOARDS.dat has
// one row per board count: boards, then the milliseconds per refresh of
// known/10, known/1000, known/10000, new/10 and new/1000 values; VALUES.dat
// one row per key size: values, then the milliseconds per refresh of 1, 10
// and 50 known boards ("NaN" where missing). Exit code 1 when a file cannot
// be read or written or holds no results, or when a benchmark reported an
// error.
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <tuple>

namespace {

struct Key {
    bool known;
    int values;
    int boards;
    // Known boards first, then by key size, then by board count.
    bool operator<(const Key& other) const {
        return std::make_tuple(!known, values, boards) < std::make_tuple(!other.known, other.values, other.boards);
    }
};

double ToMilliseconds(double time, const std::string& unit) {
    if (unit == "ns") return time / 1e6;
    if (unit == "us") return time / 1e3;
    if (unit == "ms") return time;
    if (unit == "s") return time * 1e3;
    throw std::runtime_error("unknown time unit " + unit);
}

std::map<Key, double> ReadResults(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    const nlohmann::json document = nlohmann::json::parse(in);
    std::map<Key, double> iterations;
    std::map<Key, double> medians;
    for (const nlohmann::json& run : document.at("benchmarks")) {
        const std::string name = run.at("name").get<std::string>();
        if (run.value("error_occurred", false)) {
            throw std::runtime_error(name + ": " + run.value("error_message", std::string("error")));
        }
        const bool known = name.rfind("RefreshKnownBoards", 0) == 0;
        if (!known && name.rfind("RefreshNewBoards", 0) != 0) continue;
        const Key key{known, run.at("values").get<int>(), run.at("boards").get<int>()};
        const double ms = ToMilliseconds(run.at("real_time").get<double>(), run.at("time_unit").get<std::string>());
        const std::string type = run.value("run_type", std::string("iteration"));
        if (type == "aggregate") {
            if (run.value("aggregate_name", std::string()) == "median") medians[key] = ms;
        } else if (iterations.count(key) == 0) {
            iterations[key] = ms;
        }
    }
    for (const auto& [key, ms] : medians) iterations[key] = ms;
    if (iterations.empty()) throw std::runtime_error(path + " holds no refresh results");
    return iterations;
}

std::string Milliseconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, ms >= 100 ? "%.0f" : ms >= 10 ? "%.1f" : "%.2f", ms);
    return text;
}

void PrintTables(const std::map<Key, double>& results) {
    std::printf("| boards | map | key values | ms per refresh | ms per board | ms per added board |\n");
    std::printf("|---:|---|---:|---:|---:|---:|\n");
    const Key* previous = nullptr;
    for (const auto& entry : results) {
        const Key& key = entry.first;
        std::string added = "";
        if (previous != nullptr && previous->known == key.known && previous->values == key.values) {
            added = Milliseconds((entry.second - results.at(*previous)) / (key.boards - previous->boards));
        }
        std::printf("| %d | %s | %d | %s | %s | %s |\n", key.boards, key.known ? "known" : "new", key.values,
                    Milliseconds(entry.second).c_str(), Milliseconds(entry.second / key.boards).c_str(), added.c_str());
        previous = &entry.first;
    }

    // The same boards at every key size: what each further value of the
    // configuration key adds, from 10 values to the largest key.
    std::map<std::pair<bool, int>, std::map<int, double>> byValues;
    std::set<int> sizes;
    for (const auto& [key, ms] : results) {
        byValues[{!key.known, key.boards}][key.values] = ms;
        sizes.insert(key.values);
    }
    std::printf("\n| boards | map |");
    for (int values : sizes) std::printf(" ms, %d values |", values);
    std::printf(" ms per added value |\n|---:|---|");
    for (size_t i = 0; i <= sizes.size(); ++i) std::printf("---:|");
    std::printf("\n");
    for (const auto& [which, times] : byValues) {
        const auto small = times.find(10);
        const auto large = std::prev(times.end());
        if (small == times.end() || large->first <= 10) continue;
        std::printf("| %d | %s |", which.second, which.first ? "new" : "known");
        for (int values : sizes) {
            const auto found = times.find(values);
            std::printf(" %s |", found == times.end() ? "" : Milliseconds(found->second).c_str());
        }
        std::printf(" %.4f |\n", (large->second - small->second) / (large->first - 10));
    }
}

// One row per value of `rowOf`, one column per case; NaN where missing.
template <class RowOf, class Column>
void WriteColumns(const std::map<Key, double>& results, const std::string& path, const std::string& heading,
                  RowOf rowOf, const std::vector<Column>& columns, Column (*columnOf)(const Key&)) {
    std::map<int, std::map<Column, double>> rows;
    for (const auto& [key, ms] : results) rows[rowOf(key)][columnOf(key)] = ms;
    std::ofstream out(path);
    out << "# " << heading << " (ms per refresh)\n";
    for (const auto& [row, cases] : rows) {
        out << row;
        for (const Column& column : columns) {
            const auto found = cases.find(column);
            out << ' ';
            if (found == cases.end()) {
                out << "NaN";
            } else {
                out << found->second;
            }
        }
        out << '\n';
    }
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::pair<bool, int> MapAndValues(const Key& key) { return {key.known, key.values}; }
std::pair<bool, int> MapAndBoards(const Key& key) { return {key.known, key.boards}; }

void WritePlotData(const std::map<Key, double>& results, const std::string& boardsPath, const std::string& valuesPath) {
    WriteColumns(
        results, boardsPath, "boards known/10 known/1000 known/10000 new/10 new/1000",
        [](const Key& key) { return key.boards; },
        std::vector<std::pair<bool, int>>{{true, 10}, {true, 1000}, {true, 10000}, {false, 10}, {false, 1000}},
        MapAndValues);
    if (valuesPath.empty()) return;
    WriteColumns(
        results, valuesPath, "values known:1 known:10 known:50", [](const Key& key) { return key.values; },
        std::vector<std::pair<bool, int>>{{true, 1}, {true, 10}, {true, 50}}, MapAndBoards);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_report RESULTS.json BOARDS.dat [VALUES.dat]\n");
        return 1;
    }
    try {
        const std::map<Key, double> results = ReadResults(argv[1]);
        PrintTables(results);
        WritePlotData(results, argv[2], argc == 4 ? argv[3] : "");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_report: %s\n", error.what());
        return 1;
    }
}
