// Turns the refresh benchmark's JSON output into the tables of
// docs/performance.md (Markdown, on stdout) and a gnuplot data file.
//
// usage: bench_report RESULTS.json PLOT.dat
//
// Per case (known or new boards, key size) the rows give the time per
// refresh, per board, and per board added since the previous board count,
// which shows how the cost grows; a second table gives what each value of
// the configuration key beyond 10 adds. Where the run was repeated, the median
// is taken. The data file has one row per board count: boards, then the
// milliseconds per refresh of known/10, known/1000, new/10 and new/1000
// values ("NaN" where missing). Exit code 1 when a file cannot be read or
// written or holds no results, or when a benchmark reported an error.
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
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
                    Milliseconds(entry.second).c_str(), Milliseconds(entry.second / key.boards).c_str(),
                    added.c_str());
        previous = &entry.first;
    }

    // The same boards with the small and the large key: what each further
    // value of the configuration key adds.
    std::printf("\n| boards | map | ms, 10 values | ms, 1000 values | ms per added value |\n");
    std::printf("|---:|---|---:|---:|---:|\n");
    for (const auto& [key, small] : results) {
        if (key.values != 10) continue;
        const auto large = results.find(Key{key.known, 1000, key.boards});
        if (large == results.end()) continue;
        std::printf("| %d | %s | %s | %s | %.3f |\n", key.boards, key.known ? "known" : "new",
                    Milliseconds(small).c_str(), Milliseconds(large->second).c_str(), (large->second - small) / 990);
    }
}

void WritePlotData(const std::map<Key, double>& results, const std::string& path) {
    std::map<int, std::map<std::pair<bool, int>, double>> rows;
    for (const auto& [key, ms] : results) rows[key.boards][{key.known, key.values}] = ms;
    std::ofstream out(path);
    out << "# boards known/10 known/1000 new/10 new/1000 (ms per refresh)\n";
    const std::pair<bool, int> columns[] = {{true, 10}, {true, 1000}, {false, 10}, {false, 1000}};
    for (const auto& [boards, cases] : rows) {
        out << boards;
        for (const auto& column : columns) {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_report RESULTS.json PLOT.dat\n");
        return 1;
    }
    try {
        const std::map<Key, double> results = ReadResults(argv[1]);
        PrintTables(results);
        WritePlotData(results, argv[2]);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_report: %s\n", error.what());
        return 1;
    }
}
