// SPDX-License-Identifier: MIT
#include "tools/store/fault_plan.h"

#include <charconv>

namespace store {
namespace {

bool ParseNumber(std::string_view text, int64_t* out) {
  // from_chars accepts neither a leading "+" nor surrounding spaces, so "5x", " 5" and "+5" fail;
  // a negative like "-5" parses but is refused by the final test.
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size() && *out >= 0;
}

bool ParseFlag(std::string_view text, bool* out) {
  // An empty value is what a flag given without "=" produces, e.g. "--fault corrupt", and it means
  // on.
  if (text.empty() || text == "1") {
    *out = true;
    return true;
  }
  if (text == "0") {
    *out = false;
    return true;
  }
  return false;
}

}  // namespace

bool FaultPlan::empty() const {
  // stall_ms and count are not tested, so a plan setting only those counts as empty.
  return !ignore_range && !range_gets_200 && drop_after < 0 && range_limit < 0 &&
         throttle == 0 && stall_after < 0 && !not_found && !corrupt && !change && !no_validators;
}

bool SetFaultOption(FaultPlan* plan, std::string_view name, std::string_view value,
                    std::string* error) {
  bool ok = false;
  int64_t number = 0;
  if (name == "ignore-range") {
    ok = ParseFlag(value, &plan->ignore_range);
  } else if (name == "range-200") {
    ok = ParseFlag(value, &plan->range_gets_200);
  } else if (name == "not-found") {
    ok = ParseFlag(value, &plan->not_found);
  } else if (name == "corrupt") {
    ok = ParseFlag(value, &plan->corrupt);
  } else if (name == "change") {
    ok = ParseFlag(value, &plan->change);
  } else if (name == "no-validators") {
    ok = ParseFlag(value, &plan->no_validators);
  } else if (name == "drop-after" && (ok = ParseNumber(value, &number))) {
    plan->drop_after = number;
  } else if (name == "range-limit" && (ok = ParseNumber(value, &number))) {
    plan->range_limit = number;
  } else if (name == "throttle" && (ok = ParseNumber(value, &number))) {
    plan->throttle = number;
  } else if (name == "stall-after" && (ok = ParseNumber(value, &number))) {
    plan->stall_after = number;
  } else if (name == "stall-ms" && (ok = ParseNumber(value, &number))) {
    plan->stall_ms = number;
  } else if (name == "count" && (ok = ParseNumber(value, &number)) && number < 1000000) {
    plan->count = static_cast<int>(number);
  }
  // An unknown name also ends here with `ok` still false, reported with the value as given.
  if (!ok) *error = "bad fault option: " + std::string(name) + "=" + std::string(value);
  return ok;
}

std::string DescribeFaultPlan(const FaultPlan& plan) {
  std::string out;
  auto add = [&out](const std::string& pair) {
    if (!out.empty()) out += '&';
    out += pair;
  };
  if (plan.ignore_range) add("ignore-range");
  if (plan.range_gets_200) add("range-200");
  if (plan.drop_after >= 0) add("drop-after=" + std::to_string(plan.drop_after));
  if (plan.range_limit >= 0) add("range-limit=" + std::to_string(plan.range_limit));
  if (plan.throttle > 0) add("throttle=" + std::to_string(plan.throttle));
  if (plan.stall_after >= 0) add("stall-after=" + std::to_string(plan.stall_after));
  if (plan.not_found) add("not-found");
  if (plan.corrupt) add("corrupt");
  if (plan.change) add("change");
  if (plan.no_validators) add("no-validators");
  if (plan.count > 0) add("count=" + std::to_string(plan.count));
  // Pairs appear in this fixed order whatever the input order, e.g. "drop-after=65536&count=1"; a
  // plan with none of them logs "-" so the field is never blank.
  return out.empty() ? "-" : out;
}

}  // namespace store
