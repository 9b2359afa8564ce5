#include "vt_yardim.h"
