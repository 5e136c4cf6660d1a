#include "base/cp437_fold.h"

#include "base/cp437.h"

namespace {

// The letters of U+00C0-U+024F and U+1E00-U+1EFF without their marks, one
// entry a character, sixteen a row: the letter without its marks, for a
// ligature or a letter usually written with two the first of them (Œ O, Þ T).
// The letters the code page holds with their marks (é, Ä, ñ, ƒ) have theirs
// too, for names compared without marks; typed, they stay themselves. '.'
// stands for a character the code page holds that has no marks to take off
// (Æ, ß, ÷); '?' for one that is no such letter (schwa, ezh, clicks, tone
// letters).
constexpr char LatinLetters[] =
    // U+00C0
    "AAAAAA.CEEEEIIII"  // 00C0  À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï
    "DNOOOOO?OUUUUYT."  // 00D0  Ð Ñ Ò Ó Ô Õ Ö × Ø Ù Ú Û Ü Ý Þ ß
    "aaaaaa.ceeeeiiii"  // 00E0  à á â ã ä å æ ç è é ê ë ì í î ï
    "dnooooo.ouuuuyty"  // 00F0  ð ñ ò ó ô õ ö ÷ ø ù ú û ü ý þ ÿ
    "AaAaAaCcCcCcCcDd"  // 0100  Ā ā Ă ă Ą ą Ć ć Ĉ ĉ Ċ ċ Č č Ď ď
    "DdEeEeEeEeEeGgGg"  // 0110  Đ đ Ē ē Ĕ ĕ Ė ė Ę ę Ě ě Ĝ ĝ Ğ ğ
    "GgGgHhHhIiIiIiIi"  // 0120  Ġ ġ Ģ ģ Ĥ ĥ Ħ ħ Ĩ ĩ Ī ī Ĭ ĭ Į į
    "IiIiJjKkqLlLlLlL"  // 0130  İ ı Ĳ ĳ Ĵ ĵ Ķ ķ ĸ Ĺ ĺ Ļ ļ Ľ ľ Ŀ
    "lLlNnNnNnnNnOoOo"  // 0140  ŀ Ł ł Ń ń Ņ ņ Ň ň ŉ Ŋ ŋ Ō ō Ŏ ŏ
    "OoOoRrRrRrSsSsSs"  // 0150  Ő ő Œ œ Ŕ ŕ Ŗ ŗ Ř ř Ś ś Ŝ ŝ Ş ş
    "SsTtTtTtUuUuUuUu"  // 0160  Š š Ţ ţ Ť ť Ŧ ŧ Ũ ũ Ū ū Ŭ ŭ Ů ů
    "UuUuWwYyYZzZzZzs"  // 0170  Ű ű Ų ų Ŵ ŵ Ŷ ŷ Ÿ Ź ź Ż ż Ž ž ſ
    "bBBb???CcDDDd???"  // 0180  ƀ Ɓ Ƃ ƃ Ƅ ƅ Ɔ Ƈ ƈ Ɖ Ɗ Ƌ ƌ ƍ Ǝ Ə
    "EFfG?hIIKkl??NnO"  // 0190  Ɛ Ƒ ƒ Ɠ Ɣ ƕ Ɩ Ɨ Ƙ ƙ ƚ ƛ Ɯ Ɲ ƞ Ɵ
    "OoOoPp?????tTtTU"  // 01A0  Ơ ơ Ƣ ƣ Ƥ ƥ Ʀ Ƨ ƨ Ʃ ƪ ƫ Ƭ ƭ Ʈ Ư
    "u?VYyZz?????????"  // 01B0  ư Ʊ Ʋ Ƴ ƴ Ƶ ƶ Ʒ Ƹ ƹ ƺ ƻ Ƽ ƽ ƾ ƿ
    "????DDdLLlNNnAaI"  // 01C0  ǀ ǁ ǂ ǃ Ǆ ǅ ǆ Ǉ ǈ ǉ Ǌ ǋ ǌ Ǎ ǎ Ǐ
    "iOoUuUuUuUuUu?Aa"  // 01D0  ǐ Ǒ ǒ Ǔ ǔ Ǖ ǖ Ǘ ǘ Ǚ ǚ Ǜ ǜ ǝ Ǟ ǟ
    "Aa\x92\x91GgGgKkOoOo??"  // 01E0  Ǡ ǡ Ǣ ǣ Ǥ ǥ Ǧ ǧ Ǩ ǩ Ǫ ǫ Ǭ ǭ Ǯ ǯ
    "jDDdGg??NnAa\x92\x91Oo"  // 01F0  ǰ Ǳ ǲ ǳ Ǵ ǵ Ƕ Ƿ Ǹ ǹ Ǻ ǻ Ǽ ǽ Ǿ ǿ
    "AaAaEeEeIiIiOoOo"  // 0200  Ȁ ȁ Ȃ ȃ Ȅ ȅ Ȇ ȇ Ȉ ȉ Ȋ ȋ Ȍ ȍ Ȏ ȏ
    "RrRrUuUuSsTt??Hh"  // 0210  Ȑ ȑ Ȓ ȓ Ȕ ȕ Ȗ ȗ Ș ș Ț ț Ȝ ȝ Ȟ ȟ
    "Nd??ZzAaEeOoOoOo"  // 0220  Ƞ ȡ Ȣ ȣ Ȥ ȥ Ȧ ȧ Ȩ ȩ Ȫ ȫ Ȭ ȭ Ȯ ȯ
    "OoYylntjdqACcLTs"  // 0230  Ȱ ȱ Ȳ ȳ ȴ ȵ ȶ ȷ ȸ ȹ Ⱥ Ȼ ȼ Ƚ Ⱦ ȿ
    "z??BU?EeJjQqRrYy"  // 0240  ɀ Ɂ ɂ Ƀ Ʉ Ʌ Ɇ ɇ Ɉ ɉ Ɋ ɋ Ɍ ɍ Ɏ ɏ
    // U+1E00
    "AaBbBbBbCcDdDdDd"  // 1E00  Ḁ ḁ Ḃ ḃ Ḅ ḅ Ḇ ḇ Ḉ ḉ Ḋ ḋ Ḍ ḍ Ḏ ḏ
    "DdDdEeEeEeEeEeFf"  // 1E10  Ḑ ḑ Ḓ ḓ Ḕ ḕ Ḗ ḗ Ḙ ḙ Ḛ ḛ Ḝ ḝ Ḟ ḟ
    "GgHhHhHhHhHhIiIi"  // 1E20  Ḡ ḡ Ḣ ḣ Ḥ ḥ Ḧ ḧ Ḩ ḩ Ḫ ḫ Ḭ ḭ Ḯ ḯ
    "KkKkKkLlLlLlLlMm"  // 1E30  Ḱ ḱ Ḳ ḳ Ḵ ḵ Ḷ ḷ Ḹ ḹ Ḻ ḻ Ḽ ḽ Ḿ ḿ
    "MmMmNnNnNnNnOoOo"  // 1E40  Ṁ ṁ Ṃ ṃ Ṅ ṅ Ṇ ṇ Ṉ ṉ Ṋ ṋ Ṍ ṍ Ṏ ṏ
    "OoOoPpPpRrRrRrRr"  // 1E50  Ṑ ṑ Ṓ ṓ Ṕ ṕ Ṗ ṗ Ṙ ṙ Ṛ ṛ Ṝ ṝ Ṟ ṟ
    "SsSsSsSsSsTtTtTt"  // 1E60  Ṡ ṡ Ṣ ṣ Ṥ ṥ Ṧ ṧ Ṩ ṩ Ṫ ṫ Ṭ ṭ Ṯ ṯ
    "TtUuUuUuUuUuVvVv"  // 1E70  Ṱ ṱ Ṳ ṳ Ṵ ṵ Ṷ ṷ Ṹ ṹ Ṻ ṻ Ṽ ṽ Ṿ ṿ
    "WwWwWwWwWwXxXxYy"  // 1E80  Ẁ ẁ Ẃ ẃ Ẅ ẅ Ẇ ẇ Ẉ ẉ Ẋ ẋ Ẍ ẍ Ẏ ẏ
    "ZzZzZzhtwyasss\xE1?"  // 1E90  Ẑ ẑ Ẓ ẓ Ẕ ẕ ẖ ẗ ẘ ẙ ẚ ẛ ẜ ẝ ẞ ẟ
    "AaAaAaAaAaAaAaAa"  // 1EA0  Ạ ạ Ả ả Ấ ấ Ầ ầ Ẩ ẩ Ẫ ẫ Ậ ậ Ắ ắ
    "AaAaAaAaEeEeEeEe"  // 1EB0  Ằ ằ Ẳ ẳ Ẵ ẵ Ặ ặ Ẹ ẹ Ẻ ẻ Ẽ ẽ Ế ế
    "EeEeEeEeIiIiOoOo"  // 1EC0  Ề ề Ể ể Ễ ễ Ệ ệ Ỉ ỉ Ị ị Ọ ọ Ỏ ỏ
    "OoOoOoOoOoOoOoOo"  // 1ED0  Ố ố Ồ ồ Ổ ổ Ỗ ỗ Ộ ộ Ớ ớ Ờ ờ Ở ở
    "OoOoUuUuUuUuUuUu"  // 1EE0  Ỡ ỡ Ợ ợ Ụ ụ Ủ ủ Ứ ứ Ừ ừ Ử ử Ữ ữ
    "UuYyYyYyYyLlVvYy"; // 1EF0  Ự ự Ỳ ỳ Ỵ ỵ Ỷ ỷ Ỹ ỹ Ỻ ỻ Ỽ ỽ Ỿ ỿ

constexpr char32_t FirstBlockStart = 0x00C0, FirstBlockEnd = 0x0250;
constexpr char32_t SecondBlockStart = 0x1E00, SecondBlockEnd = 0x1F00;
static_assert(sizeof LatinLetters - 1 == (FirstBlockEnd - FirstBlockStart) + (SecondBlockEnd - SecondBlockStart));

}  // namespace

int Cp437FromTyped(char32_t u) {
  if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) return -1;
  if (u >= 0x0300 && u < 0x0370) return -1;
  if (int held = Cp437FromUnicode(u); held >= 0) return held;
  size_t entry;
  if (u >= FirstBlockStart && u < FirstBlockEnd)
    entry = u - FirstBlockStart;
  else if (u >= SecondBlockStart && u < SecondBlockEnd)
    entry = (FirstBlockEnd - FirstBlockStart) + (u - SecondBlockStart);
  else
    return '?';
  return static_cast<uint8_t>(LatinLetters[entry]);
}

uint8_t Cp437WithoutMarks(uint8_t b) {
  if (b < 0x80) return b;
  const char32_t u = Cp437Glyph(b);
  size_t entry;
  if (u >= FirstBlockStart && u < FirstBlockEnd)
    entry = u - FirstBlockStart;
  else if (u >= SecondBlockStart && u < SecondBlockEnd)
    entry = (FirstBlockEnd - FirstBlockStart) + (u - SecondBlockStart);
  else
    return b;
  const char letter = LatinLetters[entry];
  return letter == '.' || letter == '?' ? b : static_cast<uint8_t>(letter);
}
