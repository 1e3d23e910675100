// Command-line switches: the registry of switch handlers and the rules that
// every handler uses to recognise its words.
//
// A switch word keeps its "/" form ("/o=out", "/silent"). Words are offered
// to the handlers in ascending priority; within one priority the handler
// registered last is asked first. The first handler that returns true has
// consumed the word.
#pragma once

#include <cstdint>
#include <string_view>

namespace q5 {

// `word` is the whole word, `value` the text after its first '#', '=' or
// ':' (empty when it has none).
using SwitchHandler = bool (*)(std::string_view word, std::string_view value);

// `help` may be null (no help) and must outlive the program (a literal).
void register_switch_handler(SwitchHandler handler, std::int32_t priority, const char* help);

// Offers the word to every handler in order; true when one consumed it.
bool offer_switch(std::string_view word);

// Prints every non-null help text with err_puts, in the order words are offered.
void print_help();

// Forgets every handler (for tests that build their own registry).
void clear_switch_handlers();

// True when `word` selects the switch `switch_name` (both with their "/"):
// the name parts (up to the first '#', '=' or ':') compare case-insensitively,
// the word's may be an abbreviation of at least 3 characters, and both or
// neither must carry a value. "/sil" and "/SIL" select "/silent", "/s" does
// not; "/o:out" selects "/o=".
bool switch_matches(std::string_view word, std::string_view switch_name);

// The text after the word's first '#', '=' or ':'; empty when it has none.
std::string_view switch_value(std::string_view word);

// A small number expression: numbers joined by '*', '+', '-' and '/',
// evaluated strictly left to right; a division by a number of magnitude
// 1e-10 or less is skipped; any other character between numbers applies
// nothing, so "10 /2" is 10. "210*2-10" is 410.
double eval_switch_number(std::string_view text);

}  // namespace q5
