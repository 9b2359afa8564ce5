/*
 * Runs the collage page from its widget tree to the saved copy. The constructor builds the page
 * around one document, its selection state and a map of previews, then starts a coroutine that
 * decodes the photos one after another on a worker. Saving draws a snapshot on a worker into a
 * temporary JPEG, asks for a target and closes the page only once a copy was made or the user
 * discarded the result. The page's coroutines hold a QPointer to it and test it after a wait
 * before they use its members again. The result lives in a shared bool that outlasts the page, so
 * the opening function can still return it.
 */
#include "ekranlar/kolaj/kolaj_duzenle_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/ekran_cubugu.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/gezgin/kaydet_dialogu.h"
#include "ekranlar/gonderim_girisi.h"
#include "ekranlar/kolaj/kolaj_kagidi.h"
#include "ekranlar/kolaj/kolaj_sema_ekrani.h"
#include "turev/duzenleme/calisma_klasoru.h"
#include "indeks/tarama_plani.h"
#include "l10n/app_l10n.h"
#include "servisler/kamera_servisi.h"
#include "turev/kolaj/kolaj_disa_aktarim.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/gezgin/paylasim_penceresi.h"
#include "widgets/ilerleme_halkasi.h"
#include "widgets/kolaj/kolaj_emoji_sayfasi.h"
#include "widgets/tema_renkleri.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kavilo {

namespace {

// What the worker hands back: an empty `yol` means failure, and `hata` is then the text for the
// log, not for the user.
struct DisaAktarimSonucu {
  std::optional<QString> yol;
  QString hata;
};

// Runs on a worker thread, so it takes all its input as arguments and touches no widget. The first
// step that fails ends it with `yol` still empty.
DisaAktarimSonucu disaAktarVeYaz(const KolajBelgesi &belge, const QHash<int, QImage> &onizlemeler, qint64 simdiMs) {
  DisaAktarimSonucu s;
  const QByteArray jpeg = kolajDisaAktar(belge, onizlemeler, {}, &s.hata);
  if (jpeg.isEmpty())
    return s;
  const std::optional<QString> klasor = kolajGeciciKlasoru();
  if (!klasor) {
    s.hata = QStringLiteral("özel geçici klasör hazırlanamadı");
    return s;
  }
  s.yol = kolajGeciciYaz(*klasor, jpeg, simdiMs, &s.hata);
  return s;
}

} // namespace

