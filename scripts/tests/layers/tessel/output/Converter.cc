// The shared block is the one header the imposition side takes from q5.
#include "q5/core/host/InterfaceBlock.h"
#include "q5/core/vm/Obj.h"
#include "tessel/model/Doc.h"
