; Zephra Encoder's setup: Files\InstZephraEnc.exe on the medium.
!define PRODUCT "Zephra Encoder"
!define KEY "ZephraEncoder"
!define EXE "ZephraEncoder.exe"
!define SETUP "InstZephraEnc.exe"
!define LICENSE_ENGLISH "copying_ENU.txt"
!define LICENSE_KOREAN "copying_KOR.txt"
!include "program.nsh"
