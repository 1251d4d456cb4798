// Resource ids of the controls' test program.
#pragma once

#define IDD_TEST_BUTTONS 100
#define IDD_TEST_RESIZABLE 101
#define IDD_TEST_BITMAPDLG 102

#define IDC_TEST_PUSH 1001
#define IDC_TEST_CHECK 1002
#define IDC_TEST_LEFT 1003
#define IDC_TEST_RIGHT 1004
#define IDC_TEST_STATIC 1005
#define IDC_TEST_TRACKBAR 1006

#define IDB_TEST_IN 201     // 177 x 37, dark red, magenta top-left 10 x 10 corner
#define IDB_TEST_OUT 202    // 177 x 37, blue, magenta top-left 10 x 10 corner
#define IDB_TEST_SHAPE 203  // 40 x 30 magenta with a green 10 x 10 square at 5,5
