// The exact decimal form of a finite value: every binary fraction has one.
#pragma once

#include <string>

// The exact decimal expansion of a finite value (every binary fraction has
// one): "0", "0.5", "-0.0000000000582076609134674072265625". No exponent, no
// rounding; at most 64 + 16384 digits, in practice a few dozen.
std::string ExactDecimalForm(long double x);
// The same by decimal limbs, for any magnitude: ExactDecimalForm takes it
// where 128 bits do not hold the digits (and tests compare the two).
std::string ExactDecimalFormByLimbs(long double x);
