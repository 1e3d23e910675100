#pragma once

#include <charconv>
