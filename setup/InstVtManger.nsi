; VT Manager's setup: Files\InstVtManger.exe on the medium.
!define PRODUCT "VT Manager"
!define KEY "VtManager"
!define EXE "Manager.exe"
!define SETUP "InstVtManger.exe"
!include "program.nsh"
