#pragma once

// Commands on standard input that drive the real program's window the way a person
// does, without a screen: for the pictures of the setup's introduction pages
// (scripts/tanitim_resimleri_yap.py) taken under the offscreen platform. With
// KAVILO_EKRAN_KOMUTLARI=1 in the environment the program reads one command a line once
// its first frame is out and answers each, in order, with one JSON object a line on
// standard output ("olay": the command's word, "ok"); without it nothing is read and
// nothing is printed. It prints "hazir" once the reader runs.
//
// A widget is named by its object name, its accessible name or the text it shows (a
// button's, a label's, a menu entry's), in double quotes when it holds blanks; of several,
// the first showing one in the order of the window's tree, the open popup first, then the
// dialogs, then the main window ("." is the main window itself).
//
//   tikla AD [X Y]     a left click in AD (at X, Y inside it; negative from its right or
//                      bottom edge; else its middle), delivered to the widget that lies
//                      there as real input would be
//   sag AD [X Y]       the same with the right button, and its context-menu request
//   tekerlek AD ADIM   ADIM wheel steps over AD's middle (positive: down)
//   geri               a mouse's back button (the shell closes the top screen)
//   tus TUS            a key (as QKeySequence names it: Escape, Return, Right) to the
//                      focus widget
//   yaz METIN          the text typed into the focus widget
//   bekle AD [MS]      waits up to MS milliseconds (10 000) until AD shows
//   kaybol AD [MS]     waits up to MS milliseconds (10 000) until AD no longer shows
//   boyut G Y          the window resized to G × Y
//   gorunum KIP        the theme mode: sistem, acik or koyu
//   renk #RRGGBB       the theme's seed colour
//   resim YOL          the window as it is drawn, with its open dialogs and popups over
//                      it, saved as a PNG at YOL ("genislik", "yukseklik")
//   adlar              the names of every showing widget ("adlar"), for writing a script

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace kavilo {

using EkranOlayYazici = std::function<void(const QJsonObject &)>;

// Runs one command line of the table above on `pencere` and writes its answer; an
// unknown or malformed line is answered with "hata".
QCoro::Task<void> ekranKomutuCalistir(QWidget *pencere, QString satir, EkranOlayYazici yaz);

// Starts the reader once, when KAVILO_EKRAN_KOMUTLARI is 1; otherwise does nothing.
void ekranKomutlariniBaslat(QWidget *pencere);

} // namespace kavilo
