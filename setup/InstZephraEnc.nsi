; Zephra Encoder's setup: Files\InstZephraEnc.exe on the medium.
!define PRODUCT "Zephra Encoder"
!define KEY "ZephraEncoder"
!define EXE "ZephraEncoder.exe"
!define SETUP "InstZephraEnc.exe"
!define LICENSE "copying_ENU.txt"
!include "program.nsh"
