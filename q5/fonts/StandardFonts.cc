// The internal operators behind the loading of the standard fonts.
#include "q5/fonts/StandardFonts.h"

#include <string>

#include "q5/core/AccessPolicy.h"
#include "q5/core/Driver.h"
#include "q5/core/OpStack.h"
#include "q5/core/Operators.h"
#include "q5/core/Vm.h"

namespace q5 {

namespace {

// -> array : the font folders as strings ending in "/", in search order.
void op_fontfolders(OBJ*) {
  const auto folders = font_resource_folders();
  OBJ a = make_array(static_cast<int>(folders.size()), current_alloc_vm_byte());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    std::string text = folders[i].string();
    if (text.empty() || text.back() != '/') text += '/';
    array_elements(a)[i] = make_string_from_bytes(text.data(), text.size());
  }
  check_room(1);
  ps_push(a);
}

// -> bool : whether this run writes the VM image.
void op_savingvm(OBJ*) { push_bool(driver_flags.savevm); }

const OPENTRY standard_font_ops[] = {
    {"fontfolders", op_fontfolders},
    {"savingvm", op_savingvm},
};

}  // namespace

void register_standard_fonts() { register_operators(OPDICT::internal, standard_font_ops); }

}  // namespace q5
