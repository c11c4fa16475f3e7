// The generated tables of the faithful evaluator (tables.inc), with internal
// linkage in every translation unit that reads them.
#ifndef KELVOR_FAMILIES_LEGENDRE_FAITHFUL_TABLES_HPP
#define KELVOR_FAMILIES_LEGENDRE_FAITHFUL_TABLES_HPP

namespace kelvor::faithful_detail {
namespace {

#include "families/legendre/faithful/tables.inc"

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAMILIES_LEGENDRE_FAITHFUL_TABLES_HPP
