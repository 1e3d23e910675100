// The internal operators behind the loading of the standard fonts.
#include "q5/fonts/StandardFonts.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "q5/core/files/AccessPolicy.h"
#include "q5/core/host/Driver.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {

// The text of a name or string operand.
std::string text_of(const OBJ& o) {
  if (o.objtype() == LITNAME) return std::string(name_record(o)->view());
  if (o.objtype() == STRING) return std::string(reinterpret_cast<const char*>(string_bytes(o)), o.size);
  raise_typecheck();
}

// name stem -> path true | false : the first font file, folder by folder,
// named like the font (a resource) or like its file with .t1, .pfb or
// .pfa, that programs may read. Only the answer is made in VM, so that
// where the program lies leaves no trace in the image.
void op_findfontfile(OBJ*) {
  check_stack_count(2);
  const std::string name = text_of(*opnd(2)), stem = text_of(*opnd(1));
  op_pop(2);
  for (const std::filesystem::path& folder : font_resource_folders()) {
    for (const std::string& file : {name, stem + ".t1", stem + ".pfb", stem + ".pfa"}) {
      if (file.empty() || file.find('/') != std::string::npos) continue;
      const std::string path = (folder / file).string();
      std::error_code ec;
      if (!std::filesystem::is_regular_file(path, ec) || !file_access_allowed(path, FILE_USE::read)) continue;
      ps_push(make_string_from_bytes(path.data(), path.size()));
      push_bool(true);
      return;
    }
  }
  push_bool(false);
}

// -> bool : whether this run writes the VM image.
void op_savingvm(OBJ*) { push_bool(driver_flags.savevm); }

const OPENTRY standard_font_ops[] = {
    {"findfontfile", op_findfontfile},
    {"savingvm", op_savingvm},
};

}  // namespace

void register_standard_fonts() { register_operators(OPDICT::internal, standard_font_ops); }

}  // namespace q5
