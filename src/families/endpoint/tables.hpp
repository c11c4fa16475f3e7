// The generated constants of the Gauss–Lobatto and Gauss–Radau evaluator
// (tables.inc), with internal linkage in every translation unit that reads them.
#ifndef KELVOR_ENDPOINT_TABLES_HPP
#define KELVOR_ENDPOINT_TABLES_HPP

namespace kelvor::faithful_detail {
namespace {

#include "endpoint/tables.inc"

}  // namespace
}  // namespace kelvor::faithful_detail

#endif  // KELVOR_ENDPOINT_TABLES_HPP
