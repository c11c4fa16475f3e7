// Reading the reference data files of tests/data written by
// tools/jacobi_sweep.py: whitespace-separated fields, '#' comments, doubles
// in float.hex (or repr) form.
#ifndef KELVOR_TESTS_REFERENCE_LINES_HPP
#define KELVOR_TESTS_REFERENCE_LINES_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvor_tests {

// The fields of every data line of the file at `path`.
inline std::vector<std::vector<std::string>> lines_of(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string f; fields >> f;) row.push_back(f);
        lines.push_back(row);
    }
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

}  // namespace kelvor_tests

#endif  // KELVOR_TESTS_REFERENCE_LINES_HPP
