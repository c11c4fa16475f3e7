// Hands a computed rule to NumPy without copying: the two vectors move into one
// heap holder owned by an unnamed capsule, which is the base of both arrays and
// frees the holder (weights, then nodes, then itself) when the last array or
// view referring to it is released. Empty vectors become arrays of NumPy's own
// with no base.
#ifndef KELVOR_NUMPY_HANDOFF_HPP
#define KELVOR_NUMPY_HANDOFF_HPP

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <utility>
#include <vector>

namespace kelvor_py {

using Rule = std::pair<std::vector<double>, std::vector<double>>;

inline pybind11::array_t<double> view_of(std::vector<double>& v, const pybind11::capsule& base) {
    return pybind11::array_t<double>({v.size()}, {sizeof(double)}, v.data(), base);
}

inline pybind11::tuple hand_to_numpy(Rule&& computed) {
    auto holder = std::make_unique<Rule>(std::move(computed));
    pybind11::capsule owner(holder.get(), [](void* p) { delete static_cast<Rule*>(p); });
    Rule* rule = holder.release();  // the capsule owns it from here on
    pybind11::array_t<double> nodes = view_of(rule->first, owner);
    pybind11::array_t<double> weights = view_of(rule->second, owner);
    return pybind11::make_tuple(nodes, weights);
}

}  // namespace kelvor_py

#endif  // KELVOR_NUMPY_HANDOFF_HPP
