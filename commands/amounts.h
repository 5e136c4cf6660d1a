// Numbers from records as the commands write them for people and machines.
//
//   ShortestDecimal(share typed as 33.333, stored 33.33299999998416...) -> "33.333"
//   ShortestDecimal(25) -> "25"        ShortestDecimal(-5) -> "-5"
//   CrownsText(86.6657999999588...)  -> "86.67"
//   CrownsText(0.005) -> "0.01"        CrownsText(-0.005) -> "-0.01"
#pragma once

#include <string>

#include "numbers/real6.h"

// The shortest plain decimal (no exponent) that the record reader reads back
// as exactly this value: read as a number word and stored, it gives the same
// six bytes. Of two such decimals with as few digits, the one nearer the value.
std::string ShortestDecimal(const Real6& x);

// The value in crowns with 2 decimals, rounded half away from zero from the
// exact stored value (not from the 15 digits of its text form). Zero has no sign.
std::string CrownsText(const Real6& x);
// The same for an exact extended value (a sum of stored values).
std::string CrownsText(long double x);

// Pieces sold as a whole number, as the record view shows them: "140".
std::string PiecesText(const Real6& x);

// A sum of shares for a person: at most 6 decimals, no trailing zeros
// ("58.333"), and whether it is 100 % (to a millionth of a percent).
std::string ShareSumText(long double sum);
bool SharesSumToHundred(long double sum);
