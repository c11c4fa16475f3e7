// The generated constants of the Gauss–Lobatto and Gauss–Radau evaluator
// (tables.inc), with internal linkage in every translation unit that reads them.
#ifndef KELVOR_FAMILIES_ENDPOINT_TABLES_HPP
#define KELVOR_FAMILIES_ENDPOINT_TABLES_HPP

namespace kelvor::faithful_detail {
namespace {

#include "families/endpoint/tables.inc"

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_FAMILIES_ENDPOINT_TABLES_HPP
