/*
 * Builds the settings tab by throwing the whole list away and laying it out again: yenidenKur
 * reads the stores and observable values, then adds the header card and the rows in a fixed order.
 * It runs from the constructor, from the notifier subscriptions and after a flow that reports a
 * change, so a row is not patched in place. Taps start coroutines in the background, which hold
 * the screen or sheet through a QPointer because either can be destroyed while they wait. Start at
 * login is the exception to reading afresh: its shown value, its last stored value and a queue of
 * pending writes live in the screen.
 */
#include "ekranlar/ayarlar/ayarlar_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/ayarlar/ayarlar_akislari.h"
#include "ekranlar/ayarlar/ayarlar_satirlari.h"
#include "ekranlar/ayarlar/bildirim_sesi_dialogu.h"
#include "ekranlar/ekran_kancalari.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/bildirim_sesi_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "servisler/log/tani_debug_yardimcisi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_modu_dropdown.h"
#include "tema/tema_rengi_paneli.h"
#include "tema/tema_servisi.h"
#include "tema/tema_stili_secici.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/cihazlar/senkron_zamanlama_paneli.h"
#include "widgets/dialoglar/dialog_bekle.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {

// The tab's page lies under the shell's 56-px app bar, as the home and devices pages do.
constexpr int kUstBosluk = 56;

QString t(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }

// The 24 px seed-colour dot of the theme row.
class RenkNoktasi final : public QWidget {
public:
  // The colour is fixed at construction. A changed seed colour shows because the seedNotifier
  // subscription rebuilds the list with a new dot.
  RenkNoktasi(QColor renk, QWidget *ust) : QWidget(ust), renk_(renk) { setFixedSize(24, 24); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(renk_);
    p.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
    // The half-pixel inset keeps the outline inside the widget: in 24 px the ellipse spans 0.5 to
    // 23.5, so the pen is not clipped at the edges.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }

private:
  QColor renk_;
};

// The pencil badge on the avatar: a 13 px pencil in a circle of the highest surface
// colour with the thin border, painted here (a style sheet per badge cost more than the
// rest of the header).
class KalemRozeti final : public QAbstractButton {
public:
  explicit KalemRozeti(QWidget *ust) : QAbstractButton(ust) {
    setFixedSize(22, 22);
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    // The colours are read at each paint, so the badge holds no copy that could go stale when the
    // theme changes.
    const auto &r = SakinYuzey::gecerli().renkler;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(r.surfaceContainerHighest);
    p.setPen(QPen(r.outlineVariant, 1));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // The pencil is centred: 4.5 + 13 + 4.5 gives the 22 px of the badge.
    simgeCiz(p, Simge::kalem, QRectF(4.5, 4.5, 13, 13), r.onSurface);
  }
};

QCheckBox *anahtar(const QString &ad, bool acik, QWidget *ust) {
  auto *c = new QCheckBox(ust);
  c->setObjectName(ad);
  c->setChecked(acik);
  return c;
}

// Returns the sheet unopened with only its title in the layout; the callers append their body
// through d->layout(), so the layout has to be set here.
QDialog *sayfaYap(QWidget *ust, const QString &ad, const QString &baslik) {
  auto *d = new QDialog(ust);
  d->setObjectName(ad);
  d->setWindowTitle(baslik);
  auto *v = new QVBoxLayout(d);
  auto *b = new QLabel(baslik, d);
  QFont f = b->font();
  f.setBold(true);
  f.setPointSizeF(16);
  b->setFont(f);
  v->addWidget(b);
  return d;
}


// Shows a sheet of the settings and lets it go once it closed.
void sayfayiAc(QDialog *d) {
  // The dialog goes in as a parameter, not a capture: a coroutine copies its parameters into its
  // frame, while the captures of a temporary lambda are gone after the first suspension.
  arkaPlandaBaslat(
      [](QDialog *d) -> QCoro::Task<void> {
        // The sheet is a child of the screen and can be destroyed with it while the wait runs; the
        // QPointer then turns null and deleteLater is skipped.
        QPointer<QDialog> p(d);
        co_await dialogBekle(d);
        if (p)
          p->deleteLater();
      }(d),
      QStringLiteral("Ayarlar"));
}

} // namespace