// Both arguments are moved into `belge_`, so the body asks `belge_` for the layout kind and must
// not read `ayar` or `dosyalar`.
KolajDuzenleEkrani::KolajDuzenleEkrani(KolajAyar ayar, QStringList dosyalar, QWidget *ust)
    : QWidget(ust), belge_(std::move(ayar), std::move(dosyalar)) {
  setObjectName(QStringLiteral("KolajDuzenleEkrani"));
  const bool serbest = belge_.serbest();
  auto *dikey = new QVBoxLayout(this);
  dikey->setContentsMargins(0, 0, 0, 0);
  dikey->setSpacing(0);
  QWidget *cubuk = ekranCubuguYap(
      AppL10n::t(serbest ? QStringLiteral("kolaj_kendin_olustur") : QStringLiteral("kolaj_duzenle_baslik")),
      CubukDugmesi::geri, [this] { ekraniKapat(this); }, this);
  kaydet_ = new QPushButton(QStringLiteral("💾 ") + AppL10n::t(QStringLiteral("kolaj_kaydet")), cubuk);
  kaydet_->setObjectName(QStringLiteral("kolaj_kaydet"));
  kaydet_->setAccessibleName(AppL10n::t(QStringLiteral("kolaj_kaydet")));
  kaydet_->setProperty("dolu", true);
  kaydet_->setCursor(Qt::PointingHandCursor);
  // The cast is needed because layout() gives a plain QLayout. The bar's left margin is kept, and
  // 10 px on the right hold the button off the edge.
  if (auto *l = qobject_cast<QHBoxLayout *>(cubuk->layout())) {
    l->addWidget(kaydet_);
    l->setContentsMargins(l->contentsMargins().left(), 0, 10, 0);
  }
  connect(kaydet_, &QPushButton::clicked, this,
          [this] { arkaPlandaBaslat(kaydet(), QStringLiteral("KolajDuzenleEkrani")); });
  dikey->addWidget(cubuk);

  auto *ipucu =
      new QLabel(AppL10n::t(serbest ? QStringLiteral("kolaj_ipucu_serbest") : QStringLiteral("kolaj_ipucu")), this);
  ipucu->setObjectName(QStringLiteral("kolaj_ipucu"));
  ipucu->setAlignment(Qt::AlignCenter);
  ipucu->setWordWrap(true);
  QFont f = ipucu->font();
  f.setPixelSize(12);
  ipucu->setFont(f);
  // Room for two lines: with a line spacing of 15 px the cap is 34 px, so a long translation
  // cannot squeeze the paper.
  ipucu->setMaximumHeight(QFontMetrics(f).lineSpacing() * 2 + 4);
  QPalette pal = ipucu->palette();
  pal.setColor(QPalette::WindowText, widgets::yuzeyUstuIkincil(widgets::tema()));
  ipucu->setPalette(pal);
  dikey->addWidget(ipucu);

  anaSira_ = new QHBoxLayout;
  anaSira_->setContentsMargins(0, 0, 0, 0);
  anaSira_->setSpacing(0);
  // The paper is given the page's own state and preview map by reference, so a preview inserted
  // later needs only an update() to appear.
  kagit_ = new KolajKagidi(durum_, gorseller_, this);
  // Gestures change `durum_` inside the paper; this signal is how the toolbar and the panel learn
  // of it.
  connect(kagit_, &KolajKagidi::degisti, this, &KolajDuzenleEkrani::secimDegisti);
  connect(kagit_, &KolajKagidi::metinDuzenleIstendi, this, [this](int i) {
    arkaPlandaBaslat(metinDuzenle(i), QStringLiteral("KolajDuzenleEkrani"));
  });
  anaSira_->addWidget(kagit_, 1);
  dikey->addLayout(anaSira_, 1);
  if (serbest)
    kirpmaListesiniKur();

  panelKabi_ = new QWidget(this);
  panelKabi_->setObjectName(QStringLiteral("kolaj_panel"));
  // Starts collapsed: the panel has its place in the column but takes no height.
  panelKabi_->setMaximumHeight(0);
  auto *pd = new QVBoxLayout(panelKabi_);
  pd->setContentsMargins(0, 0, 0, 0);
  dikey->addWidget(panelKabi_);

  // This call has to come first, since `aracKaydirma_` is null until the toolbar is built.
  aracCubugunuKur();
  dikey->addWidget(aracKaydirma_);

  mesgul_ = new QWidget(this);
  mesgul_->setObjectName(QStringLiteral("kolaj_hazirlaniyor"));
  auto *ms = new QHBoxLayout(mesgul_);
  ms->setContentsMargins(0, 8, 0, 12);
  ms->setSpacing(10);
  ms->addStretch(1);
  ms->addWidget(new IlerlemeHalkasi(18, 2, widgets::tema().renkler.primary, mesgul_));
  ms->addWidget(new QLabel(AppL10n::t(QStringLiteral("kolaj_hazirlaniyor")), mesgul_));
  ms->addStretch(1);
  mesgul_->hide();
  dikey->addWidget(mesgul_);
  // Comes after the widgets are built because every finished preview refreshes the paper and the
  // toolbar.
  arkaPlandaBaslat(onizlemeleriYukle(), QStringLiteral("KolajDuzenleEkrani"));
  // The emoji sheet's glyphs drawn ahead on a worker, once the page stands in its window
  // (its scale and text colour are the sheet's).
  QTimer::singleShot(0, this, [this] {
    // With `this` as the timer's context the call is dropped if the page is destroyed before the
    // event loop reaches it.
    KolajEmojiSayfasi::onceHazirla(devicePixelRatioF(), palette().color(QPalette::WindowText));
  });
}

KolajDuzenleEkrani::~KolajDuzenleEkrani() {
  // The editor's results this page showed may go with the next cleanup.
  for (const QString &k : std::as_const(tutulanlar_))
    calisma_klasoru::birak(k);
}

// Defined here because the header only forward-declares KolajKagidi, and the conversion to QWidget
// needs the full type.
QWidget *KolajDuzenleEkrani::kagit() const { return kagit_; }

// For callers that changed the document through the non-const belge(), which by itself tells
// neither the paper nor the toolbar.
void KolajDuzenleEkrani::belgeDegisti() {
  kagit_->update();
  secimDegisti();
}

