BeginTemplateHeader 1
TrimPageSize 1 210.00 297.00 0
PartialSigHandling 1 0 0
BindingMethod 1 0 0 2
NextSignatureIndex 1 1
EndTemplateHeader 1
BeginSignatureList
EndSignatureList
EndTemplate
