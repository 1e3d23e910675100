BeginTemplateHeader 1
TrimPageSize 1 210.00 297.00 1
PartialSigHandling 1 2 1
BindingMethod 1 4 1 3
NextSignatureIndex 1 3
EndTemplateHeader 1
BeginSignatureList
BeginSignature
SignatureName "Cover 8pp"
BeginSheetList
BeginSheetHeader
WorkStyle 1 0
SheetSize 1 -1000.00 -1000.00
PageDimensions 1 2 2
AutoBackPosition 1 1 0
AutoBackMargins 1 1 0
FrontPositioning 1 12 1234005.50 0 0.00
BackPositioning 1 1 5.25 2 7.00
InitialGutterValues 1 6.00 4.00
XGutterValues 1 3.00 3.00 
YGutterValues 1 2.00 2.50 
BeginMarkList
EndMarkList
EndSheetHeader
PageData 1 1 1 2 3
PageData 1 4 1 3 3
PageData 1 8 3 7 1
PageData 1 5 3 6 1
EndSheetList
EndSignature
BeginSignature
SignatureName "Insert"
BeginSheetList
BeginSheetHeader
WorkStyle 1 4
SheetSize 1 450.00 320.00
PageDimensions 1 1 1
AutoBackPosition 1 0 1
AutoBackMargins 1 0 0
FrontPositioning 1 1 10.00 2 12.50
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
TreeNode 1 1 1
TreeNode 1 2 0
TreeNode 1 1 1
TreeNode 1 0 1
EndSignatureTree
EndTemplate
