#pragma once
// A widget: Qt is allowed here.
#include <QWidget>
