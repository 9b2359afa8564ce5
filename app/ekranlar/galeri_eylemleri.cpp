// The selection bar's file actions besides deletion: numbered renaming, saving a paired
// device's items here, moving received items into a folder, and renaming the open
// folder.

#include "ekranlar/ana_galeri_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/uzak_medya_kaydet_servisi.h"
#include "turev/dosya_islem_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/kisa_bildirim.h"
#include "widgets/onay_dialogu.h"

#include <QDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace kavilo {

namespace {

// Holds the one process-wide saver in a function-local static, built on first use and shared by
// every screen. While it is empty, seciliUzakOgeleriKaydet falls back to
// UzakMedyaKaydetServisi::kaydet.
AnaGaleriEkrani::UzakKaydedici &kaydedici() {
  static AnaGaleriEkrani::UzakKaydedici k;
  return k;
}

} // namespace

// Replaces the saver for all screens. Passing an empty one brings the default service back.
void AnaGaleriEkrani::uzakKaydediciAyarla(UzakKaydedici k) { kaydedici() = std::move(k); }

// The QPointer is checked after each co_await because the screen can be destroyed while the dialog
// is open or the files are being renamed; past those points members are reached through `ben`.
QCoro::Task<void> AnaGaleriEkrani::topluYenidenAdlandirDialogu() {
  QPointer<AnaGaleriEkrani> ben(this);
  MetinDialogu m;
  m.baslik = QStringLiteral("Yeniden Adlandır");
  m.etiket = QStringLiteral("Temel ad");
  m.aciklama = QStringLiteral("Öğeler \"ad-001\", \"ad-002\" … şeklinde adlandırılır");
  m.iptalMetni = AppL10n::t(QStringLiteral("iptal"));
  m.onayMetni = QStringLiteral("Adlandır");
  // An empty field shows no error text, so the dialog does not open with a complaint; the
  // emptiness check after the wait is what stops an empty name.
  m.hata = [](const QString &t) {
    return t.isEmpty() || dosya_islem::adlandirmaTabaniGecerli(t) ? QString()
                                                                  : AppL10n::t(QStringLiteral("galeri_ad_gecersiz"));
  };
  auto soru = metinDialogu(this, std::move(m));
  const std::optional<QString> taban = co_await soru;
  if (!taban || taban->isEmpty() || !ben)
    co_return;
  Veritabani &vt = ben->vt_;
  auto is = DosyaIslemServisi(vt).ogeleriYenidenAdlandir(ben->seciliOgeler(), *taban);
  const int n = co_await is;
  if (!ben)
    co_return;
  ben->secimiKapat();
  KisaBildirim::goster(ben, QString::number(n) + QStringLiteral(" öğe yeniden adlandırıldı."));
}

QCoro::Task<void> AnaGaleriEkrani::seciliUzakOgeleriKaydet() {
  // The items are copied out before the selection is closed, so the loop works on its own list
  // whatever the user selects next.
  const std::vector<Oge> ogeler = seciliOgeler();
  secimiKapat();
  if (ogeler.empty())
    co_return;
  // Runs to its end and reports even when the screen closes meanwhile.
  Veritabani &vt = vt_;
  // A copy of the saver is kept for the whole run, so replacing it midway does not change how the
  // remaining items are saved.
  const UzakKaydedici kaydet = kaydedici() ? kaydedici() : UzakKaydedici(&UzakMedyaKaydetServisi::kaydet);
  int kaydedilen = 0;
  for (const Oge &o : ogeler) {
    auto g = kaydet(vt, o);
    const std::optional<QString> yol = co_await g;
    if (yol)
      ++kaydedilen;
  }
  const int toplam = static_cast<int>(ogeler.size());
  // A full success reports just the count. Otherwise the text gives the share, for example "3/5 —
  // …" when two of five items returned no path.
  if (kaydedilen == toplam)
    aktarim::olay(AppL10n::t(QStringLiteral("galeri_kaydet_basarili")) + QStringLiteral(" · ") +
                  QString::number(kaydedilen));
  else
    aktarim::olay(QString::number(kaydedilen) + u'/' + QString::number(toplam) + QStringLiteral(" — ") +
                      AppL10n::t(QStringLiteral("galeri_kaydet_basarisiz")),
                  true);
}

