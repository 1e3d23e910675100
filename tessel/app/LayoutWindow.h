// The program's first window: the current layout of one document, fitted
// into the window and drawn through the model into the off-screen picture,
// which the window then shows. Without a document (or a picture) the window
// stays empty. The main frame with its views takes its place later.
#pragma once

#include <QWidget>

#include "tessel/model/DeviceRect.h"
#include "tessel/model/ViewMapper.h"

namespace tessel {

class CDocumentTESSEL;
class CPageLayout;
class CScreenPicture;
class QtFontMetrics;

// The mapping that shows a width x height mm layout whole and centred in a
// client area, with a margin of a twentieth of the smaller side.
ViewMapper FitLayout(double width, double height, int clientWidth, int clientHeight);

// Draws the layout into the picture over `client` (client pixels); false
// when there is no picture to draw into.
bool DrawLayout(const CPageLayout& layout, const ViewMapper& mapper, CScreenPicture& picture,
                const QtFontMetrics& fonts, const IRect& client);

class LayoutWindow final : public QWidget {
public:
  LayoutWindow(CScreenPicture& picture, const QtFontMetrics& fonts, QWidget* parent = nullptr);

  // The document whose current layout is shown; null shows nothing.
  void SetDocument(const CDocumentTESSEL* document);
  // The layout's rectangle in the window, empty without one.
  IRect LayoutArea() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  const CPageLayout* Layout() const;

  CScreenPicture& picture_;
  const QtFontMetrics& fonts_;
  const CDocumentTESSEL* document_ = nullptr;
};

}  // namespace tessel
