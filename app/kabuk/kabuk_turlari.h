#pragma once

// The shell's guided tours (widgets/kurulum/tanitim_turu.h): the home page's, the devices tab's and
// the side rail's. Each binds its targets from the controls the shell already names
// (their object names) and starts its tour; a control that is not there is left out.

class QWidget;

namespace kavilo {

// "anasayfa", 1800 ms after the home page is shown.
void anasayfaTuruBaslat(QWidget *kabuk);
// "cihazlar", 900 ms after the devices tab is selected.
void cihazlarTuruBaslat(QWidget *kabuk);
// "rail", 900 ms after the side rail opens.
void railTuruBaslat(QWidget *rail);

} // namespace kavilo
