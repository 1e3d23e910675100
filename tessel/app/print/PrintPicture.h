// Printing a tab's picture: the template and imposition tabs (and the
// layout tab's preview) print what their client area shows, drawn again on
// the printer by the view's own painting and scaled to fit one page,
// centred. Print asks with the print dialog first; Print Preview shows the
// page in the preview window, from which it can be printed.
#pragma once

class QPrinter;
class QWidget;

namespace tessel {

class DocumentView;

// The widget whose painting is the view's picture.
QWidget* ViewPicture(DocumentView& view);
// Draws `picture` on one page of `printer`; false when the printer cannot
// be drawn on.
bool PrintPicture(QWidget& picture, QPrinter& printer);
// The Print command on such a tab: the print dialog, then the page.
bool PrintViewPicture(DocumentView& view, QWidget* parent);
// The Print Preview command.
bool PreviewViewPicture(DocumentView& view, QWidget* parent);

}  // namespace tessel
