/*
 * Turns numbers, byte strings and interpreter objects into PostScript text on an OUTSTREAM.
 * write_object walks arrays, procedures and dictionaries recursively. It writes an executable name
 * as the value it has on the dictionary stack now, and each level of nesting counts toward
 * PS_OBJECT_MAX_DEPTH. ps_object records the outermost object in written_root for the length of
 * one call, so defines_name can ask whether the object being written stores into a name. Anything
 * that cannot be written back as text raises undefinedresult, and unreadable strings, arrays or
 * dictionaries raise invalidaccess.
 */
#include "q5/devices/pswriter/PsText.h"

#include <cmath>
#include <string>

#include "common/Numbers.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"

namespace q5 {

std::string ps_number_text(double v) {
  if (!std::isfinite(v)) raise_undefinedresult();
  // Any magnitude under 1e-6 becomes "0": -3e-9 is written as "0", with no sign and no exponent.
  return std::fabs(v) < 1e-6 ? std::string("0") : common::FormatGeneral(v, 7);
}

void ps_number(OUTSTREAM& out, double v) {
  out.write(ps_number_text(v));
  out.put(' ');
}

void ps_int(OUTSTREAM& out, std::int64_t v) {
  out.write(common::FormatInt(v));
  out.put(' ');
}

void ps_operator(OUTSTREAM& out, std::string_view text) {
  out.write(text);
  out.write("\r\n");
}

// Rounds half up to three decimals. For 12.34567: 12345.67 + 0.5 floors to 12346, giving 12.346.
// For -0.0005: -0.5 + 0.5 floors to 0.
double ps_round_point(double v) { return std::floor(v * 1000 + 0.5) / 1000; }

namespace {

// Backspace, tab, newline, form feed and carriage return, the controls that the literal form
// writes as a backslash and one letter.
bool escaped_control(unsigned char c) { return c == 8 || c == 9 || c == 10 || c == 12 || c == 13; }
bool paren_or_backslash(unsigned char c) { return c == '(' || c == ')' || c == '\\'; }

}  // namespace

void ps_string(OUTSTREAM& out, std::string_view bytes) {
  // The length of the literal form without its parentheses: 2 for each escaped byte, 1 for each
  // printable byte, and 4 for any other byte (a backslash and three octal digits).
  std::size_t cost = 0;
  for (unsigned char c : bytes) {
    if (paren_or_backslash(c) || escaped_control(c))
      cost += 2;
    else if (c >= 32 && c <= 126)
      cost += 1;
    else
      cost += 4;
  }
  static const char hex[] = "0123456789ABCDEF";
  // Hex costs two digits per byte and is chosen only when it is strictly shorter. Bytes 0x80 0x81
  // cost 8 as a literal, so they are written as <8081>. "ab" costs 2 against 4, so it is written
  // as (ab).
  if (2 * bytes.size() < cost) {
    out.put('<');
    std::size_t digits = 0;
    for (unsigned char c : bytes) {
      out.put(static_cast<std::uint8_t>(hex[c >> 4]));
      out.put(static_cast<std::uint8_t>(hex[c & 15]));
      digits += 2;
      // A break follows every 32 bytes, but never after the last pair. With exactly 32 bytes,
      // digits ends at 64, which is not below 64, so '>' stays on the same line.
      if (digits % 64 == 0 && digits < 2 * bytes.size()) out.write("\r\n");
    }
    out.put('>');
    return;
  }
  out.put('(');
  for (unsigned char c : bytes) {
    if (paren_or_backslash(c)) {
      out.put('\\');
      out.put(c);
    } else if (escaped_control(c)) {
      out.put('\\');
      out.put(c == 8 ? 'b' : c == 9 ? 't' : c == 10 ? 'n' : c == 12 ? 'f' : 'r');
    } else if (c >= 32 && c <= 126) {
      out.put(c);
    } else {
      out.put('\\');
      // c >> 6 is at most 3 for a byte, so three octal digits are enough. 200 is written as \310.
      out.put(static_cast<std::uint8_t>('0' + (c >> 6)));
      out.put(static_cast<std::uint8_t>('0' + ((c >> 3) & 7)));
      out.put(static_cast<std::uint8_t>('0' + (c & 7)));
    }
  }
  out.put(')');
}

namespace {

std::string_view name_text(const OBJ& o) {
  const NAMEREC* rec = name_record(o);
  // The view points into VM memory and stays valid only while the name record does.
  return std::string_view(vm_ptr<char>(rec->text), rec->length);
}

bool plain_name(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    // Only bytes 33 through 125 outside the delimiter set can follow a slash. Blanks, controls,
    // '~', high bytes and delimiters send the name through ps_string, so it is read back as a
    // string.
    if (c < 33 || c > 125) return false;
    if (std::string_view("%()/<>[]{}").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  return true;
}

void write_object(OUTSTREAM& out, const OBJ& o, bool dictionaries, int depth, bool inline_procedure);

// The inverse of the Lab companding function: t^3 from 6/29 up, else
// 3 (6/29)^2 (t - 4/29).
constexpr const char* kLabFinvCode = "dup 0.2068966 ge {dup dup mul mul} {0.137931 sub 0.1284185 mul} ifelse ";

// Whether systemdict holds the operator under its name, and internaldict
// does not.
bool printer_knows(const OBJ& op, const char* name) {
  // The dictionary must hold this same operator under the name; a different operator stored there
  // does not count.
  auto holds = [&](const OBJ& dict) {
    if (dict.objtype() != DICT) return false;
    const OBJ* v = dict_get_any(dict, name_obj(name));
    return v && v->objtype() == OPERATOR && v->value == op.value;
  };
  return holds(roots.systemdict) && !holds(roots.internaldict);
}

// The object being written (the outermost).
OBJ written_root = null_obj();

bool is_text_procedure(const OBJ& o) {
  return (o.objtype() == ARRAY || o.objtype() == PACKEDARRAY) && o.is_exec();
}

// Whether `o` holds the literal name of the executable name `name`.
bool defines_name(const OBJ& o, const OBJ& name, int depth) {
  // Names are compared by value, so any literal copy of the same name matches.
  if (o.objtype() == LITNAME) return !o.is_exec() && o.value == name.value;
  // Only readable arrays are searched, and anything nested deeper than the limit counts as not
  // storing the name.
  if ((o.objtype() != ARRAY && o.objtype() != PACKEDARRAY) || depth >= PS_OBJECT_MAX_DEPTH ||
      !access_passes(o, NEED_READ))
    return false;
  const OBJ* e = array_elements(o);
  for (int i = 0; i < o.size; ++i)
    if (defines_name(e[i], name, depth + 1)) return true;
  return false;
}

void write_elements(OUTSTREAM& out, const OBJ& a, bool dictionaries, int depth) {
  const OBJ* e = array_elements(a);
  for (int i = 0; i < a.size; ++i) write_object(out, e[i], dictionaries, depth, false);
}

void enter(int depth) {
  // The root is depth 0, so the error comes on entering the 101st nested level.
  if (depth >= PS_OBJECT_MAX_DEPTH) {
    out_printf("Function nesting overflow\n");
    raise_undefinedresult();
  }
}

void write_object(OUTSTREAM& out, const OBJ& o, bool dictionaries, int depth, bool inline_procedure) {
  switch (o.objtype()) {
    case xINT:
      ps_int(out, o.ivalue());
      return;
    case REAL:
      ps_number(out, real_value(o));
      return;
    case xBOOL:
      out.write(o.value ? "true " : "false ");
      return;
    case STRING:
      if (!access_passes(o, NEED_READ)) raise_invalidaccess();
      ps_string(out, std::string_view(reinterpret_cast<const char*>(string_bytes(o)), o.size));
      out.put(' ');
      return;
    case LITNAME: {
      const std::string_view text = name_text(o);
      if (o.is_exec()) {
        // Each lookup counts as one level, so a name whose value leads back to the same name ends
        // at the depth limit instead of recursing forever.
        enter(depth);
        // The value is looked up on the dictionary stack as it stands at the time of writing.
        const OBJ* value = dictstack_lookup(o);
        if (!value) raise_undefinedresult();
        // A name the procedure stores its operands in holds, now, the value
        // of its last run: written as that value it would freeze the
        // procedure.
        if (value->objtype() != OPERATOR && !is_text_procedure(*value) && defines_name(written_root, o, 0))
          raise_undefinedresult();
        // inline_procedure is true only on this path, so a procedure bound to a name is written
        // without braces, which runs as the name would.
        write_object(out, *value, dictionaries, depth + 1, true);
        return;
      }
      if (plain_name(text)) {
        out.put('/');
        out.write(text);
      } else {
        ps_string(out, text);
      }
      out.put(' ');
      return;
    }
    case OPERATOR: {
      const char* name = operator_name_text(static_cast<int>(o.value));
      // This operator is replaced by its formula before printer_knows is checked, since the
      // printer's dictionaries do not hold it.
      if (std::string_view(name) == "pdf_lab_finv") {
        // The PDF input's Lab spaces decode through this operator of its
        // own: the printer gets its formula.
        out.write(kLabFinvCode);
        return;
      }
      // An operator only this interpreter's own dictionaries name (the
      // evaluation of a PDF function in internaldict, say) means nothing to
      // the printer that reads the text.
      if (!printer_knows(o, name)) raise_undefinedresult();
      out.write(name);
      out.put(' ');
      return;
    }
    case ARRAY:
    case PACKEDARRAY: {
      enter(depth);
      if (!access_passes(o, NEED_READ)) raise_invalidaccess();
      // Braces are asked for only when the procedure is not being inlined. When
      // ps_function_procedure returns false, the array is written element by element below.
      if (o.is_exec() && ps_function_procedure(out, o, !inline_procedure)) return;
      if (o.is_exec() && inline_procedure) {
        write_elements(out, o, dictionaries, depth + 1);
        return;
      }
      out.put(o.is_exec() ? '{' : '[');
      write_elements(out, o, dictionaries, depth + 1);
      out.write(o.is_exec() ? "} " : "] ");
      return;
    }
    case DICT: {
      // Dictionaries are an error unless the caller allowed them.
      if (!dictionaries) raise_undefinedresult();
      enter(depth);
      if (!access_passes(o, NEED_READ)) raise_invalidaccess();
      out.write("<<");
      dict_for_each(o, [&](OBJ* key, OBJ* value) {
        // The key is made literal, so an executable-name key is written as /key and not replaced
        // by its value. Pairs come out in dict_for_each order.
        OBJ literal_key = *key;
        literal_key.set_exec(false);
        write_object(out, literal_key, dictionaries, depth + 1, false);
        write_object(out, *value, dictionaries, depth + 1, false);
      });
      out.write(">> ");
      return;
    }
    default:
      // Any other type has no text form here.
      raise_undefinedresult();
  }
}

}  // namespace

void ps_object(OUTSTREAM& out, const OBJ& o, bool dictionaries) {
  // The previous root goes back when the scope ends, so a ps_object call made while another is
  // writing leaves the outer root in place.
  struct ROOT {
    OBJ before = written_root;
    ~ROOT() { written_root = before; }
  } root;
  written_root = o;
  write_object(out, o, dictionaries, 0, false);
}

}  // namespace q5