// Waits for each photo before starting the next, so only one decode runs at a time. A photo that
// cannot be decoded is skipped and gets no entry in `gorseller_`.
QCoro::Task<void> KolajDuzenleEkrani::onizlemeleriYukle() {
  QPointer<KolajDuzenleEkrani> ben(this);
  const QStringList dosyalar = belge_.dosyalar;
  for (int i = 0; i < dosyalar.size(); ++i) {
    const QString yol = dosyalar[i];
    // The future first: a lambda temporary inside a co_await expression is destroyed
    // twice by g++ 12.
    QFuture<QImage> is = QtConcurrent::run([yol] { return kolajCoz(yol, kKolajOnizlemeGenisligi); });
    QImage g = co_await is;
    if (!ben)
      co_return; // the image goes with this frame
    if (!g.isNull() && g.height() > 0) {
      // Width over height, so 1400 x 1050 gives 1.333; the test above rules out a division by
      // zero. It must be read before `g` is moved into the map.
      ben->belge_.oranlar[i] = double(g.width()) / g.height();
      ben->gorseller_.insert(i, std::move(g));
      ben->kagit_->update();
      ben->secimDegisti(); // the strip of the selected photo shows it now
    }
  }
  // Means that every photo was tried, not that every photo has a preview.
  ben->onizlemelerBitti_ = true;
}

// Keeps the flag, the button and the busy row in step; the flag is what kaydet() tests.
void KolajDuzenleEkrani::mesgulGoster(bool acik) {
  kaydediliyor_ = acik;
  kaydet_->setEnabled(!acik);
  mesgul_->setVisible(acik);
}

// The busy state covers only the export and ends before the dialog opens. A cancelled dialog, a
// cancelled album choice or a failure leaves the page open; discarding closes it with false, and a
// finished copy closes it with true.
QCoro::Task<void> KolajDuzenleEkrani::kaydet() {
  // No wait lies between this test and mesgulGoster(true), so on the UI thread two exports cannot
  // both get past it.
  if (kaydediliyor_)
    co_return;
  QPointer<KolajDuzenleEkrani> ben(this);
  mesgulGoster(true);
  durum_.panel = KolajPanel::yok;
  secimDegisti();
  // A copy of the collage and shared previews: the worker draws at print size while the
  // page stays live.
  const KolajBelgesi kopya = belge_;
  const QHash<int, QImage> onizlemeler = gorseller_;
  const qint64 simdi = QDateTime::currentMSecsSinceEpoch();
  // The captures are copies, so the worker's data stays valid even when the page is destroyed
  // during the export.
  QFuture<DisaAktarimSonucu> is =
      QtConcurrent::run([kopya, onizlemeler, simdi] { return disaAktarVeYaz(kopya, onizlemeler, simdi); });
  DisaAktarimSonucu s = co_await is;
  if (!ben)
    co_return;
  // Ends the busy state before the result is looked at, so the button works again after a failure
  // too.
  mesgulGoster(false);
  if (!s.yol) {
    qWarning().noquote() << "Kolaj dışa aktarma hatası: " + s.hata;
    KisaBildirim::goster(this, AppL10n::t(QStringLiteral("kolaj_hata")));
    co_return;
  }
  const QString yol = *s.yol;
  geciciYol_ = yol;
  KayitDialoguSecenekleri ds;
  ds.onizlemeYol = yol;
  // Sending the collage goes through the send screen, when it is bound.
  ds.gonderGoster = gonderimVar();
  if (!ds.gonderGoster)
    birKezYaz(
        QStringLiteral("KolajDuzenleEkrani: gönderme ekranı yok → kayıt penceresinde gönderme kartı gösterilmiyor"));
  const std::optional<KayitSecim> secim =
      co_await kayitDialoguGoster(this, 1, false, kolajVarsayilanAd(QDateTime::currentDateTime()), ds);
  if (!ben || !secim)
    co_return; // the temporary file stays
  // The user chose to discard the collage: the path is cleared along with the file, so geciciYol()
  // does not name a file that was removed.
  if (secim->sil) {
    QFile::remove(yol);
    ben->geciciYol_.clear();
    *ben->sonuc_ = false;
    ekraniKapat(ben);
    co_return;
  }
  const Uygulama u = co_await ben->hedefeUygula(*secim, yol);
  if (!ben)
    co_return;
  // The other two outcomes keep the file and its path. `sonuc_` is set before closing because the
  // opener reads it once the page is gone.
  if (u == Uygulama::kaydedildi) {
    QFile::remove(yol);
    geciciYol_.clear();
    *sonuc_ = true;
    ekraniKapat(this);
  }
}

