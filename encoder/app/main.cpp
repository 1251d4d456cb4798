// ZephraEncoder.exe: the one application object.
#include "encoder/app/zephraencoderapp.h"

CZephraEncoderApp theApp;

FW_DEFINE_WINMAIN(theApp)
