// The filter operator: builds a decoding filter over a data source or an
// encoding filter over a data target and pushes a literal file for it.
//
// Filters are chosen by name from one table (FilterOp.cc, filter_kinds).
// Each entry says whether a parameter dictionary may or must stand below
// the name and which builder makes the stream. A builder reads its
// parameters, takes any operands of its own, then takes the source or the
// target through FILTER_ARGS, which applies the rules every filter shares:
//
//   - a decoding filter closes its source when the source is a string or a
//     procedure; over a file only when the dictionary's CloseSource is true
//     or close_sources_mode is on;
//   - an encoding filter closes its target when the target is a string or a
//     procedure; over a file only when CloseTarget is true.
//
// The operands stay on the stack until the stream is built, so an error
// leaves them in place for the error handler.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "q5/core/filters/Filter.h"
#include "q5/core/language/Errors.h"

namespace q5 {

// Set by the PDF reader while it stacks the filters of a stream: on, every
// new decoding filter closes its source. Cleared at every interpreter reset.
extern bool close_sources_mode;

// What the filter operator hands a builder.
class FILTER_ARGS {
public:
  explicit FILTER_ARGS(int first_depth) : depth(first_depth) {}

  // The parameter dictionary, or a null object.
  const OBJ& params() const { return params_; }
  bool has_params() const { return params_.objtype() == DICT; }
  // Makes the operand at the current depth the parameter dictionary when it
  // is one (readable, else invalidaccess) and takes it; true when it did.
  bool take_params();

  // The operand at the current depth, taken (stackunderflow when missing).
  OBJ* take_operand();

  // Typed reads of the parameter dictionary (defaults without one); errors
  // carry the key as errorinfo.
  std::int32_t int_param(const char* key, std::int32_t dflt) const;
  bool bool_param(const char* key, bool dflt) const;
  // The value under the key, or null when there is no dictionary or no key.
  OBJ* param(const char* key) const;

  // Takes the source operand (a string, file or procedure: typecheck
  // otherwise) and returns its stream; *close_source is the close-source
  // rule's answer for it.
  FILTER* take_source(bool* close_source);
  // The same for a target.
  FILTER* take_target(bool* close_target);
  // The type of the source or target operand, not yet taken.
  int data_operand_type();

  int depth;  // the next operand to take (1 = top of the stack)
  // The chain depth the new filter gets: one more than its source's or
  // target's (set when that is taken).
  std::uint16_t chain_depth = 1;
  // The stream take_source or take_target returned.
  FILTER* taken = nullptr;

private:
  // Keeps an object the builder goes on using rooted until the operator
  // ends: a builder that reads its source (ReusableStreamDecode, JPXDecode)
  // may run a procedure source, which may rewrite the operand stack and
  // trigger a collection.
  void hold(const OBJ& o);
  void hold_stream(FILTER* s);
  // The source or target operand, taken and held, and its stream.
  FILTER* take_stream(FILTER* (*make)(const OBJ&));

  OBJ params_ = null_obj();
  STACKOBJECT held_[6];
  int held_count_ = 0;
};

using FILTER_BUILDER = FILTER* (*)(FILTER_ARGS& args);

// A decoding filter of class T over the source (constructed from the
// source, the close flag and `extra`), for builders without operands.
template <class T, class... Extra>
T* make_decoder(FILTER_ARGS& args, Extra&&... extra) {
  bool close_source;
  FILTER* src = args.take_source(&close_source);
  return new_stream<T>(false, src, close_source, static_cast<Extra&&>(extra)...);
}
template <class T, class... Extra>
T* make_encoder(FILTER_ARGS& args, Extra&&... extra) {
  bool close_target;
  FILTER* tgt = args.take_target(&close_target);
  return new_stream<T>(false, tgt, close_target, static_cast<Extra&&>(extra)...);
}

enum class FILTER_DICT : std::uint8_t {
  optional,  // a dictionary directly below the name is the parameters
  required,  // typecheck without one
  none,      // not looked for: the builder reads its own operands
};

struct FILTER_KIND {
  const char* name;
  FILTER_DICT dict;
  FILTER_BUILDER build;
};

// Whether the filter operator knows the filter of that name.
bool filter_known(const OBJ& name);
// The filter operator: source-or-target [dict] [operands] /Name filter.
void filter_operator();
void op_filter(OBJ*);

// Pushes the parameter dictionary of the i-th filter of a chain from a
// DecodeParms value: nothing for a missing value or a null element; a
// dictionary itself for i = 0 (typecheck for i > 0); element i of an array
// (rangecheck beyond it; typecheck for anything but a dictionary or null).
// `decode_parms` may be null (absent).
void push_decode_parms(const OBJ* decode_parms, int i);

// Builds a decoding filter chain on the object on top of the stack: for
// each name of `filters` (a name or an array of names), the filter with the
// matching DecodeParms entry. The first filter closes its source when
// `close_first` is true (or its parameters ask for it); every later one
// closes the filter below it, so closing the top releases the chain. The
// top of the stack becomes the last filter's file.
void stack_decode_filters(const OBJ& filters, const OBJ* decode_parms, bool close_first);

// Registers the filter and eexec operators (with the core's operators).
void register_filter_operators();

// The names of the filters the filter operator knows, in table order.
std::vector<std::string_view> filter_kind_names();
// Registers the reset of close_sources_mode (from the program's module list).
void register_filters();

}  // namespace q5
