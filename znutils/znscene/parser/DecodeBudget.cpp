/*
 * Adds up the declared sizes of a parse's coded lists and names the list at which the sum passes
 * the budget. Lists are charged as they are met, and the check comes afterwards because the budget
 * grows with the characters read. Charges keep their order, so the reported list depends on the
 * order of the calls.
 */
#include "znutils/znscene/parser/DecodeBudget.h"

#include <cinttypes>
#include <cstdio>

#include "znutils/znscene/parser/BudgetSetting.h"

namespace ZnUtils {

void DecodeBudget::charge(int64_t bytes, const CharString &property, const CharString &fileName, int32_t line) {
  if (bytes <= 0)
    return;
  charges_.push_back(Charge{bytes, property, fileName, line});
  total_ += bytes;
}

int64_t DecodeBudget::budgetFor(int64_t charactersRead) {
  // A configured value replaces the whole formula, so it may also lie below kFloor.
  if (std::optional<int64_t> configured = budgetFromEnvironment(kVariable))
    return *configured;
  // Dividing first avoids signed overflow. 1,000 characters scale to 64,000 bytes and get kFloor;
  // above 16,777,216 characters the scaled value wins.
  const int64_t scaled = charactersRead > INT64_MAX / kPerCharacter ? INT64_MAX : charactersRead * kPerCharacter;
  return scaled > kFloor ? scaled : kFloor;
}

std::optional<DecodeBudget::Overrun> DecodeBudget::check(int64_t charactersRead) const {
  if (charges_.empty())
    return std::nullopt;
  const int64_t budget = budgetFor(charactersRead);
  if (total_ <= budget)
    return std::nullopt;
  int64_t sum = 0;
  // Repeats the sum to find the charge that crossed the limit: with a budget of 100 and charges
  // 60, 30, 20, the third is reported with a sum of 110.
  for (const Charge &c : charges_) {
    sum += c.bytes;
    if (sum <= budget)
      continue;
    char text[512];
    // Long names are cut to fit the array; the message stays NUL-terminated.
    std::snprintf(text, sizeof text,
                  "Coded list of property \"%s\" (\"%s\", line %d) decodes to %" PRId64 " bytes, which takes the "
                  "coded lists of this scene to %" PRId64 " bytes, over its decode budget of %" PRId64 " bytes (%s)",
                  c.property.c_str(), c.fileName.c_str(), static_cast<int>(c.line), c.bytes, sum, budget, kVariable);
    return Overrun{c.fileName, c.line, CharString(text)};
  }
  return std::nullopt;
}

} // namespace ZnUtils
