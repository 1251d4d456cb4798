#include "encoder/ui/startdialog.h"
