#pragma once

// The one entry of every "send" of the application (album menu, gallery, viewer, file
// browser, links, collage, camera): the send screen, bound at start-up. Until it is
// bound `gonderimVar()` is false and callers leave their send out. Beside it, the share
// router's two entries for screens below it: shared web addresses (a link file the
// viewer opens) and one file opened in the application (the file browser, the
// conversation balloons). UI thread only.

#include "ekranlar/iletisim_arayuzu.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kavilo {

class Veritabani;

using GonderimAcici = std::function<QCoro::Task<std::optional<bool>>(Veritabani &, std::vector<GonderimDosyasi>)>;

// Binds the entry (an empty function unbinds it).
void gonderimGirisiAyarla(GonderimAcici acici);
// Whether a send screen can be opened.
bool gonderimVar();
// Opens the send screen over the files that exist: none when no file was left or no
// screen is bound (logged once), true after a send, none when the user closed it.
QCoro::Task<std::optional<bool>> gonderimEkraniniAc(Veritabani &vt, std::vector<GonderimDosyasi> dosyalar);

// The share router's entries, bound with the send screen; each does nothing (logged
// once) while unbound.
struct PaylasimYonlendiriciGirisi {
  std::function<QCoro::Task<void>(QWidget *baglam, Veritabani &, QStringList adresler)> adresler;
  std::function<QCoro::Task<void>(QWidget *baglam, Veritabani &, QString yol)> dosya;
};
void yonlendiriciGirisiAyarla(PaylasimYonlendiriciGirisi giris);
bool yonlendiriciVar();
QCoro::Task<void> adresleriYonlendir(QWidget *baglam, Veritabani &vt, QStringList adresler);
QCoro::Task<void> dosyayiYonlendir(QWidget *baglam, Veritabani &vt, QString yol);

} // namespace kavilo
