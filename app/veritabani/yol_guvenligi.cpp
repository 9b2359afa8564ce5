#include "veritabani/yol_guvenligi.h"
