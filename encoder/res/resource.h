// Resource ids of Zephra Encoder. The program and every language library
// (LANG_xxx.DLL) hold the same resources under these numbers.
#pragma once

// Dialog templates.
#define IDD_ABOUTBOX 100
#define IDD_ZEPHRAENCODER_DIALOG 102
#define IDD_STEP1 132
#define IDD_STEP3 133
#define IDD_START 149

// Strings.
#define IDS_ABOUTBOX 101
#define IDS_CONVERSION_NOT_COMPLETE 102
#define IDS_CONVERSION_CANCELED 103
#define IDS_UNSUPPORTED_FILE 104
#define IDS_REINSTALL 105
#define IDS_OK 106
#define IDS_FAILED 107
#define IDS_FILE_CONVERTING 109
#define IDS_FILES_CONVERTED 110
#define IDS_STEP1 111
#define IDS_STEP2 112
#define IDS_STOP 113
#define IDS_EXIT 114
#define IDS_CONVERT 115
#define IDS_SHUTDOWN 116
#define IDS_ABORT_SHUTDOWN 117
#define IDS_PREVIEW 118
#define IDS_STOP_PREVIEW 119
#define IDS_FILE_NAME 120
#define IDS_LANGUAGE_SELECT 121
#define IDS_VIDEO_UNSUPPORTED 122

// Icons (128 the program; the others 16 x 16 button icons, also 32 x 32).
#define IDR_MAINFRAME 128
#define IDI_ADD_FILES 154
#define IDI_STOP 155
#define IDI_OPEN_FOLDER 156
#define IDI_PREVIEW 157
#define IDI_CONVERT 158
#define IDI_PREV 161
#define IDI_EXIT 164
#define IDI_CLEAR_LIST 166
#define IDI_SEEK_FORWARD 170
#define IDI_SEEK_BACKWARD 171

// Bitmaps (magenta RGB(255,0,255) is transparent).
#define IDB_TITLE 129           // 800 x 24, main window title strip
#define IDB_CLOSE 130           // 24 x 24
#define IDB_CLOSE_HOVER 131     // 24 x 24
#define IDB_LOGO 137            // 80 x 24
#define IDB_MINIMIZE_HOVER 139  // 24 x 24
#define IDB_MINIMIZE 140        // 24 x 24
#define IDB_LOGO_HOVER 143      // 80 x 24
#define IDB_ABOUT_HOVER 144     // 24 x 24
#define IDB_ABOUT 145           // 24 x 24
#define IDB_LANGUAGE_HOVER 168  // 24 x 24
#define IDB_LANGUAGE 169        // 24 x 24
#define IDB_SPLASH 150          // 400 x 240, start dialog
#define IDB_ABOUT_TITLE 152     // 640 x 24, about box title strip

// System menu item of the about box.
#define IDM_ABOUTBOX 16

// Controls of the main window (102).
#define IDC_FILE_LIST 1000
#define IDC_CONVERT 1004
#define IDC_PREV 1005
#define IDC_POSITION 1007
#define IDC_PAGE_FRAME 1015
#define IDC_PREVIEW_AREA 1018
#define IDC_TIME 1019
#define IDC_TITLE_STRIP 1025
#define IDC_MINIMIZE 1034
#define IDC_LOGO 1035
#define IDC_CLOSE 1036
#define IDC_ABOUT 1037
#define IDC_BUSY 1047
#define IDC_TITLE 1049
#define IDC_PREVIEW_FRAME 1063
#define IDC_SEEK_FORWARD 1066
#define IDC_SEEK_BACKWARD 1067
#define IDC_LANGUAGE 1065

// Controls of the file page (132).
#define IDC_QUALITY_HIGH 1016
#define IDC_QUALITY_NORMAL 1017
#define IDC_QUALITY_LOW 1018
#define IDC_ADD_FILES 1021
#define IDC_CLEAR_LIST 1022
#define IDC_OPEN_FOLDER 1023
#define IDC_PREVIEW 1024
#define IDC_WARNING1 1051
#define IDC_WARNING2 1052
#define IDC_HELP1 1054
#define IDC_HELP2 1055
#define IDC_HELP3 1056
#define IDC_HELP4 1057
#define IDC_QUALITY 1058

// Controls of the progress page (133); 1023 is Open folder as on the file page.
#define IDC_SHUTDOWN 1011
#define IDC_PROGRESS 1012
#define IDC_PAUSE 1039
#define IDC_LOG 1044

// Controls of the about box (100); 1025 is its title strip.
#define IDC_LICENCE 1043
#define IDC_BUILD 1046
#define IDC_ABOUT_CLOSE 1053
#define IDC_CHECK_UPDATE 3

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
