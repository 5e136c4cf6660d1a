// The payout statement's lines (print.txt and the archive), made here for
// the payout that writes them and for check that holds an archived statement
// to its payout's entry:
//
//   Tivorka platy
//   Dne: 5.3.1998 (Ctvrtek)
//   Cas: 09:07:03
//   ======================================================
//   Projekt: Hra
//   Cena/kus: 250,- Kc
//   Prodano: 120 ks
//   Hruby zisk: 30000,- Kc
//   ------------------------------------------------------
//   Jmeno a prijmeni                 Podil          Prijem
//   ------------------------------------------------------
//   Jan Novak                    60.000 %        16510 Kc     (one line an author)
//   ------------------------------------------------------
//   Celkem vyplaceno [bez postovneho]          17515,- Kc
//   ------------------------------------------------------   (no line end)
//
// Lines end with CR LF. The texts are the record's bytes (code page 437).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "numbers/real6.h"

inline constexpr std::string_view StatementTitle = "Tivorka platy";
inline constexpr std::string_view StatementColumnTitles = "Jmeno a prijmeni                 Podil          Prijem";
inline constexpr std::string_view StatementTotalTitle = "Celkem vyplaceno [bez postovneho]";
inline constexpr std::string_view StatementEqualsRule = "======================================================";
inline constexpr std::string_view StatementHyphenRule = "------------------------------------------------------";
// The lines of the header before the first author's: the title, date, time,
// rule, project, price, sold, gross, rule, column titles, rule.
inline constexpr size_t StatementHeaderLines = 11;

// The header's lines of the record's figures, each as its form is written
// (price and sold in whole crowns and pieces, as FixedForm(x, 0) makes them).
std::string StatementProjectLine(std::string_view project);
std::string StatementPriceLine(std::string_view price);
std::string StatementSoldLine(std::string_view sold);
// The total paid, in whole crowns.
std::string StatementTotalLine(std::string_view total);

// An author's line, without its line end: the name, the share (3 decimals,
// placed by the digits of its whole part) and what was paid. Made in buffer,
// whose room is kept from line to line.
std::string_view StatementAuthorLine(std::string& buffer, std::string_view name, const Real6& share, int32_t paid);

// The lines of a statement's text, without their line ends (CR LF, or LF
// alone).
std::vector<std::string_view> StatementTextLines(std::string_view text);
