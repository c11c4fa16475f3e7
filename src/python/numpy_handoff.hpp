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

#include "engine/rule_engine.hpp"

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

// The same for storage obtained without a zero-fill (engine::fresh_rule), every
// element written: one capsule owns both buffers and frees them with the last
// array or view. An empty rule becomes two arrays of NumPy's own.
inline pybind11::tuple hand_to_numpy(kelvor::engine::FreshRule&& computed) {
    if (computed.size == 0)
        return pybind11::make_tuple(pybind11::array_t<double>(0), pybind11::array_t<double>(0));
    auto holder = std::make_unique<kelvor::engine::FreshRule>(std::move(computed));
    pybind11::capsule owner(holder.get(),
                            [](void* p) { delete static_cast<kelvor::engine::FreshRule*>(p); });
    kelvor::engine::FreshRule* rule = holder.release();  // the capsule owns it from here on
    const auto view = [&](double* data) {
        return pybind11::array_t<double>({rule->size}, {sizeof(double)}, data, owner);
    };
    return pybind11::make_tuple(view(rule->x.get()), view(rule->w.get()));
}

// The weights' buffer of a fresh rule alone, for a result computed over it in
// place: the nodes' buffer is given back at once instead of living as long as
// the array.
inline pybind11::array_t<double> hand_weights_to_numpy(kelvor::engine::FreshRule&& computed) {
    if (computed.size == 0) return pybind11::array_t<double>(0);
    computed.x.reset();
    auto holder = std::make_unique<kelvor::engine::FreshRule>(std::move(computed));
    pybind11::capsule owner(holder.get(),
                            [](void* p) { delete static_cast<kelvor::engine::FreshRule*>(p); });
    kelvor::engine::FreshRule* rule = holder.release();  // the capsule owns it from here on
    return pybind11::array_t<double>({rule->size}, {sizeof(double)}, rule->w.get(), owner);
}

}  // namespace kelvor_py

#endif  // KELVOR_NUMPY_HANDOFF_HPP
