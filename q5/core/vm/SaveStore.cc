/*
 * Every store into a VM cell and every change to a dictionary header passes through here. The old
 * contents are recorded through save_recorders at most once per save level. The cell or header
 * then takes the current level's VM byte, and that stamp is what lets later changes at the same
 * level skip the record.
 */
#include "q5/core/vm/SaveStore.h"

#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

SAVE_RECORDERS save_recorders;

void check_store(std::uint8_t cell_vm_byte, const OBJ& obj) {
  if (!(cell_vm_byte & VM_LOCAL_RECORD) && (obj.vm & VM_LOCAL_VALUE) && !is_simple(obj)) raise_invalidaccess();
}

void save_store(OBJ* cell, OBJ obj) {
  std::uint8_t b = cell->vm;
  const VMMODES& m = vm_modes;
  if (b & VM_LOCAL_RECORD) {
    // A local cell stamped at a lower level is recorded before it changes, and its new stamp
    // carries the current level. For example, at level 3 a cell stamped 1 is recorded once and
    // stamped 3, so further stores at level 3 find no lower level and record nothing.
    if ((b & VM_LEVEL_MASK) < m.level && save_recorders.cell) save_recorders.cell(cell, false);
    std::uint8_t flag = obj.vm & VM_LOCAL_VALUE;
    obj.vm = static_cast<std::uint8_t>(m.level | VM_LOCAL_RECORD | flag);
  } else {
    if (obj.vm & VM_LOCAL_VALUE) {
      if (!is_simple(obj)) raise_invalidaccess();
      obj.vm &= static_cast<std::uint8_t>(~VM_LOCAL_VALUE);
    }
    // A global cell keeps level 0 until the first store under a save. That store records it and
    // stamps global_cell_byte, which is 1 while a save is open, so the cell is recorded only once
    // until level 0 returns.
    if ((b & VM_LEVEL_MASK) == 0 && m.level > 0 && save_recorders.cell) save_recorders.cell(cell, true);
    obj.vm = static_cast<std::uint8_t>(m.global_cell_byte | (obj.vm & VM_LOCAL_VALUE));
  }
  *cell = obj;
}

void save_dict_header(DICTHDR* h) {
  std::uint8_t b = h->vm_attribute;
  const VMMODES& m = vm_modes;
  // A header already stamped at this level, or any header while no save is open (level 0), needs
  // no record.
  if ((b & VM_LEVEL_MASK) >= m.level) return;
  if (b & VM_LOCAL_RECORD) {
    if (save_recorders.dict_header) save_recorders.dict_header(h, false);
    h->vm_attribute = m.local_byte;
  } else if ((b & VM_LEVEL_MASK) == 0) {
    if (save_recorders.dict_header) save_recorders.dict_header(h, true);
    h->vm_attribute = 1;
  }
}

}  // namespace q5
