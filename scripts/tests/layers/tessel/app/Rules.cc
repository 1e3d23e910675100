// Planted: a Qt-free rule that includes a widget header.

#include "tessel/app/Widget.h"
