/*
 * Lists the folders the program works with and carries out the changes made to them. The page
 * works as a cycle: yenile() reads the active folders from the database into klasorler_, and kur()
 * discards all rows and builds them again from klasorler_, the settings and mesgul_. A click on a
 * row starts a coroutine that writes first and then calls yenile(), or just kur() when the folder
 * list itself did not change. Rows are not updated in place. The page can be destroyed during a
 * wait, which is what the QPointer `ben` is tested for.
 */
#include "ekranlar/ayarlar/secilen_klasorler_ekrani.h"

#include "cekirdek/gorev.h"
#include "ekranlar/ayarlar/ayarlar_akislari.h"
#include "ekranlar/ayarlar/ayarlar_dialoglari.h"
#include "ekranlar/ayarlar/ayarlar_kurallari.h"
#include "ekranlar/ayarlar/ayarlar_satirlari.h"
#include "indeks/dosya_turleri.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/kurtarma_tarama_servisi.h"
#include "indeks/medya_kategorize_servisi.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "tema/sakin_yuzey.h"
#include "veri/sosyal_uygulama_klasoru.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/hedef_klasorler_paneli.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/gezgin/klasor_secici.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {

QString t(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }

QLabel *baslikEtiketi(const QString &metin, QWidget *ust, bool kucuk = false) {
  auto *l = new QLabel(metin, ust);
  QFont f = l->font();
  f.setBold(true);
  if (kucuk)
    l->setStyleSheet(QStringLiteral("color: gray;"));
  else
    f.setPointSizeF(f.pointSizeF() * 1.15);
  l->setFont(f);
  return l;
}

QToolButton *simgeDugmesi(Simge s, SimgeRengi renk, const QString &ipucu, QWidget *ust) {
  auto *b = new QToolButton(ust);
  temaliSimge(b, s, 20, std::move(renk));
  b->setToolTip(ipucu);
  b->setAutoRaise(true);
  return b;
}

} // namespace

SecilenKlasorlerEkrani::SecilenKlasorlerEkrani(AyarlarServisi &ayarlar, Veritabani &db,
                                               IndeksleyiciServisi *indeksleyici, QWidget *ust)
    : QWidget(ust), ayarlar_(ayarlar), db_(db), indeksleyici_(indeksleyici) {
  setObjectName(QStringLiteral("secilen_klasorler_ekrani"));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  auto *baslik = baslikEtiketi(t("ayarlar_secilen_klasorler"), this);
  baslik->setContentsMargins(16, 12, 16, 4);
  v->addWidget(baslik);
  auto *kaydirma = new QScrollArea(this);
  kaydirma->setWidgetResizable(true);
  kaydirma->setFrameShape(QFrame::NoFrame);
  icerik_ = new QWidget(kaydirma);
  liste_ = new QVBoxLayout(icerik_);
  liste_->setContentsMargins(16, 8, 16, 16);
  liste_->setSpacing(8);
  kaydirma->setWidget(icerik_);
  v->addWidget(kaydirma, 1);
  // kur() needs icerik_ and liste_, so it comes after both are set. It fills the page at once with
  // klasorler_ still empty, and yenile() replaces that when the database answers.
  kur();
  arkaPlandaBaslat(yenile(), QStringLiteral("SecilenKlasorler"));
}

QString SecilenKlasorlerEkrani::baslangic() { return QDir::homePath(); }

// The box belongs to icerik_ whatever it wraps. An empty `dokun` is how kur() makes a box without
// a click action: the watched folders, the recovery row during a scan and the standard folders
// already watched.
QWidget *SecilenKlasorlerEkrani::kutu(QWidget *icerik, std::function<void()> dokun) {
  auto *k = new AyarKutusu(std::move(dokun), icerik_);
  k->icerikKoy(icerik);
  return k;
}

