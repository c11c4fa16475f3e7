// The map of a rule from its family's standard domain onto the caller's:
// t = shift + stretch·x for the nodes, and one factor for the weights,
// stretch^(1 + the sum of the weight function's exponents) (with the
// orientation's sign on an interval). Pure arithmetic on positions, the same
// for a slice as for the whole rule; the checks of a and b, loc and scale and
// their messages stay with the bindings. Internal, not installed.
#ifndef KELVOR_FAMILIES_DOMAIN_MAP_HPP
#define KELVOR_FAMILIES_DOMAIN_MAP_HPP

#include "families/registry.hpp"

namespace kelvor::families {

struct DomainMap {
    double shift;    // the image of x = 0: mid of an interval, loc
    double stretch;  // half the interval's width, scale
    // The image of the domain, in ascending order: nodes are held within it
    // (the rounded shift and stretch can miss an end by a hair), and the fixed
    // ends of the family are put exactly on it.
    double lo;
    double hi;
    double weight_factor;

    // [−1, 1] onto itself, or loc 0 and scale 1: the rule keeps every bit
    // (−0.0 included).
    bool identity() const noexcept {
        return shift == 0.0 && stretch == 1.0 && weight_factor == 1.0;
    }
};

// stretch^power, exactly stretch for power 1 (every family whose weight
// function has no exponent): the weights then take one rounding, as they
// always have.
double weight_scale(double stretch, double power) noexcept;

// [−1, 1] onto the interval from a to b: shift (a + b)/2, or a/2 + b/2 when
// the sum overflows, each step rounded once; stretch |b − a|/2; the weights
// times sign·stretch^power, sign −1 when a > b (the oriented integral).
// Requires a and b finite with b − a finite.
DomainMap interval_map(double a, double b, double power) noexcept;

// The half-line [0, ∞) onto [loc, ∞), or the real line onto itself, by
// t = loc + scale·x; the weights times scale^power. Requires loc finite and
// scale finite above 0.
DomainMap location_scale_map(Domain domain, double loc, double scale, double power) noexcept;

// Maps `length` positions of a rule of order n of `family`, the first at
// position `start`, in place: x·stretch, then + shift, each rounded once, in
// that order (the bits do not depend on the evaluation order), held within
// [lo, hi]; the family's fixed ends exactly lo and hi; w·weight_factor, or
// for weights stored as ln w, ln w + ln |weight_factor| (the scaled form
// scales as w does: the weight function's factor moves with the nodes).
void map_positions(const DomainMap& map, const Family& family, unsigned long n, unsigned long start,
                   unsigned long length, double* x, double* w,
                   engine::WeightForm form = engine::WeightForm::plain) noexcept;

}  // namespace kelvor::families

#endif  // KELVOR_FAMILIES_DOMAIN_MAP_HPP
