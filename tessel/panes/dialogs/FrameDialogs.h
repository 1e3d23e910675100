// The editing dialogs the views open, as the program makes them. Each
// member runs its dialog through the installed dialog runner.
#pragma once

#include "tessel/app/frame/PaneDialogs.h"

namespace tessel {

class TesselPaneDialogs final : public PaneDialogs {
public:
  int Guidelines(QWidget* parent, CDocumentTESSEL& document, int orientation, int index,
                 double position) override;
  bool ResizeLayout(QWidget* view, double& width, double& height, bool& allLayouts) override;
  int NotEnoughPlace(QWidget* parent) override;
  bool EditSignature(QWidget* parent, UiSink& sink, ScreenPicture* screen, Signature& signature, int sheetIndex,
                     bool newSignature) override;
  bool GutterParams(QWidget* parent, GutterHalves& gutter, int orientation) override;
  bool PageParams(QWidget* parent, PageCell& cell, int side, int& pageNumber, int& frontRotation,
                  int& backRotation) override;
};

}  // namespace tessel
