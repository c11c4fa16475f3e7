// The generated tables of orders up to 100 (tables.inc, compiled once, into
// legendre.cpp), for the other evaluators that read them. Internal.
#ifndef KELVOR_FAMILIES_LEGENDRE_TABLES_HPP
#define KELVOR_FAMILIES_LEGENDRE_TABLES_HPP

#include "kelvor/kelvor.hpp"

namespace kelvor::detail {

// The correctly rounded angle θ and weight of node k, 1 ≤ k ≤ ⌊n/2⌋ (counted
// from x = +1, so never the centre of an odd order), of the order 2 ≤ n ≤ 100.
QuadPair tabulated_node(unsigned long n, unsigned long k) noexcept;

}  // namespace kelvor::detail

#endif  // KELVOR_FAMILIES_LEGENDRE_TABLES_HPP
