// One node of a Gauss rule on an infinite interval, with its weight in the
// three forms that stay meaningful when the weights leave the double range.
#ifndef KELVOR_FAMILIES_GAUSS_NODE_HPP
#define KELVOR_FAMILIES_GAUSS_NODE_HPP

namespace kelvor {

struct GaussNode {
    double x;
    // The nearest double to the weight: subnormal, or 0 when the exact weight
    // is below half the smallest subnormal.
    double weight;
    double log_weight;  // ln w, always finite
    // w times the reciprocal of the weight function's exponential factor
    // (w·e^{x²} for Hermite, w·e^{x} for Laguerre): near the spacing of the nodes.
    double scaled_weight;
    // Set when the stated error bound leaves doubt about the rounding of one of
    // the values: they are then within one ulp but not certified nearest.
    bool in_doubt;
};

}  // namespace kelvor

#endif  // KELVOR_FAMILIES_GAUSS_NODE_HPP
