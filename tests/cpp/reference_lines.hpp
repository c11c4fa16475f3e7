// Reading the reference data files of tests/data written by the sweeps
// (tools/jacobi_sweep.py, tools/hermite_laguerre_sweep.py): whitespace-separated
// fields, '#' comments, doubles in float.hex (or repr) form, gzipped or not.
#ifndef KELVOR_TESTS_REFERENCE_LINES_HPP
#define KELVOR_TESTS_REFERENCE_LINES_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvor_tests {

// The fields of one data line; none for a comment or an empty line.
inline std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> row;
    if (line.empty() || line[0] == '#') return row;
    std::istringstream fields(line);
    for (std::string f; fields >> f;) row.push_back(f);
    return row;
}

// The fields of every data line of the file at `path`.
inline std::vector<std::vector<std::string>> lines_of(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> row = fields_of(line);
        if (!row.empty()) lines.push_back(row);
    }
    return lines;
}

// The same for a file that may be gzipped, read through `gzip -dcf`.
inline std::vector<std::vector<std::string>> compressed_lines_of(const std::string& path) {
    const std::string command = "gzip -dcf '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    std::vector<std::vector<std::string>> lines;
    if (pipe == nullptr) return lines;
    std::string line;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        line += buffer;
        if (line.back() != '\n') continue;  // a line longer than the buffer
        std::vector<std::string> row = fields_of(line);
        if (!row.empty()) lines.push_back(row);
        line.clear();
    }
    pclose(pipe);
    return lines;
}

// The same for tests/data/<name>.
inline std::vector<std::vector<std::string>> reference_lines(const std::string& name) {
    return lines_of(std::string(KELVOR_TEST_DATA) + "/" + name);
}

inline double parse_double(const std::string& s) { return std::strtod(s.c_str(), nullptr); }
inline unsigned long parse_order(const std::string& s) {
    return std::strtoul(s.c_str(), nullptr, 10);
}

// The distance between two finite doubles in units in the last place of b.
inline double ulps_apart(double a, double b) {
    if (a == b) return 0.0;
    const double gap = std::nextafter(std::fabs(b), INFINITY) - std::fabs(b);
    return std::fabs(a - b) / gap;
}

// The number of doubles from a to b, both of one sign or zero (infinities
// equal); the largest count for values of opposite signs.
inline std::int64_t doubles_apart(double a, double b) {
    if (a == b) return 0;
    std::int64_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    if ((ia < 0) != (ib < 0)) return INT64_MAX;
    return std::llabs(ia - ib);
}

}  // namespace kelvor_tests

#endif  // KELVOR_TESTS_REFERENCE_LINES_HPP
