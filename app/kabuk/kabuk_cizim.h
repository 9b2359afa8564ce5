#pragma once

// Drawing helpers of the shell: the application icon. The line icons, the inset painter
// and the pill button are shared UI elements (widgets/cizgi_simgeleri.h,
// widgets/krater_boyaci.h, widgets/hap_buton.h).

#include <QPixmap>

namespace kavilo::kabuk {

// The application's icon at `boyut` logical pixels (rounded corners).
QPixmap uygulamaSimgesi(int boyut, qreal dpr = 1.0);

} // namespace kavilo::kabuk
