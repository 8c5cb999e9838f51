// Regional separators from POSIX locales (newlocale / nl_langinfo_l), converted to
// UTF-8 when the locale uses another character set.
#include "core/regional_format.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <optional>

namespace sagitor {

namespace {

RegionalNumberFormat& Current() {
  static RegionalNumberFormat format;
  return format;
}

std::optional<std::string> ToUtf8(const std::string& bytes, const char* codeset) {
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") == 0) return bytes;
  iconv_t cd = iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in = bytes;
  std::string out(in.size() * 4 + 4, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// The first whole UTF-8 character of s.
std::string FirstCharacter(const std::string& s) {
  std::size_t n = 1;
  while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return s.substr(0, n);
}

// One symbol: nullopt when the query fails or the symbol is longer than three bytes in
// the locale's own character set; otherwise its first character, or "" when empty.
std::optional<std::string> QuerySymbol(locale_t loc, nl_item item, const char* codeset) {
  const char* raw = nl_langinfo_l(item, loc);
  if (raw == nullptr) return std::nullopt;
  const std::string bytes(raw);
  if (bytes.size() > 3) return std::nullopt;
  if (bytes.empty()) return std::string();
  auto utf8 = ToUtf8(bytes, codeset);
  if (!utf8 || utf8->empty()) return std::nullopt;
  return FirstCharacter(*utf8);
}

}  // namespace

const RegionalNumberFormat& CurrentNumberFormat() { return Current(); }

RegionalNumberFormat ReadNumberFormat(const char* localeName) {
  RegionalNumberFormat format;  // the fall-backs "." and ","
  // The character set of the symbols comes with the character-type category.
  locale_t loc =
      newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, localeName, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr))
    loc = newlocale(LC_NUMERIC_MASK, localeName, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return format;
  const char* codeset = nl_langinfo_l(CODESET, loc);
  if (auto decimal = QuerySymbol(loc, RADIXCHAR, codeset); decimal && !decimal->empty())
    format.decimalSeparator = *decimal;
  if (auto grouping = QuerySymbol(loc, THOUSEP, codeset))
    format.thousandsSeparator = grouping->empty() ? std::string(1, '\0') : *grouping;
  freelocale(loc);
  return format;
}

void LoadRegionalNumberFormat() { Current() = ReadNumberFormat(""); }

Real TextToReal(std::string_view text) { return TextToReal(text, Current()); }

std::string RealToText(double value) { return RealToText(value, Current().decimalSeparator); }

}  // namespace sagitor
