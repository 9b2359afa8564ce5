#pragma once

// Finding emoji in a text lives with the other pure tables and rules in veri/, where the
// collage's text layers reach it too.

#include "veri/emoji_parcalari.h"
