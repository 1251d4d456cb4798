// Numbers of the templates, controls, strings, icons and bitmaps the main
// window, its pages and the start dialog use.
#pragma once

namespace uiid {

// Templates.
constexpr unsigned kMainDialog = 102, kFilePage = 132, kProgressPage = 133, kStartDialog = 149;

// Main window.
constexpr int kTitleStrip = 1025, kLogo = 1035, kLanguage = 1065, kTitle = 1049, kMinimise = 1034,
              kAbout = 1037, kClose = 1036, kPreviewFrame = 1063, kPreviewArea = 1018,
              kBusy = 1047, kSlider = 1007, kSeekBack = 1067, kSeekForward = 1066,
              kTime = 1019, kFileList = 1000, kPageFrame = 1015, kPrev = 1005, kConvert = 1004;
// As a system menu command this number must have its low four bits clear, because Windows uses
// those bits of WM_SYSCOMMAND itself and handlers mask them off with 0xFFF0. 16 is 0x10 and comes
// through the mask unchanged, while 17 would come out as 16 and never match.
constexpr unsigned kAboutCommand = 16;

// File page.
constexpr int kHelp1 = 1054, kHelp2 = 1055, kHelp3 = 1056, kHelp4 = 1057, kWarning1 = 1051,
              kWarning2 = 1052, kQualityGroup = 1058, kHigh = 1016, kNormal = 1017, kLow = 1018,
              kPreview = 1024, kOpenFolder = 1023, kAddFiles = 1021, kClearList = 1022;
// Progress page.
constexpr int kLog = 1044, kProgress = 1012, kShutdown = 1011, kPause = 1039;

// Strings.
constexpr unsigned kStrAbout = 101, kStrConfirmStop = 102, kStrCanceled = 103, kStrUnsupported = 104,
                   kStrReinstall = 105, kStrOk = 106, kStrFailed = 107, kStrConverting = 109,
                   kStrConverted = 110, kStrStep1 = 111, kStrStep2 = 112, kStrStop = 113,
                   kStrExit = 114, kStrConvert = 115, kStrShutdown = 116, kStrAbortShutdown = 117,
                   kStrPreview = 118, kStrStopPreview = 119, kStrFileName = 120,
                   kStrLanguageSelect = 121, kStrDriverUnsupported = 122;

// Icons and bitmaps.
constexpr unsigned kIconMain = 128, kIconAddFiles = 154, kIconStop = 155, kIconOpenFolder = 156,
                   kIconPreview = 157, kIconConvert = 158, kIconPrev = 161, kIconExit = 164,
                   kIconClearList = 166, kIconSeekForward = 170, kIconSeekBack = 171;
// Windows looks a resource up by type and number together, so a number has to be unique only
// within its type: 102 above is both a dialog template and a string. The gap between a picture and
// its hover picture follows no rule (130 and 131 for close, 140 and 139 for minimise, 137 and 143
// for the logo), so name both and never compute one from the other.
constexpr unsigned kBmpTitleStrip = 129, kBmpClose = 130, kBmpCloseHover = 131, kBmpLogo = 137,
                   kBmpMinimiseHover = 139, kBmpMinimise = 140, kBmpLogoHover = 143,
                   kBmpAboutHover = 144, kBmpAbout = 145, kBmpSplash = 150,
                   kBmpLanguageHover = 168, kBmpLanguage = 169;

}  // namespace uiid
