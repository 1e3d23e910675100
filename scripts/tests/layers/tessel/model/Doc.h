#pragma once

#include <QString>
#include <string>

#include "pdfio/Reader.h"
