// The resource operators. They only dispatch: each category's
// implementation dictionary in ResourceCategories holds the PostScript
// procedures DefineResource, FindResource, ResourceForAll, ResourceStatus
// and UndefineResource, made by the start-up PostScript. Instances live in
// internaldict /ResourceDir (local) and /GlobalResourceDir (global), each a
// dictionary from category name to instance dictionary.
#pragma once

#include <string_view>

#include "q5/core/vm/Obj.h"

namespace q5 {

// Resource-name templates: '?' one character, a run of '*' any sequence,
// everything else itself, case-sensitive.
bool resource_template_match(std::string_view tmpl, std::string_view text);

// The dictionary ResourceCategories (a root of the VM).
OBJ resource_categories();

void op_defineresource(OBJ*);
void op_findresource(OBJ*);
void op_resourceforall(OBJ*);
void op_resourcestatus(OBJ*);
void op_undefineresource(OBJ*);
// template proc scratch -> : enumerates the instances of the category whose
// implementation dictionary is on the dictionary stack, local ones first.
void op_resourceforall_core(OBJ*);

void register_resources();

}  // namespace q5
