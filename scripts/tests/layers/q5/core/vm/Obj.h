#pragma once

#include <cstdint>

#include "common/Numbers.h"
