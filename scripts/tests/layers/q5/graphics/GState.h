#pragma once

#include "q5/core/vm/Obj.h"
