// Resource ids of VT_Installer.
#pragma once

// Template id that the CVT_InstallerDlg constructor passes to fw::Dialog.
#define IDD_VT_INSTALLER_DIALOG 102
#define IDR_MAINFRAME 128
#define IDB_INSTALLER 129

#define IDC_USBD_INSTALL 1000
#define IDC_BT_INSTVTM 1001
#define IDC_PICTURE 1002
#define IDC_BT_INSTZENC 1003
