// The constants of the asymptotic node–weight formula above order 100, stored
// once for every evaluator (the fast one in pair_formula.hpp, the faithful one in
// faithful/expansion.hpp; the correction polynomials over them are in
// polynomials.hpp). Each list runs from the highest power down, the
// order in which Horner's rule consumes it; every value is the stored double,
// written as its shortest decimal.
#ifndef KELVOR_FAMILIES_LEGENDRE_ASYMPTOTIC_COEFFICIENTS_HPP
#define KELVOR_FAMILIES_LEGENDRE_ASYMPTOTIC_COEFFICIENTS_HPP

#include <array>
#include <cstddef>

namespace kelvor {
namespace coefficients {

// McMahon's expansion of j_{0,k} in u = 1/β, β = π(k − ¼): the doubles nearest
// the exact rationals of u¹⁷, u¹⁵, …, u³, u (a series in u² times u).
inline constexpr std::array<double, 9> kMcMahon = {
    50922546.24022268,     // 211026030732939549307449949/4144058895591014400
    -849353.5802991488,    // -3697238718425172707533/4353003041587200
    18690.476528232066,    // 423748443625564327/22671890841600
    -567.6444121351834,    // -8249725736393/14533263360
    25.336414797343906,    // 2092163573/82575360
    -1.824438767206101,    // -6277237/3440640
    0.24602864583333334,   // 3779/15360
    -0.08072916666666667,  // -31/384
    0.125,                 // 1/8
};

// J1(j_{0,k})² in e = 1/(k − ¼) (Hankel's expansion of J0 at McMahon's zero):
// the doubles nearest the coefficients of e¹⁹, e¹⁷, …, e⁵; the e³ coefficient
// vanishes exactly, and the leading one, of e, is kJ1SquaredLead.
inline constexpr std::array<double, 8> kJ1SquaredTail = {
    0.18539539820634562,      // 4047448388111980703/(2489344000 π^20)
    -0.026683739370232377,    // -169604793300440821/(7153090560 π^18)
    0.0049610142326888314,    // 3210742707811/(7188480 π^16)
    -0.001236323497271754,    // -171497088497/(15206400 π^14)
    0.0004337107191307463,    // 461797/(1152 π^12)
    -0.00022896990277211166,  // -172913/(8064 π^10)
    0.0001989243642459693,    // 151/(80 π^8)
    -0.00030338042971129027,  // -7/(24 π^6)
};
inline constexpr double kJ1SquaredLead = 0.20264236728467555;  // 2/π²

// Fitted corrections on 0 < α ≤ π/2 in a = α², used exactly as stored: A1..A3
// for the angle, W1..W3 for the weight. A1 approximates (α cos α − sin α)/(8α³)
// to a relative 1.2e-14; none of them is a truncated Taylor series (A1's constant
// term is not the double nearest −1/24, nor W1's a¹ term the one nearest −11/360).
inline constexpr std::array<double, 7> kA1 = {-1.2905299627428051e-12, 2.4072468586433013e-10,
                                              -3.1314865463599204e-08, 2.7557316896206124e-06,
                                              -0.00014880952371390914, 0.004166666666651934,
                                              -0.0416666666666663};
inline constexpr std::array<double, 7> kA2 = {
    2.20639421781871e-09,   -7.530367713737693e-08, 1.6196925945383627e-06, -2.53300326008232e-05,
    0.00028211688605756045, -0.002090222483878529,  0.008159722217729322};
inline constexpr std::array<double, 7> kA3 = {
    -2.9705822537552623e-08, 5.558453302237962e-07, -5.677978413568331e-06, 4.184981003295046e-05,
    -0.0002513952932839659,  0.0012865419854284513, -0.004160121656202043};
inline constexpr std::array<double, 10> kW1 = {
    -2.2090286104461664e-14, 2.3036572686037738e-12, -1.752577007354238e-10, 1.037560669279168e-08,
    -4.639686475532213e-07,  1.4964459362502864e-05, -0.0003262786595944122, 0.004365079365075981,
    -0.0305555555555553,     0.08333333333333333};
inline constexpr std::array<double, 9> kW2 = {
    3.631174121526548e-12,   7.676435450698932e-11,  -7.129128572336422e-09,
    2.1148388068594716e-07,  -3.818179186800454e-06, 4.659695306949684e-05,
    -0.00040729718561133575, 0.002689594356947297,   -0.011111111111121492};
inline constexpr std::array<double, 9> kW3 = {
    2.018267912567033e-09,   -4.386471225202067e-08, 5.088983472886716e-07,
    -3.9793331651913525e-06, 2.0055932639645834e-05, -4.228880592829212e-05,
    -0.00010564605025407614, -9.479693089585773e-05, 0.006569664899264848};

}  // namespace coefficients
}  // namespace kelvor

#endif  // KELVOR_FAMILIES_LEGENDRE_ASYMPTOTIC_COEFFICIENTS_HPP