AyarlarEkrani::AyarlarEkrani(AyarlarBaglantilari baglantilar, QWidget *ust)
    : QWidget(ust), baglantilar_(std::move(baglantilar)) {
  setObjectName(QStringLiteral("ayarlar_ekrani"));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  auto *kaydirma = new QScrollArea(this);
  kaydirma->setWidgetResizable(true);
  kaydirma->setFrameShape(QFrame::NoFrame);
  icerik_ = new QWidget(kaydirma);
  liste_ = new QVBoxLayout(icerik_);
  // The top margin is 56 + 12 = 68 px, so the first card starts below the app bar, while scrolled
  // rows may pass under it.
  liste_->setContentsMargins(16, kUstBosluk + 12, 16, 16);
  liste_->setSpacing(8);
  kaydirma->setWidget(icerik_);
  v->addWidget(kaydirma, 1);
  // Rebuilt whenever what the rows show changes elsewhere.
  auto yeniden = [this](const auto &) { yenidenKur(); };
  // One generic lambda serves all four notifiers, whatever value type each of them carries, since
  // the rebuild reads the current values itself.
  abonelikler_.push_back(AppL10n::dilNotifier().dinle(this, yeniden));
  abonelikler_.push_back(TemaServisi::seedNotifier().dinle(this, yeniden));
  abonelikler_.push_back(TaniDebugYardimcisi::debugButonuAktif().dinle(this, yeniden));
  abonelikler_.push_back(ProfilFotoServisi::degisimSayaci.dinle(this, yeniden));
  // The list is built before the start-at-login state is known, so the switch first shows off;
  // acilisOku corrects it when the answer arrives.
  yenidenKur();
  arkaPlandaBaslat(acilisOku(), QStringLiteral("Ayarlar"));
}

QCoro::Task<void> AyarlarEkrani::acilisOku() {
  if (!baglantilar_.acilistaAcikMi)
    co_return;
  QPointer<AyarlarEkrani> ben(this);
  auto g = baglantilar_.acilistaAcikMi();
  const bool acik = co_await g;
  // A tap made while the read was under way is newer than its answer, so with a write running or
  // queued the answer is dropped and the tapped value stays shown.
  if (!ben || acilisIsleniyor_ || !acilisKuyrugu_.empty())
    co_return;
  // Compared before the assignment below: an answer of off against the initial off leaves the list
  // alone, an answer of on rebuilds it once.
  const bool degisti = acik != acilistaBaslat_;
  acilistaBaslat_ = acilisSaklanan_ = acik;
  if (degisti)
    yenidenKur();
}

// Runs an edit flow whose result says whether something changed; a cancelled flow that yields
// false costs no rebuild. The screen and the task are passed as parameters so that they live in
// the coroutine frame.
void AyarlarEkrani::akis(QCoro::Task<bool> gorev) {
  arkaPlandaBaslat(
      [](QPointer<AyarlarEkrani> ben, QCoro::Task<bool> g) -> QCoro::Task<void> {
        const bool degisti = co_await std::move(g);
        if (ben && degisti)
          ben->yenidenKur();
      }(this, std::move(gorev)),
      QStringLiteral("Ayarlar"));
}

// The icon comes as an int because the header does not know the Simge type; callers cast it to int
// and it is cast back here.
void AyarlarEkrani::satir(const QString &ad, const QString &baslik, int simge, std::function<void()> dokun,
                          const QString &alt, QWidget *sonEk) {
  liste_->addWidget(ayarSatiriGorunumu(icerik_, QStringLiteral("ayar_satiri_") + ad, baslik, Simge(simge),
                                       std::move(dokun), alt, sonEk));
}

