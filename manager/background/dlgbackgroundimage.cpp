#include "manager/background/dlgbackgroundimage.h"
