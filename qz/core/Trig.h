// sin, cos and tan for the expression evaluator that reduce their argument by pi/2 exactly, so every
// finite argument answers within an ulp or so on every C library. The Windows C library's routines
// reduce with the x87's 66-bit pi: sin(pi) loses most of its digits and sin(1e22) has the wrong sign.
#pragma once

namespace qz {

// NaN for infinities and NaN, like the C functions.
double trigSin(double x);
double trigCos(double x);
double trigTan(double x);

namespace trig_detail {

// x = quadrant * pi/2 + (hi + lo), with |hi + lo| <= pi/4 and lo below an ulp of hi; quadrant is 0..3.
struct ReducedAngle {
    int quadrant;
    double hi;
    double lo;
};

// For finite x.
ReducedAngle reduceByHalfPi(double x);

} // namespace trig_detail
} // namespace qz