// Asks for an album if one is wanted, copies the JPEG through the camera service, links the new
// rows to the album, then shares or sends. Gives `iptal` when the user backs out or the page goes
// before the copy is confirmed, and `kaydedildi` once a copy exists, however the sharing or
// sending ended. The parameters are values because the coroutine outlives the call expression.
QCoro::Task<KolajDuzenleEkrani::Uygulama> KolajDuzenleEkrani::hedefeUygula(KayitSecim secim, QString yol) {
  QPointer<KolajDuzenleEkrani> ben(this);
  std::optional<Album> album;
  if (secim.hedef == KayitHedef::album) {
    if (!db) {
      birKezYaz(QStringLiteral("KolajDuzenleEkrani: veritabanı yok → albüm seçilemez"));
      co_return Uygulama::iptal;
    }
    album = co_await albumSecDialogu(this, *db);
    // Nothing has been copied yet, so backing out here needs no cleanup.
    if (!ben || !album)
      co_return Uygulama::iptal;
  }
  KayitSecenekleri k;
  k.ad = secim.ad;
  if (album)
    k.albumAdi = album->ad;
  // Shared because the callback moves into the service with `k`, while this function still needs
  // the list afterwards. It collects the target path of each copy reported.
  auto kopyalar = std::make_shared<QStringList>();
  k.eslesme = [kopyalar](const QString &, const QString &hedef) { *kopyalar << hedef; };
  std::vector<Oge> ogeler;
  QString hata;
  try {
    std::vector<KameraCekim> cekimler{KameraCekim{yol, QStringLiteral("resim")}};
    auto kayit = KameraServisi::cekimleriKaydet(std::move(cekimler), std::move(k));
    ogeler = co_await std::move(kayit);
    if (album && !ogeler.empty()) {
      auto baglama = KameraServisi::albumeBagla(album->id, ogeler);
      co_await std::move(baglama);
    }
  } catch (...) {
    hata = hataMetni(std::current_exception());
  }
  if (!ben)
    co_return Uygulama::iptal;
  // A save can fail without an exception, when no copy was reported. An empty `ogeler` alone is no
  // failure and is handled below.
  if (!hata.isEmpty() || kopyalar->isEmpty()) {
    qWarning().noquote() << "Kolaj dışa aktarma hatası: " +
                                (hata.isEmpty() ? QStringLiteral("kopya kaydedilemedi") : hata);
    KisaBildirim::goster(this, AppL10n::t(QStringLiteral("kolaj_hata")));
    co_return Uygulama::hata;
  }
  QStringList yollar;
  for (const Oge &o : ogeler) {
    // The cached local path is preferred to the one worked out from the row; either is passed on
    // only if the file exists.
    const QString tam = o.yerelOnbellekYolu.isEmpty() ? satirDosyaYolu(o) : o.yerelOnbellekYolu;
    if (QFileInfo::exists(tam))
      yollar << tam;
  }
  if (ogeler.empty()) {
    // The copy exists, but its folder is not one the gallery lists: say where it went.
    QWidget *pencere = window() != this ? window() : parentWidget();
    // Shown on the surrounding window, because this page closes right after. If the page is itself
    // the window, its parent serves, and without one there is no message.
    if (pencere)
      KisaBildirim::goster(pencere, AppL10n::t(QStringLiteral("kolaj_kaydedildi_galeride_yok"),
                                               {{QStringLiteral("yol"), kopyalar->front()}}));
    // With no rows to take paths from, the reported targets are used, so sharing and sending still
    // work.
    yollar = *kopyalar;
  }
  if (secim.hedef == KayitHedef::paylas && !yollar.isEmpty())
    co_await PaylasimPenceresi::ac(this, yollar);
  if (secim.hedef == KayitHedef::gonder && !yollar.isEmpty() && db) {
    std::vector<GonderimDosyasi> dosyalar;
    for (const QString &y : std::as_const(yollar))
      dosyalar.push_back({QStringLiteral("resim"), y});
    auto g = gonderimEkraniniAc(*db, std::move(dosyalar));
    co_await g;
  }
  co_return Uygulama::kaydedildi;
}

// Returns only when the page has been destroyed. An empty file list or a missing navigation hook
// gives false at once.
QCoro::Task<bool> kolajDuzenle(QWidget *baglam, KolajAyar ayar, QStringList dosyalar) {
  Q_UNUSED(baglam);
  KAVILO_ASSERT(!dosyalar.isEmpty(), co_return false);
  // Checked before the page is created, as a page made without a parent would have nobody to take
  // it.
  auto &it = ekranKancalari().it;
  if (!it) {
    birKezYaz(QStringLiteral("Kolaj: gezgin yok → kolaj sayfası açılmadı"));
    co_return false;
  }
  auto *ekran = new KolajDuzenleEkrani(std::move(ayar), std::move(dosyalar));
  // Taken while the page exists; this copy keeps the bool alive for the read at the end.
  const std::shared_ptr<bool> sonuc = ekran->sonuc();
  // Set up before the page is handed over, while the pointer is certain to be valid.
  QCoro::Task<void> kapanis = yokOluncaBekle(ekran);
  it(ekran);
  co_await std::move(kapanis);
  co_return *sonuc;
}

} // namespace kavilo
