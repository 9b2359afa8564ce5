// The root view's side of content shared into the application: it routes the share
// receiver's batches one at a time once the shell stands (a hand-off during the first
// run waits for the end of setup), takes drops of other programs' `text/uri-list` where
// the page below takes none, and Ctrl+V / Shift+Insert that no text field or page used.

#include "kabuk/kavilo_uygulamasi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/gonderim_girisi.h"
#include "ekranlar/paylasim/paylasim_gonderim_ekrani.h"
#include "ekranlar/paylasim/paylasim_secim_sayfasi.h"
#include "kabuk/gezgin.h"
#include "servisler/iletisim/paylasim_alici_servisi.h"
#include "veritabani/veritabani.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

namespace kavilo {

namespace {

paylasim_bicim::GelenIcerik _mimeIcerigi(const QMimeData *m) {
  if (!m)
    return {};
  if (m->hasFormat(QStringLiteral("text/uri-list")))
    return paylasim_bicim::uriListesiCoz(m->data(QStringLiteral("text/uri-list")));
  if (m->hasFormat(QStringLiteral("x-special/gnome-copied-files")))
    return paylasim_bicim::gnomeKopyalananCoz(m->data(QStringLiteral("x-special/gnome-copied-files")));
  if (m->hasText())
    return paylasim_bicim::duzMetinCoz(m->text());
  return {};
}

void _icerigiVer(const paylasim_bicim::GelenIcerik &g) {
  if (!g.dosyalar.isEmpty())
    PaylasimAliciServisi::instance().dosyalariEkle(g.dosyalar);
  if (!g.adresler.isEmpty())
    PaylasimAliciServisi::instance().adresleriEkle(g.adresler);
}

} // namespace

void KaviloUygulamasi::paylasimKarsilamasiniKur() {
  gonderimGirisiniKur();
  PaylasimYonlendiriciGirisi giris;
  giris.adresler = [](QWidget *baglam, Veritabani &vt, QStringList adresler) -> QCoro::Task<void> {
    std::unique_ptr<PaylasimYuzu> yuz = uygulamaYuzu(baglam, vt, std::nullopt);
    auto g = baglantiYonlendir(*yuz, std::move(adresler));
    co_await g;
  };
  giris.dosya = [](QWidget *baglam, Veritabani &vt, QString yol) { return dosyayiUygulamadaAc(baglam, vt, yol); };
  yonlendiriciGirisiAyarla(std::move(giris));
  setAcceptDrops(true);
  paylasimAboneligi_ = PaylasimAliciServisi::instance().dinle(this, [this] { paylasimGeldi(); });
  QTimer::singleShot(0, this, [this] { paylasimGeldi(); });
}

void KaviloUygulamasi::paylasimGeldi() {
  if (paylasimYonlendiriliyor_ || !PaylasimAliciServisi::instance().siradaki())
    return;
  // The shell must stand (setup complete) and a screen must be usable (not locked).
  QWidget *baglam = kabuk_ && db ? Gezgin::kullanilabilirBaglam() : nullptr;
  if (!baglam) {
    // Locked or between screens: one look again at a time.
    if (kabuk_ && db && !std::exchange(paylasimTekrarBekliyor_, true))
      QTimer::singleShot(500, this, [this] {
        paylasimTekrarBekliyor_ = false;
        paylasimGeldi();
      });
    return;
  }
  paylasimYonlendiriliyor_ = true;
  arkaPlandaBaslat(paylasimYonlendir(baglam, *PaylasimAliciServisi::instance().siradaki()),
                   QStringLiteral("PaylasimYonlendirici"));
}

QCoro::Task<void> KaviloUygulamasi::paylasimYonlendir(QWidget *baglam, PaylasimPartisi parti) {
  const quint64 no = parti.no;
  try {
    auto g = partiyiYonlendir(baglam, *db, std::move(parti));
    co_await g;
  } catch (...) {
    qWarning().noquote() << QStringLiteral("PaylasimYonlendirici: ") + hataMetni(std::current_exception());
  }
  PaylasimAliciServisi::instance().temizle(no);
  paylasimYonlendiriliyor_ = false;
  QTimer::singleShot(0, this, [this] { paylasimGeldi(); });
}

bool KaviloUygulamasi::paylasimBirakmasiMi(const QDropEvent *olay) {
  // Drags from this process never count.
  return olay && !olay->source() && !_mimeIcerigi(olay->mimeData()).bosMu();
}

void KaviloUygulamasi::dragEnterEvent(QDragEnterEvent *olay) {
  if (paylasimBirakmasiMi(olay))
    olay->acceptProposedAction();
  else
    olay->ignore();
}

void KaviloUygulamasi::dragMoveEvent(QDragMoveEvent *olay) {
  if (paylasimBirakmasiMi(olay))
    olay->acceptProposedAction();
  else
    olay->ignore();
}

void KaviloUygulamasi::dropEvent(QDropEvent *olay) {
  if (!paylasimBirakmasiMi(olay)) {
    olay->ignore();
    return;
  }
  olay->acceptProposedAction();
  _icerigiVer(_mimeIcerigi(olay->mimeData()));
}

void KaviloUygulamasi::keyPressEvent(QKeyEvent *olay) {
  // Reaches the root view only when no text field or page took it.
  const bool yapistir = olay->matches(QKeySequence::Paste) ||
                        (olay->key() == Qt::Key_Insert && olay->modifiers() == Qt::ShiftModifier);
  if (yapistir) {
    const paylasim_bicim::GelenIcerik g = _mimeIcerigi(QGuiApplication::clipboard()->mimeData());
    if (!g.bosMu()) {
      _icerigiVer(g);
      olay->accept();
      return;
    }
  }
  QWidget::keyPressEvent(olay);
}

} // namespace kavilo