QWidget *AyarlarEkrani::baslikKarti() {
  auto *kart = new AyarKutusu({}, icerik_);
  kart->setObjectName(QStringLiteral("ayar_baslik_karti"));
  auto *ic = new QWidget(kart);
  auto *h = new QHBoxLayout(ic);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(14);
  // The settings store may be null; the header then shows empty texts instead of failing.
  const QString cihazAdi = ayarlar ? ayarlar->cihazAdi() : QString();
  const QString kullaniciAdi = ayarlar ? ayarlar->kullaniciAdi() : QString();
  const QString fotoYolu = ProfilFotoServisi::ornek.benimTamYolu();
  // A stored path whose file is gone counts as no photo, and the avatar gets an empty path
  // together with the device name.
  const bool fotoVar = !fotoYolu.isEmpty() && QFileInfo::exists(fotoYolu);
  auto *avatarKutusu = new QWidget(ic);
  avatarKutusu->setFixedSize(64, 64);
  auto *avatar = new AvatarGorseli(fotoVar ? fotoYolu : QString(), cihazAdi, 60, avatarKutusu);
  avatar->setObjectName(QStringLiteral("ayar_avatar"));
  avatar->move(0, 0);
  auto *kalem = new KalemRozeti(avatarKutusu);
  kalem->setObjectName(QStringLiteral("ayar_avatar_kalem"));
  kalem->setAccessibleName(t("ayarlar_profil_foto_sec"));
  // The badge sits in the lower right corner of the 64 px box: 42 + 22 = 64. Being a later sibling
  // of the avatar, it lies on top and takes its own clicks, so one click does not open the photo
  // flow twice.
  kalem->move(42, 42);
  auto fotoDuzenle = [this] { akis(ayarlar_akislari::profilFotoDuzenle(this)); };
  connect(kalem, &QAbstractButton::clicked, this, fotoDuzenle);
  avatar->setCursor(Qt::PointingHandCursor);
  h->addWidget(avatarKutusu);
  auto *v = new QVBoxLayout;
  v->setSpacing(2);
  // Without a user name the device name stands in, with no "@" before it.
  auto *ad = new QLabel(kullaniciAdi.isEmpty() ? cihazAdi : QStringLiteral("@") + kullaniciAdi, ic);
  ad->setObjectName(QStringLiteral("ayar_baslik_ad"));
  // Plain text, so that a name containing markup is shown as typed and not rendered as rich text.
  ad->setTextFormat(Qt::PlainText);
  QFont f = ad->font();
  f.setBold(true);
  f.setPointSizeF(16);
  ad->setFont(f);
  v->addWidget(ad);
  const auto ikincil = [](QLabel *l) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, SakinYuzey::gecerli().renkler.onSurfaceVariant);
    l->setPalette(p);
    QFont f = l->font();
    f.setPointSizeF(12);
    l->setFont(f);
  };
  auto *eposta = new QLabel(ayarlar ? ayarlar->eposta() : QString(), ic);
  eposta->setObjectName(QStringLiteral("ayar_baslik_eposta"));
  eposta->setTextFormat(Qt::PlainText);
  ikincil(eposta);
  v->addWidget(eposta);
  const QString telefon = ayarlar ? ayarlar->telefon() : QString();
  // An empty number adds no label at all, so a look-up of "ayar_baslik_telefon" finds nothing in
  // that case.
  if (!telefon.isEmpty()) {
    auto *tel = new QLabel(telefon, ic);
    tel->setObjectName(QStringLiteral("ayar_baslik_telefon"));
    ikincil(tel);
    v->addWidget(tel);
  }
  auto *baglanti = new QPushButton(t("ayarlar_kullanici_adi"), ic);
  baglanti->setObjectName(QStringLiteral("ayar_kullanici_adi_baglantisi"));
  baglanti->setFlat(true);
  baglanti->setCursor(Qt::PointingHandCursor);
  {
    QPalette p = baglanti->palette();
    p.setColor(QPalette::ButtonText, SakinYuzey::gecerli().renkler.primary);
    baglanti->setPalette(p);
  }
  connect(baglanti, &QPushButton::clicked, this, [this] { akis(ayarlar_akislari::kullaniciAdiDuzenle(this)); });
  v->addWidget(baglanti, 0, Qt::AlignLeft);
  h->addLayout(v, 1);
  kart->icerikKoy(ic);
  // A click on the avatar opens the photo sheet too.
  struct AvatarTiklamasi : QObject {
    std::function<void()> f;
    bool eventFilter(QObject *, QEvent *e) override {
      // Acts on the release and consumes it; other events go on to the avatar unchanged.
      if (e->type() == QEvent::MouseButtonRelease) {
        f();
        return true;
      }
      return false;
    }
  };
  auto *dinleyici = new AvatarTiklamasi;
  // The filter is owned by the avatar, so both go together at the next rebuild.
  dinleyici->setParent(avatar);
  dinleyici->f = fotoDuzenle;
  avatar->installEventFilter(dinleyici);
  return kart;
}

