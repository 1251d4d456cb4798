#include "encoder/ui/zephraencoderdlg.h"
