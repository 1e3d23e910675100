/*
 * Keeps a priority-ordered registry of switch handlers, plus the helpers handlers use to recognise
 * a word and read its value. offer_switch splits off the value once and passes word and value to
 * each handler in turn until one accepts; print_help walks the same order. eval_switch_number
 * reads numbers with leading_number, which follows atof, and folds them left to right.
 */
#include "q5/core/host/Switches.h"

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "q5/core/host/Console.h"

namespace q5 {

namespace {

struct SwitchRegistration {
  SwitchHandler handler;
  std::int32_t priority;
  const char* help;
};

// Kept in the order words are offered.
std::vector<SwitchRegistration>& handlers() {
  static std::vector<SwitchRegistration> list;
  return list;
}

constexpr std::string_view kSeparators = "#=:";

std::string_view name_part(std::string_view word) { return word.substr(0, word.find_first_of(kSeparators)); }

// A digit, point or minus can begin a number; '+' cannot, so a '+' in an expression is only ever
// read as an operator.
bool is_number_start(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }

// The number at the start of `text` as the C library's atof would read it
// (sign, digits, point, digits, exponent); 0 when there is none. `used` is
// the length the caller skips: a '-' and then digits and dots.
double leading_number(std::string_view text, std::size_t& used) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t digits_from = i;
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
  // An exponent is not counted, so the caller later meets its 'e' as an unknown operator and its
  // digits as an operand, which changes nothing.
  used = i;
  // Only one point belongs to the number.
  std::string_view body = text.substr(digits_from, i - digits_from);
  // The search for a second point starts just after the first, so "1.2.3" is cut to "1.2".
  if (auto second = body.find('.', body.find('.') + 1); body.find('.') != std::string_view::npos &&
                                                        second != std::string_view::npos)
    body = body.substr(0, second);
  std::string number(text.substr(0, digits_from));
  if (body.empty() || body == ".") return 0;
  // A leading or trailing point gets a zero, so "-.5" is parsed as "-0.5" and "3." as "3.0".
  if (body.front() == '.') number += '0';
  number += body;
  if (number.back() == '.') number += '0';
  std::size_t end = digits_from + body.size();
  // The exponent counts only when the digits and dots ended at the body's end, that is with no
  // second point cut off; "2e3" gives 2000, and "2e" stays 2.
  if (end == i && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    std::size_t exp_digits = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j > exp_digits) number += text.substr(i, j - i);
  }
  auto value = common::ParseDouble(number);
  if (!value) {
    // Out of range for a double: atof saturates to an infinity.
    return number.front() == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  return *value;
}

}  // namespace

void register_switch_handler(SwitchHandler handler, std::int32_t priority, const char* help) {
  auto& list = handlers();
  auto at = list.begin();
  while (at != list.end() && at->priority < priority) ++at;
  list.insert(at, SwitchRegistration{handler, priority, help});
}

bool offer_switch(std::string_view word) {
  std::string_view value = switch_value(word);
  for (const SwitchRegistration& r : handlers())
    if (r.handler(word, value)) return true;
  return false;
}

void print_help() {
  for (const SwitchRegistration& r : handlers())
    if (r.help) err_puts(r.help);
}

void clear_switch_handlers() { handlers().clear(); }

bool switch_matches(std::string_view word, std::string_view switch_name) {
  std::string_view w = name_part(word), s = name_part(switch_name);
  bool word_has_value = w.size() < word.size(), switch_has_value = s.size() < switch_name.size();
  if (word_has_value != switch_has_value) return false;
  if (w.size() > s.size()) return false;
  // Names shorter than three characters must match in full, so "/s" selects only a switch named
  // "/s".
  if (w.size() < 3 && w.size() < s.size()) return false;
  for (std::size_t i = 0; i < w.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(w[i])) != std::tolower(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

std::string_view switch_value(std::string_view word) {
  auto at = word.find_first_of(kSeparators);
  return at == std::string_view::npos ? std::string_view() : word.substr(at + 1);
}

double eval_switch_number(std::string_view text) {
  std::size_t at = 0;
  auto skip_to_number = [&] {
    while (at < text.size() && !is_number_start(text[at])) ++at;
  };
  skip_to_number();
  std::size_t used = 0;
  double result = leading_number(text.substr(at), used);
  at += used;
  while (at < text.size()) {
    // Whatever character follows a number is the operator, blanks included; in "10 /2" the blank
    // is the operator, the '/' is skipped, and the unknown blank leaves 10.
    char op = text[at++];
    skip_to_number();
    // An operator with no number after it ends the expression.
    if (at >= text.size()) break;
    double operand = leading_number(text.substr(at), used);
    at += used;
    switch (op) {
      case '*': result *= operand; break;
      case '+': result += operand; break;
      case '-': result -= operand; break;
      case '/':
        // A near-zero divisor is skipped rather than divided by, so "8/0" stays 8.
        if (std::fabs(operand) > 1e-10) result /= operand;
        break;
      default: break;
    }
  }
  return result;
}

}  // namespace q5
