/*
 * Tests that ReadNumberFormat reads a locale's decimal and thousands separators, and falls back to
 * "." and "," for a locale the system cannot build. Also tests that LoadRegionalNumberFormat takes
 * its locale from LC_ALL and sets the separators that TextToReal and RealToText use.
 */
#include "core/regional_format.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "core/errors.h"

namespace sagitor {
namespace {

// The test command generates these locales; without them the real-locale cases
// cannot say anything, so they fail loudly instead of passing silently.
bool LocaleInstalled(const char* name) {
  // A null result means the system cannot build the locale; a built one is freed at once, since
  // only its existence matters.
  locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return false;
  freelocale(loc);
  return true;
}

// The separators are strings because a separator can take several bytes, as the cs_CZ case shows.
struct LocaleCase {
  const char* locale;
  std::string decimal;
  std::string thousands;
};

TEST(ReadNumberFormat, RealLocales) {
  const LocaleCase cases[] = {
      {"C", ".", std::string(1, '\0')},  // empty grouping symbol
      {"en_US.UTF-8", ".", ","},
      {"de_DE.UTF-8", ",", "."},
      {"cs_CZ.UTF-8", ",", "\xE2\x80\xAF"},  // narrow no-break space
      {"de_DE.ISO-8859-1", ",", "."},        // another character set
  };
  for (const auto& c : cases) {
    // ASSERT ends the whole test at the first missing locale.
    ASSERT_TRUE(LocaleInstalled(c.locale)) << c.locale << " is not generated";
    const RegionalNumberFormat f = ReadNumberFormat(c.locale);
    EXPECT_EQ(f.decimalSeparator, c.decimal) << c.locale;
    EXPECT_EQ(f.thousandsSeparator, c.thousands) << c.locale;
  }
}

TEST(ReadNumberFormat, UnknownLocaleFallsBack) {
  const RegionalNumberFormat f = ReadNumberFormat("xx_NOWHERE.UTF-8");
  EXPECT_EQ(f.decimalSeparator, ".");
  EXPECT_EQ(f.thousandsSeparator, ",");
}

TEST(LoadRegionalNumberFormat, FollowsTheEnvironmentAndFeedsTheConversions) {
  ASSERT_TRUE(LocaleInstalled("cs_CZ.UTF-8"));
  // The 1 overwrites any LC_ALL already set; the load that follows reads it.
  setenv("LC_ALL", "cs_CZ.UTF-8", 1);
  LoadRegionalNumberFormat();
  EXPECT_EQ(TextToReal("12,5"), 12.5L);
  // A point is refused once the decimal is a comma, and so is a grouped number.
  EXPECT_THROW(TextToReal("12.5"), EConvertError);
  EXPECT_THROW(TextToReal("1\u202F000"), EConvertError);
  EXPECT_EQ(RealToText(0.0000015), "1,5E-6");

  setenv("LC_ALL", "en_US.UTF-8", 1);
  LoadRegionalNumberFormat();
  EXPECT_EQ(TextToReal("12.5"), 12.5L);
  EXPECT_EQ(RealToText(12.5), "12.5");
  // Unsetting keeps this test's locale from reaching the rest of the process's environment.
  unsetenv("LC_ALL");
}

}  // namespace
}  // namespace sagitor
