BeginTemplateHeader 1
TrimPageSize 1 210.00 297.00 0
PartialSigHandling 1 2 1
BindingMethod 1 0 1 1
NextSignatureIndex 1 2
EndTemplateHeader 1
BeginSignatureList
BeginSignature
SignatureName "One up"
BeginSheetList
BeginSheetHeader
WorkStyle 1 4
SheetSize 1 320.00 450.00
PageDimensions 1 1 1
AutoBackPosition 1 1 1
AutoBackMargins 1 1 1
FrontPositioning 1 1 55.00 2 76.50
InitialGutterValues 1 0.00 0.00
XGutterValues 1 
YGutterValues 1 
BeginMarkList
EndMarkList
EndSheetHeader
PageData 1 1 0
EndSheetList
EndSignature
EndSignatureList
BeginSignatureTree
TreeNode 1 0 0
EndSignatureTree
EndTemplate
