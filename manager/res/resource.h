// Resource ids of the Manager: dialogs, strings, menu, icon and bitmaps of the
// main window, the about box and both pages. The pictures are made at build
// time by make-pictures.sh.
#pragma once

// Dialog templates.
#define IDD_ABOUTBOX 100
#define IDD_VTMANAGER_DIALOG 102
#define IDD_DIALOGVTM 110  // placeholder of the page base, never shown
#define IDD_BACKGROUND_IMAGE 136
#define IDD_RECORD 137

// Strings.
#define IDS_ABOUTBOX 101  // system-menu item of the about box
#define IDS_CANT_PREVIEW 102
#define IDS_SELECT_CARD 103  // folder picker title, card folder
#define IDS_SELECT_IMAGES 104
#define IDS_TITLE_BACKGROUND 105  // main window title, background page
#define IDS_TITLE_RECORD 106      // main window title, recordings page
#define IDS_ABOUT_LINE1 107
#define IDS_ABOUT_LINE2 108
#define IDS_SAVED_ONE 109
#define IDS_SAVED_MANY 110
#define IDS_SELECT_FOLDER 111  // folder picker title, recordings

// System-menu command of the about box.
#define IDM_ABOUTBOX 0x0010

// Icon.
#define IDR_MAINFRAME 128

// Main window buttons, 177 x 37: "in" = highlighted (hover, pressed or
// checked), "out" = normal.
#define IDB_EXIT_IN 129
#define IDB_EXIT_OUT 131
#define IDB_BACKGROUND_OUT 132
#define IDB_BACKGROUND_IN 133
#define IDB_RECORD_OUT 134
#define IDB_RECORD_IN 135

// Background page.
#define IDB_SAVE_PC_OUT 141  // 419 x 37
#define IDB_SAVE_PC_IN 142   // 419 x 37
#define IDB_STEP1 143        // 419 x 35 banner
#define IDB_STEP2 144        // 419 x 35 banner

// Splash (400 x 200, 16 bpp) and about picture (450 x 123, magenta outside).
#define IDB_SPLASH 145
#define IDB_ABOUT 146

// Recordings page pictures.
#define IDB_REC_TITLE 159  // above the list
#define IDB_REC_STEPS 167  // above the song information
#define IDB_REC_LOGO 168   // top-right corner

// Recordings page buttons, 75 x 35 (SAVE 110 x 35); GREY = inactive look.
#define IDB_LIST_IN 173
#define IDB_PLAY_IN 174
#define IDB_NEXT_IN 176
#define IDB_NEXT_GREY 177
#define IDB_SAVE_IN 178
#define IDB_SAVE_GREY 179
#define IDB_LIST_GREY 181
#define IDB_STOP_IN 182
#define IDB_LIST_OUT 183
#define IDB_NEXT_OUT 184
#define IDB_PLAY_OUT 185
#define IDB_SAVE_OUT 186
#define IDB_STOP_OUT 187

// Pop-up menu of the pages' lists.
#define IDR_MENU_SELECT 188
#define ID_SELECT_ALL 32772

// Main window controls.
#define IDC_EXIT 1001
#define IDC_BACKGROUND_IMAGE 1002
#define IDC_RECORD 1003

// Background page controls.
#define IDC_FOLDER_TREE 1005
#define IDC_IMAGE_LIST 1006
#define IDC_SAVE_PC 1007
#define IDC_SAVE_PROGRESS 1008
#define IDC_PREVIEW 1009
#define IDC_STEP1 1010
#define IDC_STEP2 1011

// Recordings page controls.
#define IDC_REC_LIST 1015
#define IDC_REC_TITLE 1016
#define IDC_REC_SAVE 1017
#define IDC_REC_LISTBTN 1018
#define IDC_REC_PROGRESS 1021
#define IDC_REC_PLAY 1022
#define IDC_REC_INFO 1024
#define IDC_REC_GROUP 1025
#define IDC_REC_NEXT 1026
#define IDC_REC_STATUS 1027
#define IDC_REC_STEPS 1028
#define IDC_REC_LOGO 1029
