// Dates are printed and read the same way whatever C locale the process runs
// under: the desktop shell calls setlocale(LC_ALL, "") at start-up, and a
// German user must still get English month names and ASCII digits.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "locale/date.h"
#include "locale/language.h"

namespace quorvane {
namespace {

class GermanLocale {
 public:
  GermanLocale() {
    if (const char* old = std::setlocale(LC_ALL, nullptr)) old_ = old;
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanLocale() { std::setlocale(LC_ALL, old_.c_str()); }
  bool active() const { return active_; }

 private:
  std::string old_ = "C";
  bool active_ = false;
};

TEST(LocaleIndependence, DatesIgnoreTheGermanLocale) {
  GermanLocale german;
  // The install script generates this locale; without it the test cannot
  // show anything, so it fails rather than passing vacuously.
  ASSERT_TRUE(german.active()) << "the de_DE.UTF-8 locale is not installed (locale-gen)";

  EXPECT_EQ(format_date_by_style("2024-03-05", DateStyle::d_month_yyyy), "5 March 2024");
  EXPECT_EQ(format_date_by_style("2024-12-24", DateStyle::d_month_yyyy), "24 December 2024");
  EXPECT_EQ(format_date_by_style("2024-03-05", DateStyle::dmy), "05/03/2024");
  EXPECT_EQ(format_date_by_style("2024-03-05", DateStyle::mdy), "03/05/2024");
  EXPECT_EQ(format_date_by_style("12345-3-5", DateStyle::ymd), "12345-03-05");
  EXPECT_EQ(format_iso_date(parse_iso_date("+2024-+3-+5")), "2024-03-05");
  EXPECT_EQ(read_iso_date("2024-03-05"), (CalendarDate{2024, 3, 5}));
  EXPECT_EQ(normalize_language_tag(" DE_de.UTF-8 "), "de");
}

}  // namespace
}  // namespace quorvane
