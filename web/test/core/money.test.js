import assert from "node:assert/strict";
import test from "node:test";

import { moneyText } from "../../src/core/money.js";

test("moneyText writes sign, code, groups and fraction in each style", () => {
  const cases = [
    [[123456, 2, "EUR"], "EUR 1,234.56"],
    [[123456, 2, "EUR", "period_thousands_comma_decimal"], "EUR 1.234,56"],
    [[123456, 2, "EUR", "space_thousands_comma_decimal"], "EUR 1 234,56"],
    [[-5, 2, "USD"], "-USD 0.05"],
    [[1500, 0, "JPY"], "JPY 1,500"],
    [[0, 3, "KWD"], "KWD 0.000"],
    [[-100000000, 2, "USD"], "-USD 1,000,000.00"],
    [[999, 2, "USD"], "USD 9.99"],
    [[123456, -1, "XXX"], "XXX 123,456"],
    [[123456, 2, "EUR", "no_such_style"], "EUR 1,234.56"],
  ];
  for (const [args, expected] of cases) assert.equal(moneyText(...args), expected, JSON.stringify(args));
});

// The largest amount a parsed JSON number still holds exactly.
test("moneyText is exact up to 2^53 - 1 minor units", () => {
  assert.equal(moneyText(Number.MAX_SAFE_INTEGER, 2, "USD"), "USD 90,071,992,547,409.91");
  assert.equal(moneyText(-Number.MAX_SAFE_INTEGER, 0, "JPY"), "-JPY 9,007,199,254,740,991");
});
