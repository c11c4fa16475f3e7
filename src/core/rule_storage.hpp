// Storage for a rule of n nodes: two zero-filled vectors of n doubles, nodes
// first, obtained the fast way for large rules (see kelvor.cpp). Shared by the
// fast and the faithful whole rules and by the Python slices, so that all of
// them pay the same for their memory. Internal, not installed.
#ifndef KELVOR_RULE_STORAGE_HPP
#define KELVOR_RULE_STORAGE_HPP

#include <utility>
#include <vector>

namespace kelvor {
namespace detail {

// Throws std::length_error ("cannot create std::vector larger than max_size()")
// for n > 2^60 − 1 before allocating, std::bad_alloc when memory runs out.
std::pair<std::vector<double>, std::vector<double>> zeroed_rule(unsigned long n);

}  // namespace detail
}  // namespace kelvor

#endif  // KELVOR_RULE_STORAGE_HPP