void AyarlarEkrani::yenidenKur() {
  // Painting is held back so that no half-built list shows. It is switched on again at the end, so
  // a return added in between would leave the screen frozen.
  setUpdatesEnabled(false);
  while (QLayoutItem *o = liste_->takeAt(0)) {
    // Out of the tree at once (a look-up by name finds the new rows only), deleted
    // once the event that rebuilt the list is over.
    if (QWidget *w = o->widget()) {
      // The deletion is deferred because the rebuild may have been started by a click handler of
      // this very row, whose sender must outlive the handler.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt hands over the layout item, which has to be deleted here; that does not delete its
    // widget. The stretch at the end has an item but no widget.
    delete o;
  }
  liste_->addWidget(baslikKarti());
  const QString cihazAdi = ayarlar ? ayarlar->cihazAdi() : QString();
  satir(
      QStringLiteral("cihaz_adi"), t("kurulum_cihaz_adi"), int(Simge::bilgisayar),
      [this] { akis(ayarlar_akislari::cihazAdiDuzenle(this)); }, cihazAdi);
  satir(
      QStringLiteral("telefon"), t("ayarlar_telefon"), int(Simge::telefon),
      [this] { akis(ayarlar_akislari::telefonDuzenle(this)); }, ayarlar ? ayarlar->telefon() : QString());
  const AppDil &dil = AppL10n::mevcutDil();
  auto *dilEtiketi = new QLabel(dil.bayrak + QStringLiteral(" ") + dil.yerelAd);
  dilEtiketi->setObjectName(QStringLiteral("ayar_dil_etiketi"));
  satir(
      QStringLiteral("dil"), t("ayarlar_dil_sec"), int(Simge::kure),
      [this] {
        sayfayiAc(dilSayfasiYap());
      },
      {}, dilEtiketi);
  satir(
      QStringLiteral("tema"), t("ayarlar_tema_rengi"), int(Simge::parlaklik),
      [this] {
        sayfayiAc(temaSayfasiYap());
      },
      {}, new RenkNoktasi(TemaServisi::seedNotifier().deger(), nullptr));
  satir(QStringLiteral("senkron"), t("ayar_senkron_zamanlama"), int(Simge::gecmis), [this] {
    sayfayiAc(senkronSayfasiYap());
  });
  satir(QStringLiteral("hakkinda"), t("ayarlar_hakkinda"), int(Simge::belge), [this] {
    // Without a factory the tap is only logged. The about screen is made only once the navigation
    // hook is known to exist, so no widget is created that nobody would take.
    if (!baglantilar_.hakkindaYap) {
      birKezYaz(QStringLiteral("Ayarlar: hakkında ekranı yok → açılmadı."));
      return;
    }
    if (auto &it = ekranKancalari().it)
      it(baglantilar_.hakkindaYap());
  });
  satir(QStringLiteral("guvenlik"), t("ayarlar_guvenlik"), int(Simge::kilit),
        [this] { arkaPlandaBaslat(ayarlar_akislari::guvenlikeGit(this), QStringLiteral("Ayarlar")); });
  auto *acilis = anahtar(QStringLiteral("ayar_acilis_anahtari"), acilistaBaslat_, nullptr);
  // Without a setter the switch is greyed out, but the row itself can still be tapped;
  // acilistaBaslatAyarla then logs and changes nothing.
  acilis->setEnabled(bool(baglantilar_.acilistaAyarla));
  connect(acilis, &QCheckBox::clicked, this, [this](bool acik) { acilistaBaslatAyarla(acik); });
  satir(
      QStringLiteral("acilis"), t("ayar_acilista_baslat"), int(Simge::yenile),
      [this] { acilistaBaslatAyarla(!acilistaBaslat_); }, t("ayar_acilista_baslat_alt"), acilis);
  satir(
      QStringLiteral("ses"), t("ayar_bildirim_sesi"), int(Simge::muzik),
      [this] {
        // The rebuild follows however the dialog ended, because its result is not looked at; the
        // row then reads the chosen sound again.
        arkaPlandaBaslat(
            [](QPointer<AyarlarEkrani> ben) -> QCoro::Task<void> {
              co_await bildirimSesiDialogu(ben);
              if (ben)
                ben->yenidenKur();
            }(this),
            QStringLiteral("Ayarlar"));
      },
      bildirimSesiAdi(BildirimSesiServisi::secilen()));
  const bool tani = TaniDebugYardimcisi::debugButonuAktif().deger();
  auto *taniAnahtari = anahtar(QStringLiteral("ayar_tani_anahtari"), tani, nullptr);
  // The handler does not rebuild: the subscription to debugButonuAktif does that when the value
  // changes.
  connect(taniAnahtari, &QCheckBox::clicked, this, [](bool acik) {
    arkaPlandaBaslat(
        [](bool acik) -> QCoro::Task<void> { co_await TaniDebugYardimcisi::debugButonuAktifDegistir(acik); }(acik),
        QStringLiteral("Ayarlar"));
  });
  satir(
      QStringLiteral("tani"), t("ayar_tani_butonu"), int(Simge::ayarlar),
      [] {
        // Read at the moment of the tap, not taken from the value the row was built with.
        const bool yeni = !TaniDebugYardimcisi::debugButonuAktif().deger();
        arkaPlandaBaslat(
            [](bool acik) -> QCoro::Task<void> { co_await TaniDebugYardimcisi::debugButonuAktifDegistir(acik); }(yeni),
            QStringLiteral("Ayarlar"));
      },
      tani ? t("genel_acik") : t("genel_kapali"), taniAnahtari);
  // The stretch takes the spare height, so a short list stays at the top in a tall window.
  liste_->addStretch(1);
  setUpdatesEnabled(true);
}

void AyarlarEkrani::acilistaBaslatAyarla(bool yeni) {
  if (!baglantilar_.acilistaAyarla) {
    birKezYaz(QStringLiteral("Ayarlar: açılışta başlatma yok → değişmedi."));
    return;
  }
  acilistaBaslat_ = yeni;
  // Queued before the check below: a running worker picks the value up in its loop, and a second
  // worker is not started, so writes cannot overlap.
  acilisKuyrugu_.push_back(yeni);
  yenidenKur();
  if (!acilisIsleniyor_)
    arkaPlandaBaslat(acilisKuyrugunuIsle(), QStringLiteral("Ayarlar"));
}

QCoro::Task<void> AyarlarEkrani::acilisKuyrugunuIsle() {
  QPointer<AyarlarEkrani> ben(this);
  // Set before the first suspension. A QCoro task runs at once up to that point, so the next tap
  // already sees the flag.
  acilisIsleniyor_ = true;
  while (ben && !acilisKuyrugu_.empty()) {
    const bool deger = acilisKuyrugu_.front();
    // Taken out before the write, so that after a failure the queue holds only the later taps.
    acilisKuyrugu_.pop_front();
    auto g = baglantilar_.acilistaAyarla(deger);
    const bool tamam = co_await g;
    if (!ben)
      co_return;
    if (tamam) {
      // Only the stored value moves; the shown one may already belong to a later tap that still
      // waits in the queue.
      acilisSaklanan_ = deger;
      continue;
    }
    // The later taps built on a value that did not take: they are dropped with it.
    acilisKuyrugu_.clear();
    // With off stored and the taps on, off, on, a failure of the first write drops the other two
    // and the switch returns to off.
    acilistaBaslat_ = acilisSaklanan_;
    yenidenKur();
    ayarlar_akislari::mesaj(this, QStringLiteral("ayar_kaydedilemedi"));
  }
  if (ben)
    acilisIsleniyor_ = false;
}

QDialog *AyarlarEkrani::dilSayfasiYap() {
  QDialog *d = sayfaYap(this, QStringLiteral("ayar_dil_sayfasi"), t("ayarlar_dil_sec"));
  auto *liste = new QListWidget(d);
  liste->setObjectName(QStringLiteral("ayar_dil_listesi"));
  const QString mevcut = AppL10n::mevcutDil().kod;
  for (const AppDil &dil : AppDil::diller()) {
    auto *o = new QListWidgetItem(dil.bayrak + QStringLiteral("  ") + dil.yerelAd +
                                      (dil.kod == mevcut ? QStringLiteral("  ✓") : QString()),
                                  liste);
    // The click handler reads the language code from here, so the visible text with its flag and
    // tick can change freely.
    o->setData(Qt::UserRole, dil.kod);
  }
  liste->setMinimumSize(320, 420);
  d->layout()->addWidget(liste);
  QPointer<QDialog> p(d);
  connect(liste, &QListWidget::itemClicked, d, [p](QListWidgetItem *o) {
    const QString kod = o->data(Qt::UserRole).toString();
    arkaPlandaBaslat(
        [](QPointer<QDialog> p, QString kod) -> QCoro::Task<void> {
          // Picking the current language skips the change and just closes the sheet; a code that
          // fromKod does not know does the same. Otherwise the sheet closes after the change has
          // finished.
          if (kod != AppL10n::mevcutDil().kod)
            if (const std::optional<AppDil> dil = AppDil::fromKod(kod))
              co_await AppL10n::dilDegistir(*dil);
          if (p)
            p->accept();
        }(p, kod),
        QStringLiteral("Ayarlar"));
  });
  return d;
}

// Nothing is read back from this sheet when it closes; a new seed colour reaches the list through
// the seedNotifier subscription.
QDialog *AyarlarEkrani::temaSayfasiYap() {
  QDialog *d = sayfaYap(this, QStringLiteral("ayar_tema_sayfasi"), t("ayar_kart_basligi"));
  auto *kaydirma = new QScrollArea(d);
  kaydirma->setWidgetResizable(true);
  kaydirma->setFrameShape(QFrame::NoFrame);
  auto *ic = new QWidget(kaydirma);
  auto *v = new QVBoxLayout(ic);
  v->addWidget(new TemaStiliSecici(ic));
  v->addWidget(new TemaRengiPaneli(t("ayarlar_tema_rengi"), ic));
  auto *mod = new QLabel(t("ayarlar_tema_modu"), ic);
  QFont f = mod->font();
  f.setBold(true);
  f.setPointSizeF(16);
  mod->setFont(f);
  v->addWidget(mod);
  v->addWidget(new TemaModuDropdown(ic));
  kaydirma->setWidget(ic);
  d->layout()->addWidget(kaydirma);
  d->resize(520, 640);
  return d;
}

// The panel is the scroll area's own widget and resizes with it, so a schedule taller than the 560
// px sheet scrolls.
QDialog *AyarlarEkrani::senkronSayfasiYap() {
  QDialog *d = sayfaYap(this, QStringLiteral("ayar_senkron_sayfasi"), t("ayar_senkron_zamanlama"));
  auto *kaydirma = new QScrollArea(d);
  kaydirma->setWidgetResizable(true);
  kaydirma->setFrameShape(QFrame::NoFrame);
  kaydirma->setWidget(new SenkronZamanlamaPaneli(t("ayar_senkron_zamanlama"), kaydirma));
  d->layout()->addWidget(kaydirma);
  d->resize(520, 560);
  return d;
}

} // namespace kavilo