QCoro::Task<void> AnaGaleriEkrani::klasoreTasiDialogu() {
  QPointer<AnaGaleriEkrani> ben(this);
  Veritabani &vt = vt_;
  auto okuma = vt.klasorler().aktifKlasorler();
  const auto klasorler = co_await okuma;
  if (!ben)
    co_return;
  // Guarded because the dialog is a child of the window and can be destroyed with it while the
  // coroutine waits.
  QPointer<QDialog> d = new QDialog(window());
  d->setObjectName(QStringLiteral("klasorSecimi"));
  d->setWindowTitle(AppL10n::t(QStringLiteral("anasayfa_hangi_klasore_tasinsin")));
  d->setWindowModality(Qt::WindowModal);
  auto *v = new QVBoxLayout(d);
  auto *liste = new QListWidget(d);
  v->addWidget(liste);
  if (klasorler.empty()) {
    // This placeholder carries no UserRole data, so clicking it leaves `secilen` empty and the
    // flow ends without moving anything.
    liste->addItem(AppL10n::t(QStringLiteral("anasayfa_secili_klasor_yok")));
  } else {
    for (const auto &k : klasorler) {
      auto *o = new QListWidgetItem(QIcon::fromTheme(QStringLiteral("folder")), QFileInfo(k.yol).fileName(), liste);
      // The row shows only the folder's last name, so two rows may look alike; the full path
      // stored here tells them apart.
      o->setData(Qt::UserRole, k.yol);
    }
  }
  QString secilen;
  QObject::connect(liste, &QListWidget::itemClicked, d, [d, &secilen](QListWidgetItem *o) {
    secilen = o->data(Qt::UserRole).toString();
    d->accept();
  });
  d->open();
  QDialog *ham = d;
  // Resumes both after a click, which accepts the dialog, and after a dismissal; only the click
  // fills `secilen`.
  co_await qCoro(ham, &QDialog::finished);
  if (d)
    d->deleteLater();
  if (secilen.isEmpty() || !ben)
    co_return;
  auto is = DosyaIslemServisi(vt).ogeleriTasi(ben->seciliOgeler(), secilen);
  int n = 0;
  try {
    // When the move throws, `n` stays 0 and the notice below reports that count.
    n = co_await is;
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("AnaGaleriEkrani: taşıma hatası: ") + QString::fromUtf8(e.what());
  }
  if (!ben)
    co_return;
  ben->secimiKapat();
  KisaBildirim::goster(ben, AppL10n::t(QStringLiteral("anasayfa_klasore_tasindi"),
                                       {{QStringLiteral("sayi"), QString::number(n)},
                                        {QStringLiteral("klasor"), QFileInfo(secilen).fileName()}}));
}

QCoro::Task<void> AnaGaleriEkrani::klasoruYenidenAdlandir(QString anahtar) {
  // An unknown key and an item of another device both give an empty path here, and there is no
  // local folder to rename.
  const QString yol = klasorYollari_.value(anahtar);
  if (yol.isEmpty())
    co_return;
  QPointer<AnaGaleriEkrani> ben(this);
  MetinDialogu m;
  m.baslik = AppL10n::t(QStringLiteral("klasor_yeniden_adlandir"));
  m.etiket = AppL10n::t(QStringLiteral("klasor_yeni_ad"));
  m.baslangic = QFileInfo(yol).fileName();
  m.iptalMetni = AppL10n::t(QStringLiteral("iptal"));
  m.onayMetni = AppL10n::t(QStringLiteral("uygula"));
  m.hata = [](const QString &t) {
    return t.isEmpty() || dosya_islem::klasorAdiGecerli(t) ? QString()
                                                           : AppL10n::t(QStringLiteral("klasor_ad_gecersiz"));
  };
  auto soru = metinDialogu(this, std::move(m));
  const std::optional<QString> ad = co_await soru;
  if (!ad || ad->isEmpty() || *ad == QFileInfo(yol).fileName() || !ben)
    co_return;
  auto is = DosyaIslemServisi(ben->vt_).klasoruYenidenAdlandir(yol, *ad);
  const std::optional<QString> kod = co_await is;
  if (!ben)
    co_return;
  // No code means success. The open folder's key then has its last part replaced: "a/b" renamed to
  // "c" becomes "a/c", and a key without a slash becomes just "c".
  if (!kod) {
    const qsizetype bolu = anahtar.lastIndexOf(u'/');
    ben->acikKlasor_ = bolu < 0 ? *ad : anahtar.left(bolu) + u'/' + *ad;
    ben->goster(false);
    co_return;
  }
  // Maps the service's failure codes to message keys; a code not listed falls back to the general
  // rename error.
  static const QHash<QString, QString> mesaj{{QStringLiteral("gecersiz"), QStringLiteral("klasor_ad_gecersiz")},
                                             {QStringLiteral("var"), QStringLiteral("klasor_ad_var")},
                                             {QStringLiteral("kok"), QStringLiteral("klasor_kok_adlandirilamaz")}};
  KisaBildirim::goster(ben, AppL10n::t(mesaj.value(*kod, QStringLiteral("klasor_adlandirma_hata"))));
}

} // namespace kavilo
