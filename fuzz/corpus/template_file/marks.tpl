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
Mark_Folding 1 1 0 0 2 0 1 1 0 0 0 0 0 () 1 10.00 0.10 1.25 4 4 0 3 2 3 0 3 2 3 
Mark_Registration 1 1 0 0 3 1 1 0 1 0 0 1 1 (Gold \050warm\051, Silver\\2) 1 10.00 0.10 3.00 4 2 0 0 2 2 0 0 4
Mark_Text 1 1 0 0 3 0 1 1 0 0 0 0 0 () 1 3 1 2 2 2 1 2 2 2 1 1 -4.50 -4.50 6.00 6.00 1 0 0.00 0.00 0.00 (Job: $job\012\050draft\051 \001\303\251) 7.50
Mark_Calibration 1 1 0 0 3 0 1 1 0 0 0 0 0 () 1 0 0 0 0 0 1 16 0 0 0 0 0.00 0.00 0.00 0.00 1 2 3.50 3.50 1.25 8.00 0.50 0 1 (100,50,,25)
Mark_Image 1 1 0 0 3 0 1 1 0 0 0 0 0 () 1 0 0 0 0 0 1 4 3 3 0 0 1.00 1.00 1.00 1.00 1 0 0.00 0.00 0.00 (/srv/logo "new".pdf) 1 2 0
Mark_Image 1 1 0 0 3 0 1 1 0 0 0 0 0 () 1 0 0 0 0 0 1 1 0 0 0 0 0.00 0.00 0.00 0.00 1 0 0.00 0.00 0.00 ""
Mark_Collation 1 1 0 0 3 0 1 1 0 0 0 0 0 () 2.00 15.00 10.00 1 2.50 -1 3 1 7 2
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
