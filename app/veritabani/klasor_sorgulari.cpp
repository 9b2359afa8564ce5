#include "veritabani/veritabani.h"
