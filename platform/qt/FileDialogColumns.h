// A file dialog's detail list shows its values whole: the Size column as
// wide as the widest size the list writes ("1,024.00 KiB"), the Type column
// as its widest type in the folder shown, the Date column as the longest
// date the locale writes, each at least as wide as its title. The Name
// column takes what is left; the list asks for room for all of them and
// the places beside it for their names, so that the dialog opens wide
// enough for both.
#pragma once

class QFileDialog;

namespace platform {

// Sizes the columns of `dialog`'s detail list before it shows, and the
// list's minimum width from them.
void FitFileDialogColumns(QFileDialog& dialog);

}  // namespace platform
