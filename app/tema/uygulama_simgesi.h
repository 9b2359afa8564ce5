#pragma once

// The application's icon as a picture: a rounded square with the theme's gradient and a
// white "K". The shell's title bar and window draw it, and so does the TV's standby card.

#include <QImage>

namespace kavilo::tema {

// The icon at `boyut` logical pixels and pixel ratio `dpr`, drawn anew; any thread. Its
// text has the theme's font families (the application's font), given explicitly so that
// a worker draws what the UI thread would.
QImage uygulamaSimgesiResmi(int boyut, qreal dpr);

} // namespace kavilo::tema
