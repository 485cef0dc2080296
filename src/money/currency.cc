/*
 * Holds the table of currency codes with their names and minor-unit digits, and answers how many
 * digits a code has. One lookup scans the table, and the other functions differ in how they treat
 * a code it does not find: an empty optional, an error carrying the code, or a default of 2. The
 * command body adds a lock check in front of the same lookup. The table is constant, so the
 * lookups share no changing state; only the lock flag can change between calls.
 */
#include "money/currency.h"

#include "util/ascii.h"

namespace quorvane {
namespace {

// Rows stand in ascending code order, which callers of currency_table see, but the lookup does not
// depend on it because it scans from the top. The last column is the count of minor-unit digits:
// with 2, an amount of 12345 stands for 123.45; with 0, for 12345; with 3, for 12.345. Changing a
// row's digits therefore changes how amounts already held in minor units are read.
constexpr CurrencyEntry kCurrencies[] = {
    {"AED", "UAE Dirham", 2},
    {"AFN", "Afghani", 2},
    {"ALL", "Lek", 2},
    {"AMD", "Armenian Dram", 2},
    {"ANG", "Netherlands Antillean Guilder", 2},
    {"AOA", "Kwanza", 2},
    {"ARS", "Argentine Peso", 2},
    {"AUD", "Australian Dollar", 2},
    {"AWG", "Aruban Florin", 2},
    {"AZN", "Azerbaijan Manat", 2},
    {"BAM", "Convertible Mark", 2},
    {"BBD", "Barbados Dollar", 2},
    {"BDT", "Taka", 2},
    {"BGN", "Bulgarian Lev", 2},
    {"BHD", "Bahraini Dinar", 3},
    {"BIF", "Burundi Franc", 0},
    {"BMD", "Bermudian Dollar", 2},
    {"BND", "Brunei Dollar", 2},
    {"BOB", "Boliviano", 2},
    {"BRL", "Brazilian Real", 2},
    {"BSD", "Bahamian Dollar", 2},
    {"BTN", "Ngultrum", 2},
    {"BWP", "Pula", 2},
    {"BYN", "Belarusian Ruble", 2},
    {"BZD", "Belize Dollar", 2},
    {"CAD", "Canadian Dollar", 2},
    {"CDF", "Congolese Franc", 2},
    {"CHF", "Swiss Franc", 2},
    {"CLP", "Chilean Peso", 0},
    {"CNY", "Yuan Renminbi", 2},
    {"COP", "Colombian Peso", 2},
    {"CRC", "Costa Rican Colon", 2},
    {"CUP", "Cuban Peso", 2},
    {"CVE", "Cabo Verde Escudo", 2},
    {"CZK", "Czech Koruna", 2},
    {"DJF", "Djibouti Franc", 0},
    {"DKK", "Danish Krone", 2},
    {"DOP", "Dominican Peso", 2},
    {"DZD", "Algerian Dinar", 2},
    {"EGP", "Egyptian Pound", 2},
    {"ERN", "Nakfa", 2},
    {"ETB", "Ethiopian Birr", 2},
    {"EUR", "Euro", 2},
    {"FJD", "Fiji Dollar", 2},
    {"FKP", "Falkland Islands Pound", 2},
    {"GBP", "Pound Sterling", 2},
    {"GEL", "Lari", 2},
    {"GHS", "Ghana Cedi", 2},
    {"GIP", "Gibraltar Pound", 2},
    {"GMD", "Dalasi", 2},
    {"GNF", "Guinean Franc", 0},
    {"GTQ", "Quetzal", 2},
    {"GYD", "Guyana Dollar", 2},
    {"HKD", "Hong Kong Dollar", 2},
    {"HNL", "Lempira", 2},
    {"HTG", "Gourde", 2},
    {"HUF", "Forint", 2},
    {"IDR", "Rupiah", 2},
    {"ILS", "New Israeli Sheqel", 2},
    {"INR", "Indian Rupee", 2},
    {"IQD", "Iraqi Dinar", 3},
    {"IRR", "Iranian Rial", 2},
    {"ISK", "Iceland Krona", 0},
    {"JMD", "Jamaican Dollar", 2},
    {"JOD", "Jordanian Dinar", 3},
    {"JPY", "Yen", 0},
    {"KES", "Kenyan Shilling", 2},
    {"KGS", "Som", 2},
    {"KHR", "Riel", 2},
    {"KMF", "Comorian Franc", 0},
    {"KPW", "North Korean Won", 2},
    {"KRW", "Won", 0},
    {"KWD", "Kuwaiti Dinar", 3},
    {"KYD", "Cayman Islands Dollar", 2},
    {"KZT", "Tenge", 2},
    {"LAK", "Lao Kip", 2},
    {"LBP", "Lebanese Pound", 2},
    {"LKR", "Sri Lanka Rupee", 2},
    {"LRD", "Liberian Dollar", 2},
    {"LSL", "Loti", 2},
    {"LYD", "Libyan Dinar", 3},
    {"MAD", "Moroccan Dirham", 2},
    {"MDL", "Moldovan Leu", 2},
    {"MGA", "Malagasy Ariary", 2},
    {"MKD", "Denar", 2},
    {"MMK", "Kyat", 2},
    {"MNT", "Tugrik", 2},
    {"MOP", "Pataca", 2},
    {"MRU", "Ouguiya", 2},
    {"MUR", "Mauritius Rupee", 2},
    {"MVR", "Rufiyaa", 2},
    {"MWK", "Malawi Kwacha", 2},
    {"MXN", "Mexican Peso", 2},
    {"MYR", "Malaysian Ringgit", 2},
    {"MZN", "Mozambique Metical", 2},
    {"NAD", "Namibia Dollar", 2},
    {"NGN", "Naira", 2},
    {"NIO", "Cordoba Oro", 2},
    {"NOK", "Norwegian Krone", 2},
    {"NPR", "Nepalese Rupee", 2},
    {"NZD", "New Zealand Dollar", 2},
    {"OMR", "Rial Omani", 3},
    {"PAB", "Balboa", 2},
    {"PEN", "Sol", 2},
    {"PGK", "Kina", 2},
    {"PHP", "Philippine Peso", 2},
    {"PKR", "Pakistan Rupee", 2},
    {"PLN", "Zloty", 2},
    {"PYG", "Guarani", 0},
    {"QAR", "Qatari Rial", 2},
    {"RON", "Romanian Leu", 2},
    {"RSD", "Serbian Dinar", 2},
    {"RUB", "Russian Ruble", 2},
    {"RWF", "Rwanda Franc", 0},
    {"SAR", "Saudi Riyal", 2},
    {"SBD", "Solomon Islands Dollar", 2},
    {"SCR", "Seychelles Rupee", 2},
    {"SDG", "Sudanese Pound", 2},
    {"SEK", "Swedish Krona", 2},
    {"SGD", "Singapore Dollar", 2},
    {"SHP", "Saint Helena Pound", 2},
    {"SLE", "Leone", 2},
    {"SOS", "Somali Shilling", 2},
    {"SRD", "Surinam Dollar", 2},
    {"SSP", "South Sudanese Pound", 2},
    {"STN", "Dobra", 2},
    {"SYP", "Syrian Pound", 2},
    {"SZL", "Lilangeni", 2},
    {"THB", "Baht", 2},
    {"TJS", "Somoni", 2},
    {"TMT", "Turkmenistan New Manat", 2},
    {"TND", "Tunisian Dinar", 3},
    {"TOP", "Pa'anga", 2},
    {"TRY", "Turkish Lira", 2},
    {"TTD", "Trinidad and Tobago Dollar", 2},
    {"TWD", "New Taiwan Dollar", 2},
    {"TZS", "Tanzanian Shilling", 2},
    {"UAH", "Hryvnia", 2},
    {"UGX", "Uganda Shilling", 0},
    {"USD", "US Dollar", 2},
    {"UYU", "Peso Uruguayo", 2},
    {"UZS", "Uzbekistan Sum", 2},
    {"VES", "Bolivar Soberano", 2},
    {"VND", "Dong", 0},
    {"VUV", "Vatu", 0},
    {"WST", "Tala", 2},
    {"XAF", "CFA Franc BEAC", 0},
    {"XCD", "East Caribbean Dollar", 2},
    {"XOF", "CFA Franc BCEAO", 0},
    {"XPF", "CFP Franc", 0},
    {"YER", "Yemeni Rial", 2},
    {"ZAR", "Rand", 2},
    {"ZMW", "Zambian Kwacha", 2},
    {"ZWL", "Zimbabwe Dollar", 2},
};

}  // namespace

// The span points at static storage, so it stays valid for the whole run and needs no copy.
std::span<const CurrencyEntry> currency_table() { return kCurrencies; }

std::string UnknownCurrency::text() const { return "unknown currency code: " + code; }

// Letter case is ignored, so "jpy" gives 0 and "Bhd" gives 3. The code is compared as passed,
// without trimming. An empty result means the code is not in the table, which is different from a
// result of 0.
std::optional<std::uint8_t> lookup_currency_digits(std::string_view code) {
  for (const CurrencyEntry& e : kCurrencies)
    if (ascii_equal_ignoring_case(e.code, code)) return e.digits;
  return std::nullopt;
}

Result<std::uint8_t, UnknownCurrency> find_currency_digits(std::string_view code) {
  // The condition tests whether a value is present, not whether it is nonzero, so JPY with its 0
  // digits still succeeds.
  if (auto digits = lookup_currency_digits(code)) return *digits;
  // The code is copied into the error in the caller's spelling, so the error does not depend on
  // the text behind the view.
  return unexpected(UnknownCurrency{std::string(code)});
}

std::uint8_t currency_digits_or_default(std::string_view code) {
  // The 2 replaces only a missing entry: "JPY" keeps its 0, while "XYZ" gives 2.
  return lookup_currency_digits(code).value_or(2);
}

std::string MoneyCommandError::text() const {
  if (kind == Kind::Locked) return "refused: locked";
  // Borrows the text of UnknownCurrency so that both error types word an unknown code alike.
  return UnknownCurrency{code}.text();
}

Result<std::optional<std::uint8_t>, MoneyCommandError> currency_digits_body(
    const std::atomic<bool>& locked, std::string_view code) {
  // The flag is read once, before the lookup, so a locked call is refused whatever the code is,
  // and a lock set after this read does not stop the call.
  if (locked.load()) return unexpected(MoneyCommandError::locked());
  // An unknown code is a success holding an empty optional here, not an error; callers must check
  // both layers.
  return lookup_currency_digits(code);
}

}  // namespace quorvane
