/*
 * Runs one menu request as a coroutine, and picks out the first widget copy of a mouse event for
 * the filters that make such requests. goster passes the lock and the interval check, chooses the
 * context, builds the menu from the current recording and inspector states, waits until it hides
 * and then acts on the key stored in the chosen action. The last accepted time is shared by all
 * callers, so two triggers close together open one menu.
 */
#include "widgets/tani/tani_menusu.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "servisler/log/gecici_islem_log_servisi.h"
#include "servisler/log/tani_debug_yardimcisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/tani/gecici_islem_log_aktar_yardimcisi.h"

#include <QAction>
#include <QInputEvent>
#include <QMenu>
#include <QScreen>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <optional>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

std::optional<qint64> &_sonKabul() {
  static std::optional<qint64> t;
  return t;
}

QPointer<QMenu> &_acik() {
  static QPointer<QMenu> m;
  return m;
}

} // namespace

// A closing menu is hidden before it is deleted, so the pointer alone could still name a menu that
// is no longer open.
QMenu *TaniMenusu::acikMenu() { return _acik() && _acik()->isVisible() ? _acik().data() : nullptr; }

bool FareOlayiSuzgeci::yeni(QObject *alici, QEvent *olay) {
  if (!alici->isWidgetType())
    return false;
  const auto *m = static_cast<QInputEvent *>(olay);
  // All three are compared because a later event can be built at the same address; olay_ is only
  // compared, never dereferenced.
  if (olay_ == olay && tur_ == int(olay->type()) && zaman_ == m->timestamp())
    return false;
  olay_ = olay;
  tur_ = int(olay->type());
  zaman_ = m->timestamp();
  return true;
}

void TaniMenusu::testIcinSifirla() { _sonKabul().reset(); }

void TaniMenusu::baslat(QWidget *baglam, QPoint konum) { arkaPlandaBaslat(goster(baglam, konum), u"TaniMenusu"_s); }

QCoro::Task<void> TaniMenusu::goster(QWidget *verilen, QPoint konum) {
  if (UygulamaKilidiServisi::ornek().kilitli().deger())
    co_return;
  const qint64 simdi = saat().monotonMs();
  // After a request accepted at 1000 ms, one at 1349 is dropped and one at 1350 passes; dropped
  // ones do not extend the wait.
  if (_sonKabul() && simdi - *_sonKabul() < kAralikMs)
    co_return;
  _sonKabul() = simdi;
  QWidget *gezgin = gezginBaglami ? gezginBaglami() : nullptr;
  QPointer<QWidget> baglam(gezgin ? gezgin : verilen);
  if (!baglam || !baglam->isVisible())
    co_return;

  const bool kayit = GeciciIslemLogServisi::kayitAktif().deger();
  const bool katman = TaniDebugYardimcisi::katmanModuAktif().deger();
  auto *menu = new QMenu(baglam->window());
  menu->setObjectName(u"taniMenusu"_s);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setStyleSheet(u"QMenu::item{min-height:%1px;padding:0 18px 0 12px;}"_s.arg(kSatirYuksekligi - 12));
  const QColor renk = menu->palette().color(QPalette::Text);
  const auto ekle = [&](const QString &deger, Simge s, const QString &metin) {
    QAction *a = menu->addAction(simgeIkonu(s, 20, renk), metin);
    a->setData(deger);
    a->setObjectName(deger);
  };
  ekle(u"kayit"_s, kayit ? Simge::kare : Simge::daire, kayit ? u"Kaydı durdur"_s : u"Kaydı başlat"_s);
  ekle(u"gunluk"_s, Simge::hata, u"İşlem günlüğünü aç"_s);
  ekle(u"katman_etiketleri"_s, katman ? Simge::engel : Simge::izgara,
       katman ? u"Katman göstericisini kapat"_s : u"Katman göstericisini aç"_s);
  ekle(u"paylas"_s, Simge::disariAc, u"Raporu paylaş/kaydet"_s);
  ekle(u"temizle"_s, Simge::temizle, u"Günlüğü temizle"_s);
  // The coroutine reads the choice when the menu has closed and may already be deleted, so the
  // string is shared with the slot instead of being kept in the menu.
  auto secim = std::make_shared<QString>();
  QObject::connect(menu, &QMenu::triggered, menu, [secim](QAction *a) { *secim = a->data().toString(); });
  // The top-left corner at the position, kept inside the window.
  QWidget *pencere = baglam->window();
  const QSize boyut = menu->sizeHint();
  // The position is read in the context's window. In a window 800 wide, a menu 220 wide asked for
  // at x = 700 moves to 580; a menu wider than the window starts at 0.
  const QPoint sol(std::clamp(konum.x(), 0, std::max(0, pencere->width() - boyut.width())),
                   std::clamp(konum.y(), 0, std::max(0, pencere->height() - boyut.height())));
  _acik() = menu;
  menu->popup(pencere->mapToGlobal(sol));
  co_await qCoro(menu, &QMenu::aboutToHide);
  // The chosen action is told right after the menu hides.
  auto bir = QCoro::sleepFor(std::chrono::milliseconds(0));
  co_await bir;
  // An empty choice means the menu was dismissed. The context is checked again because it may have
  // been destroyed or hidden while the coroutine was suspended.
  if (secim->isEmpty() || !baglam || !baglam->isVisible())
    co_return;
  if (*secim == u"kayit"_s) {
    TaniDebugYardimcisi::kayitToggle();
  } else if (*secim == u"gunluk"_s) {
    if (!gunlukEkraniAc) {
      birKezYaz(u"TaniMenusu: işlem günlüğü ekranı bağlı değil → açılmadı"_s);
      co_return;
    }
    auto ac = gunlukEkraniAc(baglam);
    co_await std::move(ac);
  } else if (*secim == u"katman_etiketleri"_s) {
    if (TaniDebugYardimcisi::katmanEtiketleriToggle())
      KisaBildirim::goster(baglam,
                           u"Katman göstericisi açık — bir noktaya dokunun, ata zincirini ve alt ağacı görün. "
                           "Kapatmak için sağ üstteki ✕ butonunu kullanın."_s,
                           5000);
  } else if (*secim == u"paylas"_s) {
    auto aktar = GeciciIslemLogAktarYardimcisi::disaAktar(baglam);
    co_await std::move(aktar);
  } else if (*secim == u"temizle"_s) {
    GeciciIslemLogServisi::temizle();
    KisaBildirim::goster(baglam, u"Günlük temizlendi"_s);
  }
}

} // namespace kavilo
