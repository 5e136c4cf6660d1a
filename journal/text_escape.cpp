/*
 * Turns record bytes into escaped journal text and back. Escaping takes two passes, one to count
 * and one to write, so AppendEscapedText grows its string once, to the exact length. Both passes
 * share the same test and the same byte encoder, which keeps the count equal to the bytes written.
 */
#include "journal/text_escape.h"

#include <cstring>

std::string EscapeText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  AppendEscapedText(out, raw);
  return out;
}

namespace {

// A byte that stands for itself in an escaped text.
bool Plain(unsigned char c) { return c >= 0x20 && c != 0x7F && c != '\\'; }

// The escaped form of a byte that is not plain, into to (at most 4 bytes);
// gives its length.
size_t EscapeByte(unsigned char c, char* to) {
  static const char hex[] = "0123456789ABCDEF";
  switch (c) {
    case '\\': std::memcpy(to, "\\\\", 2); return 2;
    case '\t': std::memcpy(to, "\\t", 2); return 2;
    case '\n': std::memcpy(to, "\\n", 2); return 2;
    case '\r': std::memcpy(to, "\\r", 2); return 2;
    default:
      to[0] = '\\';
      to[1] = 'x';
      to[2] = hex[c >> 4];
      to[3] = hex[c & 15];
      return 4;
  }
}

}  // namespace

size_t EscapedSize(std::string_view raw) {
  size_t n = raw.size();
  char unused[4];
  // Unsigned, so that bytes from 80h up count as plain and not as negative numbers below 20h.
  for (unsigned char c : raw)
    if (!Plain(c)) n += EscapeByte(c, unused) - 1;
  return n;
}

char* PutEscaped(std::string_view raw, size_t escapedSize, char* to) {
  // An escape is always longer than its byte, so equal sizes mean that nothing needs escaping.
  // This holds only if escapedSize was counted from this same raw.
  if (escapedSize == raw.size()) {  // as it is, in one piece
    if (!raw.empty()) std::memcpy(to, raw.data(), raw.size());
    return to + raw.size();
  }
  for (unsigned char c : raw) {
    if (Plain(c))
      *to++ = static_cast<char>(c);
    else
      to += EscapeByte(c, to);
  }
  return to;
}

void AppendEscapedText(std::string& out, std::string_view raw) {
  const size_t at = out.size(), n = EscapedSize(raw);
  // The resize may move the storage of out, so raw must not point into it.
  out.resize(at + n);
  PutEscaped(raw, n, out.data() + at);
}

// On false, raw holds what was decoded before the bad place. It is cleared first, so escaped must
// not be a view of it.
bool UnescapeText(std::string_view escaped, std::string& raw) {
  raw.clear();
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c == '\t' || c == '\n') return false;
    if (c != '\\') {
      raw += c;
      continue;
    }
    if (++i == escaped.size()) return false;
    switch (escaped[i]) {
      case '\\': raw += '\\'; break;
      case 't': raw += '\t'; break;
      case 'n': raw += '\n'; break;
      case 'r': raw += '\r'; break;
      case 'x': {
        if (i + 2 >= escaped.size()) return false;
        int hi = hexValue(escaped[i + 1]), lo = hexValue(escaped[i + 2]);
        if (hi < 0 || lo < 0) return false;
        // \x1F gives 1 * 16 + 15 = 31 and passes; \x41 gives 65, a plain A, and is refused.
        const int v = hi * 16 + lo;
        if (v >= 0x20 && v != 0x7F) return false;  // only what EscapeText writes so
        raw += static_cast<char>(v);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}
