#pragma once

// Drawing helpers of the shell: the application icon. The line icons, the inset painter
// and the pill button are shared UI elements (widgets/cizgi_simgeleri.h,
// widgets/krater_boyaci.h, widgets/dugmeler/hap_buton.h).

#include <QImage>
#include <QPixmap>

namespace kavilo::kabuk {

// The application's icon at `boyut` logical pixels (rounded corners). Drawn once per
// size and pixel ratio and kept; UI thread only.
QPixmap uygulamaSimgesi(int boyut, qreal dpr = 1.0);

// The icon's picture itself, drawn anew; any thread (tema::uygulamaSimgesiResmi).
QImage uygulamaSimgesiResmi(int boyut, qreal dpr);

// Starts drawing, on workers, the icons the window shows first (the title bar's, the app
// bar's and the setup header's at pixel ratio `dpr`, the window's own at 1), so that their
// first use only takes the finished pictures. The text of the icon makes the first font
// of its weight load, which then happens beside the start-up instead of in the window's
// first build.
// Call once the application object exists; UI thread only.
void uygulamaSimgeleriniHazirla(qreal dpr);

} // namespace kavilo::kabuk
