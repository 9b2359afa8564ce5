#include "veritabani/paylasim_etiketi.h"