void SecilenKlasorlerEkrani::kur() {
  while (QLayoutItem *o = liste_->takeAt(0)) {
    // Out of the tree at once (a look-up by name finds the new rows only), deleted
    // once the event that rebuilt the list is over.
    if (QWidget *w = o->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt() hands the item to the caller, and deleting it does not delete its widget. The
    // stretch at the end has no widget, so this is all it needs.
    delete o;
  }
  // 1. The pairing root.
  const std::optional<QString> kok = ayarlar_.eslesmeKlasoru();
  auto *esitleme = new AyarSatiri(t("ayarlar_esitleme_indirme_klasoru"), Simge::klasor,
                                  kok && !kok->isEmpty() ? *kok : QStringLiteral("—"), nullptr, false, icerik_);
  esitleme->setObjectName(QStringLiteral("secilen_esitleme_satiri"));
  liste_->addWidget(
      kutu(esitleme, [this] { arkaPlandaBaslat(esitlemeKlasoruSec(), QStringLiteral("SecilenKlasorler")); }));
  // 2. The target folders.
  liste_->addWidget(new HedefKlasorlerPaneli(ayarlar_, db_, icerik_, true));
  // 3. The recovery scan.
  auto *kurtarma = new AyarSatiri(t("ayar_geri_indeks_aciklama"), Simge::geriAl,
                                  mesgul_ ? QStringLiteral("…") : QString(), nullptr, false, icerik_);
  kurtarma->setObjectName(QStringLiteral("secilen_kurtarma_satiri"));
  // While mesgul_ is set the row shows "…" and gets no handler, so a second scan cannot be started
  // from it.
  liste_->addWidget(kutu(
      kurtarma, mesgul_ ? std::function<void()>()
                        : [this] { arkaPlandaBaslat(kurtarmaTaramasiYap(), QStringLiteral("SecilenKlasorler")); }));
  // 4. and 5. The watched folders.
  liste_->addWidget(baslikEtiketi(t("ayarlar_secilen_klasorler"), icerik_));
  auto *bilgi = new QLabel(t("ayar_kategorize_bilgi"), icerik_);
  bilgi->setWordWrap(true);
  liste_->addWidget(bilgi);
  if (klasorler_.empty()) {
    auto *yok = new QLabel(t("ayarlar_klasor_yok"), icerik_);
    yok->setObjectName(QStringLiteral("secilen_klasor_yok"));
    yok->setStyleSheet(QStringLiteral("color: gray;"));
    liste_->addWidget(yok);
  }
  for (const Klasor &k : klasorler_) {
    auto *satir = new QWidget(icerik_);
    satir->setObjectName(QStringLiteral("secilen_klasor_") + QString::number(k.id));
    auto *dikey = new QVBoxLayout(satir);
    dikey->setContentsMargins(0, 0, 0, 0);
    auto *h = new QHBoxLayout;
    // The pointer is null when the folder has no source app or the app is not found. Then the path
    // serves as its name and sorting by date is offered; a folder matched to an app shows the
    // app's name and can only be removed.
    const SosyalUygulamaKlasoru *sosyal = k.kaynakUygulama ? sosyalUygulamaBul(*k.kaynakUygulama) : nullptr;
    auto *ad = new QLabel(sosyal ? sosyal->ad : k.yol, satir);
    ad->setTextInteractionFlags(Qt::NoTextInteraction);
    h->addWidget(ad, 1);
    if (!sosyal) {
      auto *tarih = simgeDugmesi(Simge::izgara,
                                 k.kategorizeEt ? temaRengi(&RenkSemasi::primary) : paletRengi(QPalette::Text),
                                 k.kategorizeEt ? t("ayar_kategorize_tekrar") : t("ayar_kategorize"), satir);
      tarih->setObjectName(QStringLiteral("secilen_kategorize"));
      // k is captured as a copy because the next yenile() replaces klasorler_, while the handler
      // or its coroutine may still use the folder.
      connect(tarih, &QToolButton::clicked, this,
              [this, k] { arkaPlandaBaslat(kategorizeAyarla(k), QStringLiteral("SecilenKlasorler")); });
      h->addWidget(tarih);
    }
    auto *sil = simgeDugmesi(Simge::sil, temaRengi(&RenkSemasi::error), t("ayar_klasoru_kaldir"), satir);
    sil->setObjectName(QStringLiteral("secilen_sil"));
    connect(sil, &QToolButton::clicked, this,
            [this, k] { arkaPlandaBaslat(klasoruSil(k), QStringLiteral("SecilenKlasorler")); });
    h->addWidget(sil);
    dikey->addLayout(h);
    if (!sosyal && k.kategorizeEt) {
      auto *oto = new QCheckBox(t("ayar_oto_siniflandir"), satir);
      oto->setObjectName(QStringLiteral("secilen_oto"));
      oto->setToolTip(t("ayar_oto_siniflandir_alt"));
      // Set before the signal is connected. Otherwise each rebuild with the box ticked would emit
      // toggled, write to the database and call yenile(), which rebuilds again without end.
      oto->setChecked(k.otomatikSiniflandir);
      const qint64 id = k.id;
      connect(oto, &QCheckBox::toggled, this, [this, id](bool acik) {
        // The lambda is a coroutine and outlives its own closure object, so what it needs comes in
        // as parameters, which are kept in the coroutine's frame; captures would be gone after the
        // first wait. db is a reference and has to outlive the write. The new value is stored even
        // if the page closes meanwhile.
        arkaPlandaBaslat(
            [](QPointer<SecilenKlasorlerEkrani> ben, Veritabani &db, qint64 id, bool acik) -> QCoro::Task<void> {
              auto g = db.klasorler().klasorOtoSiniflandirAyarla(id, acik);
              co_await g;
              if (ben)
                co_await ben->yenile();
            }(this, db_, id, acik),
            QStringLiteral("SecilenKlasorler"));
      });
      dikey->addWidget(oto);
    }
    liste_->addWidget(kutu(satir));
  }
  // 6. Adding a folder.
  liste_->addWidget(baslikEtiketi(t("ayarlar_klasor_ekle"), icerik_));
  auto *ekle = new AyarSatiri(t("ayarlar_klasor_sec"), Simge::klasor, {}, nullptr, false, icerik_);
  ekle->setObjectName(QStringLiteral("secilen_klasor_sec"));
  liste_->addWidget(kutu(ekle, [this] { arkaPlandaBaslat(klasorSecEkrani(), QStringLiteral("SecilenKlasorler")); }));
  // 7. Social apps: none are found on this platform, so the heading stands alone.
  liste_->addWidget(baslikEtiketi(t("ayar_sosyal_klasorler"), icerik_));
  // 8. The standard folders.
  liste_->addWidget(baslikEtiketi(t("ayarlar_standart_klasorler"), icerik_, true));
  for (const StandartKlasor &s : DosyaTurleri::standartKlasorler()) {
    // Paths are compared as plain strings. A folder that is already watched gets the check mark
    // and no click action.
    const bool var = std::any_of(klasorler_.begin(), klasorler_.end(), [&](const Klasor &k) { return k.yol == s.yol; });
    auto *satir = new AyarSatiri(s.baslik, var ? Simge::onay : Simge::klasor, s.yol, nullptr, false, icerik_);
    satir->setObjectName(QStringLiteral("secilen_standart_") + QFileInfo(s.yol).fileName());
    const QString yol = s.yol;
    liste_->addWidget(kutu(
        satir, var ? std::function<void()>() : [this, yol] {
          // Parameters instead of captures again, as at the sorting switch. The wrapper drops the
          // bool of klasorEkle, which has already shown its message on a refusal.
          arkaPlandaBaslat(
              [](QPointer<SecilenKlasorlerEkrani> ben, QString yol) -> QCoro::Task<void> {
                if (ben)
                  co_await ben->klasorEkle(yol);
              }(this, yol),
              QStringLiteral("SecilenKlasorler"));
        }));
  }
  liste_->addStretch(1);
}

QCoro::Task<void> SecilenKlasorlerEkrani::yenile() {
  QPointer<SecilenKlasorlerEkrani> ben(this);
  auto g = db_.klasorler().aktifKlasorler();
  std::vector<Klasor> l = co_await g;
  if (!ben)
    co_return;
  klasorler_ = std::move(l);
  kur();
}

// The check runs against klasorler_ as last loaded and refuses before anything is written. If the
// page is gone after the insert, the result is still true, because the folder is in the database.
QCoro::Task<bool> SecilenKlasorlerEkrani::klasorEkle(QString yol) {
  QPointer<SecilenKlasorlerEkrani> ben(this);
  QStringList izlenenler;
  for (const Klasor &k : klasorler_)
    izlenenler << k.yol;
  const ayarlar_kurallari::KlasorKarari karar = ayarlar_kurallari::klasorEklenebilir(yol, izlenenler);
  if (karar != ayarlar_kurallari::KlasorKarari::eklenir) {
    ayarlar_akislari::mesaj(this, ayarlar_kurallari::klasorKarariMesaji(karar));
    co_return false;
  }
  // cleanPath settles the spelling that is stored: "/a/b/../c/" is written as "/a/c".
  auto g = db_.klasorler().klasorEkle(KlasorlerCompanion::insert(QDir::cleanPath(yol)));
  co_await g;
  if (!ben)
    co_return true;
  co_await yenile();
  if (indeksleyici_)
    arkaPlandaBaslat(indeksleyici_->tumunuTara(), QStringLiteral("İndeksleyici"));
  co_return true;
}

QCoro::Task<void> SecilenKlasorlerEkrani::klasorSecEkrani() {
  QPointer<SecilenKlasorlerEkrani> ben(this);
  auto g = klasorSecBekle(this, baslangic());
  const std::optional<QString> yol = co_await g;
  if (!ben || !yol)
    co_return;
  co_await klasorEkle(*yol);
}

QCoro::Task<void> SecilenKlasorlerEkrani::klasoruSil(Klasor k) {
  QPointer<SecilenKlasorlerEkrani> ben(this);
  auto g = db_.klasorler().klasoruOgeleriyleSil(k.id, k.yol);
  co_await g;
  if (ben)
    co_await yenile();
}

QCoro::Task<void> SecilenKlasorlerEkrani::kategorizeAyarla(Klasor k) {
  QPointer<SecilenKlasorlerEkrani> ben(this);
  // k holds the state from when its row was built. Only a folder not yet marked for sorting asks
  // first; a repeat goes straight to the work.
  if (!k.kategorizeEt) {
    QDialog *d = onayDialoguYap(this, QStringLiteral("ayar_kategorize_dialogu"), t("ayar_kategorize"),
                                t("ayar_kategorize_aciklama"), t("vazgec"), t("ayar_kategorize_et"));
    auto s = dialogBekle(d);
    const int sonuc = co_await s;
    d->deleteLater();
    if (!ben || sonuc != QDialog::Accepted)
      co_return;
  }
  // The mark is stored and the list reloaded before the sorting starts, so the automatic switch
  // and the coloured button appear while the files are still being sorted.
  auto g = db_.klasorler().klasorKategorizeAyarla(k.id);
  co_await g;
  if (!ben)
    co_return;
  co_await yenile();
  ayarlar_akislari::mesaj(this, QStringLiteral("ayar_kategorize_ediliyor"));
  // The copy dates from before the write above, so its flag is brought in line before the service
  // gets it.
  k.kategorizeEt = true;
  auto is = MedyaKategorizeServisi::klasoruKategorizeEt(db_, k);
  const qint64 sayi = co_await is;
  if (ben)
    KisaBildirim::goster(
        this, AppL10n::t(QStringLiteral("ayar_kategorize_sonuc"), {{QStringLiteral("sayi"), QString::number(sayi)}}));
}

QCoro::Task<void> SecilenKlasorlerEkrani::kurtarmaTaramasiYap() {
  QPointer<SecilenKlasorlerEkrani> ben(this);
  const std::optional<QString> kok = ayarlar_.eslesmeKlasoru();
  if (!kok || kok->isEmpty()) {
    ayarlar_akislari::mesaj(this, QStringLiteral("ayar_once_klasor_sec"));
    co_return;
  }
  // kur() reads mesgul_, so the flag has to change first, here and after the scan.
  mesgul_ = true;
  kur();
  std::optional<KurtarmaSonucu> sonuc;
  // An exception must not leave the coroutine here, or mesgul_ would stay set and the row without
  // its handler. It is logged, sonuc stays empty, and the run ends below without a message.
  try {
    auto g = KurtarmaTaramaServisi::tara(db_, *kok);
    sonuc = co_await g;
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("SecilenKlasorler: kurtarma taraması başarısız: ") +
                                QString::fromUtf8(e.what());
  }
  if (!ben)
    co_return;
  mesgul_ = false;
  kur();
  if (!sonuc)
    co_return;
  const QString klasor = QString::number(sonuc->klasorSayisi);
  // With no file found the text names only the folders, as for 0 files in 4 folders; from one file
  // on it gives both numbers.
  if (sonuc->dosyaSayisi < 1)
    KisaBildirim::goster(this,
                         AppL10n::t(QStringLiteral("ayar_geri_indeks_yok"), {{QStringLiteral("klasor"), klasor}}));
  else
    KisaBildirim::goster(this, AppL10n::t(QStringLiteral("ayar_geri_indeks_sonuc"),
                                          {{QStringLiteral("dosya"), QString::number(sonuc->dosyaSayisi)},
                                           {QStringLiteral("klasor"), klasor}}));
}

QCoro::Task<void> SecilenKlasorlerEkrani::esitlemeKlasoruSec() {
  QPointer<SecilenKlasorlerEkrani> ben(this);
  const std::optional<QString> mevcut = ayarlar_.eslesmeKlasoru();
  auto g = klasorSecBekle(this, mevcut && !mevcut->isEmpty() ? *mevcut : baslangic());
  const std::optional<QString> yol = co_await g;
  if (!ben || !yol)
    co_return;
  auto k = ayarlar_.eslesmeKlasoruAyarla(*yol);
  co_await k;
  // kur() is enough here, since it reads the root from ayarlar_ and klasorler_ did not change.
  if (ben)
    kur();
}

} // namespace kavilo
