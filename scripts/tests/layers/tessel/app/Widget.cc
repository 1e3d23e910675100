#include "tessel/app/Widget.h"
