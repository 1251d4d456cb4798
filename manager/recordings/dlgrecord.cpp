#include "manager/recordings/dlgrecord.h"
