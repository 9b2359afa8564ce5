// The selection bar's file actions besides deletion: numbered renaming, saving a paired
// device's items here, moving received items into a folder, sharing, adding to an album,
// and the group headers' renames (the open folder, a day's label).

#include "cekirdek/denetim.h"
#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/galeri/album_ekrani.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/galeri_duzeni.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/goruntuleyici/slayt_gosterisi_ekrani.h"
#include "indeks/indeksleyici_servisi.h"
#include "l10n/app_l10n.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/gun_etiketi_servisi.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/yedek/uzak_medya_kaydet_servisi.h"
#include "turev/dosya_islem_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/onay_dialogu.h"
#include "widgets/dialoglar/zorunlu_dialog.h"
#include "widgets/emoji_golgesiz_metin.h"
#include "widgets/gezgin/paylasim_penceresi.h"
#include "widgets/ilerleme_halkasi.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace kavilo {

namespace {

// Holds the saver override in a function-local static, one slot shared by all gallery screens. It
// returns a reference so that uzakKaydediciAyarla can assign through it. An empty slot tests
// false, and seciliUzakOgeleriKaydet then takes the service's own function.
AnaGaleriEkrani::UzakKaydedici &kaydedici() {
  static AnaGaleriEkrani::UzakKaydedici k;
  return k;
}

// A window-modal dialog over `d`'s parent, named `ad`, with its title in bold on top; the
// column its content goes into.
QVBoxLayout *dialogKur(QDialog *d, const char *ad, const QString &baslik) {
  d->setObjectName(QString::fromLatin1(ad));
  d->setWindowTitle(baslik);
  d->setWindowModality(Qt::WindowModal);
  // Constructing the layout with the dialog as parent installs it as the dialog's layout, so
  // callers add to the returned column and must not set a second layout.
  auto *v = new QVBoxLayout(d);
  auto *b = new QLabel(baslik, d);
  QFont kalin = b->font();
  kalin.setBold(true);
  b->setFont(kalin);
  v->addWidget(b);
  return v;
}

// A row of buttons at the right end of `v` (object name, text); the last is the default.
QList<QPushButton *> dugmeSatiri(QDialog *d, QVBoxLayout *v,
                                 std::initializer_list<std::pair<const char *, QString>> dugmeler) {
  // The returned list keeps the order of `dugmeler`, and callers connect the buttons by index. At
  // least one entry is required because the last one is taken with back().
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  QList<QPushButton *> l;
  for (const auto &[ad, metin] : dugmeler) {
    auto *b = new QPushButton(metin, d);
    b->setObjectName(QString::fromLatin1(ad));
    h->addWidget(b);
    l << b;
  }
  l.back()->setDefault(true);
  v->addLayout(h);
  return l;
}

// A slot separate from kaydedici(), so replacing how files are prepared for sharing leaves the
// permanent save untouched, and the other way round.
AnaGaleriEkrani::UzakKaydedici &geciciIndirici() {
  static AnaGaleriEkrani::UzakKaydedici k;
  return k;
}

} // namespace

// Passing an empty function brings the default service back, since the callers test the slot
// before using it.
void AnaGaleriEkrani::uzakKaydediciAyarla(UzakKaydedici k) { kaydedici() = std::move(k); }
void AnaGaleriEkrani::geciciIndiriciAyarla(UzakKaydedici k) { geciciIndirici() = std::move(k); }

// Works on a copy of the selection taken before the first suspension, so later changes to the
// selection do not alter the run. A returned list is never empty: having nothing to give is always
// nullopt.
QCoro::Task<std::optional<std::vector<AnaGaleriEkrani::Dosya>>> AnaGaleriEkrani::seciliDosyalar() {
  QPointer<AnaGaleriEkrani> ben(this);
  const std::vector<Oge> ogeler = seciliOgeler();
  if (ogeler.empty()) {
    KisaBildirim::goster(this, AppL10n::t(QStringLiteral("galeri_secim_yap")));
    co_return std::nullopt;
  }
  // A paired device's items are fetched one by one (up to 30 s each): the dialog's
  // button stops after the current one, going on with what is ready.
  const bool uzakVar = std::any_of(ogeler.begin(), ogeler.end(), [](const Oge &o) { return !o.cihazId.isEmpty(); });
  // Shared by the button's handler and this coroutine, so the flag stays valid for whichever of
  // the two lives longer.
  auto durdur = std::make_shared<bool>(false);
  QPointer<ZorunluDialog> d;
  if (uzakVar) {
    d = new ZorunluDialog(window());
    d->setObjectName(QStringLiteral("hazirlaniyorDialogu"));
    auto *v = new QVBoxLayout(d);
    auto *h = new QHBoxLayout;
    h->addWidget(new IlerlemeHalkasi(22, 2.5, palette().color(QPalette::Highlight), d));
    h->addSpacing(16);
    h->addWidget(new QLabel(AppL10n::t(QStringLiteral("galeri_hazirlaniyor")), d), 1);
    v->addLayout(h);
    auto *iptal = new QPushButton(AppL10n::t(QStringLiteral("galeri_hazirlaniyor_iptal")), d);
    iptal->setObjectName(QStringLiteral("iptal"));
    v->addWidget(iptal, 0, Qt::AlignRight);
    // The click only raises the flag and does not close the dialog. The fetch in progress finishes
    // first, and disabling the button shows that the request was taken.
    QObject::connect(iptal, &QPushButton::clicked, d, [durdur, iptal] {
      *durdur = true;
      iptal->setEnabled(false);
    });
    d->setWindowModality(Qt::WindowModal);
    d->open();
  }
  // Bound before the first co_await: the screen can be destroyed during a fetch, after which vt_
  // must not be reached through `this`. The loop therefore uses only locals, and the database has
  // to outlive the run.
  Veritabani &vt = vt_;
  const UzakKaydedici indir = geciciIndirici() ? geciciIndirici() : UzakKaydedici(&UzakMedyaKaydetServisi::geciciIndir);
  std::vector<Dosya> dosyalar;
  for (const Oge &o : ogeler) {
    // Checked before each item, not during one. With five items and the button pressed while the
    // third is being fetched, the third is still kept if it succeeds, and the fourth and fifth are
    // not started.
    if (*durdur || !ben)
      break;
    auto g = indir(vt, o);
    const std::optional<QString> yol = co_await g;
    // An item without a path is left out and the loop goes on, so the result can be shorter than
    // the selection and its positions need not match those of the selected items.
    if (yol)
      dosyalar.push_back({o.tur, *yol});
  }
  // Not from inside one of its own handlers: it can go at once.
  delete d.data();
  // A partial result counts as success. It is returned even when the screen has gone meanwhile, so
  // a caller must check its own guarded pointer before using the screen.
  if (!dosyalar.empty())
    co_return dosyalar;
  if (ben)
    KisaBildirim::goster(ben, AppL10n::t(QStringLiteral("galeri_hazirlanamadi")));
  co_return std::nullopt;
}

QCoro::Task<void> AnaGaleriEkrani::paylas() {
  auto is = seciliDosyalariPaylas();
  co_await is;
}

// Returns false when no file was prepared or the screen closed in the meantime. True means the
// share window was opened and its task has ended; it says nothing about what was done in that
// window.
QCoro::Task<bool> AnaGaleriEkrani::seciliDosyalariPaylas() {
  QPointer<AnaGaleriEkrani> ben(this);
  auto hazirlik = seciliDosyalar();
  const auto dosyalar = co_await hazirlik;
  if (!dosyalar || !ben)
    co_return false;
  QStringList yollar;
  for (const Dosya &f : *dosyalar)
    yollar << f.yol;
  auto pencere = PaylasimPenceresi::ac(ben, yollar);
  co_await pencere;
  co_return true;
}

// Asks for the album first and only then reads the selection and adds to it. The share button does
// the same as save, and then also opens the album's sharing screen.
QCoro::Task<void> AnaGaleriEkrani::albumeTasiDialogu() {
  QPointer<AnaGaleriEkrani> ben(this);
  Veritabani &vt = vt_;
  auto okuma = vt.klasorler().tumAlbumler();
  const std::vector<Album> albumler = co_await okuma;
  if (!ben)
    co_return;
  QPointer<QDialog> d = new QDialog(window());
  auto *v = dialogKur(d, "albumDialogu", AppL10n::t(QStringLiteral("anasayfa_albume_tasi_baslik")));
  auto *ad = new QLineEdit(d);
  ad->setObjectName(QStringLiteral("yeniAlbumAdi"));
  ad->setPlaceholderText(AppL10n::t(QStringLiteral("anasayfa_yeni_album_adi")));
  ad->addAction(QIcon::fromTheme(QStringLiteral("list-add")), QLineEdit::LeadingPosition);
  ad->setMinimumWidth(320);
  v->addWidget(ad);
  // Stays empty until a radio button is switched on, which is how the code after the dialog tells
  // a picked album from a typed name.
  auto secilen = std::make_shared<std::optional<qint64>>();
  if (!albumler.empty()) {
    auto *alt = new QLabel(AppL10n::t(QStringLiteral("anasayfa_veya_mevcut_album")), d);
    QFont f = alt->font();
    f.setBold(true);
    f.setPointSize(12);
    alt->setFont(f);
    v->addWidget(alt);
    auto *kaydirma = new QScrollArea(d);
    kaydirma->setWidgetResizable(true);
    kaydirma->setFrameShape(QFrame::NoFrame);
    auto *liste = new QWidget(kaydirma);
    auto *lv = new QVBoxLayout(liste);
    // Each radio button sits in its own row widget, and Qt's automatic exclusivity only covers
    // buttons with the same parent. The group is what keeps a single album picked across the rows.
    auto *grup = new QButtonGroup(d);
    for (const Album &a : albumler) {
      auto *satir = new QWidget(liste);
      auto *sh = new QHBoxLayout(satir);
      sh->setContentsMargins(0, 0, 0, 0);
      auto *r = new QRadioButton(satir);
      r->setObjectName(QStringLiteral("album_") + QString::number(a.id));
      grup->addButton(r);
      sh->addWidget(r);
      sh->addWidget(new EmojiGolgesizMetin(a.ad, std::nullopt, 1, Qt::ElideRight, std::nullopt, satir), 1);
      lv->addWidget(satir);
      // toggled also fires for the button that is being switched off. Storing only on `acik` keeps
      // that signal from replacing the new choice with the old id.
      QObject::connect(r, &QRadioButton::toggled, d, [secilen, id = a.id](bool acik) {
        if (acik)
          *secilen = id;
      });
    }
    lv->addStretch(1);
    kaydirma->setWidget(liste);
    kaydirma->setMaximumHeight(280);
    v->addWidget(kaydirma);
  }
  const auto dugmeler = dugmeSatiri(d, v,
                                    {{"iptal", AppL10n::t(QStringLiteral("iptal"))},
                                     {"kaydet", AppL10n::t(QStringLiteral("kaydet"))},
                                     {"paylas", AppL10n::t(QStringLiteral("album_kaydet_paylas"))}});
  dugmeler[2]->setIcon(QIcon::fromTheme(QStringLiteral("system-users")));
  // QDialog already uses 0 for Rejected and 1 for Accepted, so the two ways of saving start at 2.
  // Cancel and Escape give 0 and fall into the early return below.
  constexpr int kKaydet = 2;
  constexpr int kPaylas = 3;
  QObject::connect(dugmeler[0], &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(dugmeler[1], &QPushButton::clicked, d, [d] { d->done(kKaydet); });
  QObject::connect(dugmeler[2], &QPushButton::clicked, d, [d] { d->done(kPaylas); });
  d->open();
  ad->setFocus();
  QDialog *ham = d;
  const int sonuc = co_await qCoro(ham, &QDialog::finished);
  // The field belongs to the dialog, so its text is read before the dialog is released and only if
  // it still exists. Trimming makes a name of blanks count as no name.
  const QString yazilan = d ? ad->text().trimmed() : QString();
  if (d)
    d->deleteLater();
  if ((sonuc != kKaydet && sonuc != kPaylas) || !ben)
    co_return;
  // A picked album wins over a typed name.
  qint64 albumId = 0;
  // With album 7 picked and a name typed as well, albumId becomes 7 and no album is created. With
  // no pick, an empty name ends the action without touching the selection.
  if (*secilen) {
    albumId = **secilen;
  } else {
    if (yazilan.isEmpty())
      co_return;
    auto olustur = vt.klasorler().albumOlustur(AlbumlerCompanion::insert(yazilan, QDateTime::currentDateTime()));
    const Album yeni = co_await olustur;
    albumId = yeni.id;
  }
  if (!ben)
    co_return;
  // The selection is copied after the last check of `ben` and before the inserts suspend, so the
  // loop no longer depends on the screen.
  const std::vector<Oge> ogeler = ben->seciliOgeler();
  // Taken together with the copy, so the message gives the count from when adding began, even if
  // the selection changes during the awaits.
  const qsizetype secilenSayisi = ben->secilen_.size();
  // `ben` is deliberately not tested inside the loop: once started, the adding runs through all
  // copied items even if the screen closes. Only the message and the closing of the selection need
  // the screen.
  for (const Oge &o : ogeler) {
    auto ekle = vt.klasorler().albumeOgeEkle(albumId, o.uuid);
    co_await ekle;
  }
  if (!ben)
    co_return;
  KisaBildirim::goster(ben, AppL10n::t(QStringLiteral("anasayfa_albume_eklendi"),
                                       {{QStringLiteral("sayi"), QString::number(secilenSayisi)}}));
  ben->secimiKapat();
  if (sonuc != kPaylas)
    co_return;
  // Read again because a newly created album is not in the list loaded before the dialog. The
  // match is by id, and if the album is no longer there nothing opens.
  auto yeniden = vt.klasorler().tumAlbumler();
  const std::vector<Album> guncel = co_await yeniden;
  for (const Album &a : guncel)
    if (a.id == albumId && ben) {
      auto paylasim = albumPaylasimEkraniniAc(vt, a);
      co_await paylasim;
      break;
    }
}

QCoro::Task<void> AnaGaleriEkrani::slaytGosterisiBaslat() {
  std::vector<Oge> adaylar;
  bool uzakVar = false;
  // There is no suspension in this loop, so the displayed list cannot be replaced while it is
  // walked. What passes is copied, which makes the later steps independent of new deliveries.
  for (const Oge &o : *gorunen_) {
    if (o.tur != QLatin1String("resim") && o.tur != QLatin1String("video"))
      continue;
    if (!o.cihazId.isEmpty()) {
      // A paired device's item is accepted without a file check, and a single one is enough to
      // send the whole show to the viewer.
      uzakVar = true;
      adaylar.push_back(o);
      continue;
    }
    const auto yol = OgeSorgulari::yerelDosyaYolu(o);
    // The disk is asked as well as the database, so a local item whose file is gone, or whose path
    // is a directory, does not enter the show.
    if (yol && QFileInfo(*yol).isFile())
      adaylar.push_back(o);
  }
  if (adaylar.empty()) {
    KisaBildirim::goster(this, AppL10n::t(QStringLiteral("anasayfa_slayt_yok")));
    co_return;
  }
  QPointer<AnaGaleriEkrani> ben(this);
  QPointer<QDialog> d = new QDialog(window());
  auto *v = dialogKur(d, "slaytDialogu", AppL10n::t(QStringLiteral("anasayfa_slayt_baslik")));
  auto *satir = new QHBoxLayout;
  satir->addWidget(new QLabel(AppL10n::t(QStringLiteral("anasayfa_slayt_gecis_suresi")), d));
  satir->addSpacing(12);
  auto *aralik = new QComboBox(d);
  aralik->setObjectName(QStringLiteral("aralik"));
  // The seconds are stored as the entry's data, so the choice is read back as a number and not
  // parsed from the translated text.
  for (int s : SlaytGosterisiEkrani::kAralikSecenekleri)
    aralik->addItem(AppL10n::t(QStringLiteral("sure_saniye"), {{QStringLiteral("s"), QString::number(s)}}), s);
  satir->addWidget(aralik, 1);
  v->addLayout(satir);
  const auto dugmeler = dugmeSatiri(
      d, v, {{"iptal", AppL10n::t(QStringLiteral("iptal"))}, {"onay", AppL10n::t(QStringLiteral("baslat"))}});
  QObject::connect(dugmeler[0], &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(dugmeler[1], &QPushButton::clicked, d, &QDialog::accept);
  d->open();
  QDialog *ham = d;
  const int sonuc = co_await qCoro(ham, &QDialog::finished);
  // Falls back to 5 seconds when the dialog no longer exists or the box has no current entry.
  const int saniye = d && aralik->currentData().isValid() ? aralik->currentData().toInt() : 5;
  if (d)
    d->deleteLater();
  if (sonuc != QDialog::Accepted || !ben)
    co_return;
  auto &it = ekranKancalari().it;
  // Without a navigation hook there is nowhere to put the new screen, so this is logged and the
  // action ends before either screen is constructed.
  if (!it) {
    birKezYaz(QStringLiteral("AnaGaleriEkrani: gezgin yok, slayt gösterisi açılmıyor"));
    co_return;
  }
  // Local items without a TV get the slideshow screen; remote items, or a chosen TV, the
  // viewer's slideshow (which the TV follows).
  if (!uzakVar && !YayinServisi::ornek().cihaz()) {
    // This move empties `adaylar`, which is fine only because the branch returns at once; the
    // viewer path below needs the list intact.
    it(new SlaytGosterisiEkrani(std::move(adaylar), saniye));
    co_return;
  }
  auto liste = std::make_shared<const std::vector<Oge>>(std::move(adaylar));
  it(new MedyaGoruntuleyiciEkrani(ben->vt_, liste, 0,
                                  {.paylasimliAlbum = ben->paylasimliAlbum_, .slaytSaniye = saniye}));
}

// Indices outside the displayed list are dropped before the lookup, because the shared function
// indexes into that list. With three items shown, {1, 2, 5} becomes {1, 2}.
QString AnaGaleriEkrani::grupEtiketi(const QVector<int> &indeksler) const {
  QVector<int> gecerli;
  for (int i : indeksler)
    if (i >= 0 && i < static_cast<int>(gorunen_->size()))
      gecerli << i;
  return galeri::grupEtiketi(galeri::Grup{QString(), gecerli, 0}, *gorunen_, gunEtiketleri_);
}

// Turns the indices into item copies before the dialog opens. A delivery may replace the displayed
// list while the question is up, and the same indices would then point at other items.
QCoro::Task<void> AnaGaleriEkrani::grubuAdlandir(QString baslik, QVector<int> indeksler) {
  std::vector<Oge> ogeler;
  for (int i : indeksler)
    if (i >= 0 && i < static_cast<int>(gorunen_->size()))
      ogeler.push_back((*gorunen_)[static_cast<size_t>(i)]);
  if (ogeler.empty())
    co_return;
  QPointer<AnaGaleriEkrani> ben(this);
  MetinDialogu m;
  m.baslik = AppL10n::t(QStringLiteral("anasayfa_gun_adlandir_soru"), {{QStringLiteral("gun"), baslik}});
  m.aciklama = AppL10n::t(QStringLiteral("anasayfa_gun_adlandir_ipucu"));
  // The dialog starts with the label now shown for the group, or empty when it has none.
  m.baslangic = grupEtiketi(indeksler);
  m.iptalMetni = AppL10n::t(QStringLiteral("vazgec"));
  m.onayMetni = AppL10n::t(QStringLiteral("kaydet"));
  auto soru = metinDialogu(this, std::move(m));
  const std::optional<QString> etiket = co_await soru;
  // Cancelling gives nullopt and confirming an empty field gives an empty string; both leave the
  // day's label as it is.
  if (!etiket || etiket->isEmpty() || !ben)
    co_return;
  // From here the work is the application's: it goes on when the screen closes.
  auto is = GunEtiketiServisi::uygula(ben->vt_, *etiket, baslik, std::move(ogeler));
  const bool adlandirildi = co_await is;
  if (!ben)
    co_return;
  KisaBildirim::goster(
      ben, adlandirildi ? AppL10n::t(QStringLiteral("anasayfa_gun_adlandirildi"), {{QStringLiteral("etiket"), *etiket}})
                        : AppL10n::t(QStringLiteral("anasayfa_gun_etiket_kisitli")));
}

QCoro::Task<void> AnaGaleriEkrani::topluYenidenAdlandirDialogu() {
  QPointer<AnaGaleriEkrani> ben(this);
  MetinDialogu m;
  m.baslik = QStringLiteral("Yeniden Adlandır");
  m.etiket = QStringLiteral("Temel ad");
  m.aciklama = QStringLiteral("Öğeler \"ad-001\", \"ad-002\" … şeklinde adlandırılır");
  m.iptalMetni = AppL10n::t(QStringLiteral("iptal"));
  m.onayMetni = QStringLiteral("Adlandır");
  // An empty result means no error to show. Empty input gets no error text either, so the
  // untouched field does not complain; the check after the dialog is what turns it away.
  m.hata = [](const QString &t) {
    return t.isEmpty() || dosya_islem::adlandirmaTabaniGecerli(t) ? QString()
                                                                  : AppL10n::t(QStringLiteral("galeri_ad_gecersiz"));
  };
  auto soru = metinDialogu(this, std::move(m));
  const std::optional<QString> taban = co_await soru;
  if (!taban || taban->isEmpty() || !ben)
    co_return;
  Veritabani &vt = ben->vt_;
  // The selection is read only after the name is confirmed, so it is the one standing at that
  // moment that gets renamed.
  auto is = DosyaIslemServisi(vt).ogeleriYenidenAdlandir(ben->seciliOgeler(), *taban);
  const int n = co_await is;
  if (!ben)
    co_return;
  ben->secimiKapat();
  KisaBildirim::goster(ben, QString::number(n) + QStringLiteral(" öğe yeniden adlandırıldı."));
}

QCoro::Task<void> AnaGaleriEkrani::secimiDuzenle() {
  QPointer<AnaGaleriEkrani> ben(this);
  // secilen_ is in the order of selection, so a copy is sorted to pass the images in
  // displayed-list order: {7, 2, 5} becomes 2, 5, 7. The selection itself keeps its order.
  QList<int> sira = secilen_;
  std::sort(sira.begin(), sira.end());
  QStringList yollar;
  for (int i : sira) {
    if (i < 0 || i >= static_cast<int>(gorunen_->size()))
      continue;
    const Oge &o = (*gorunen_)[static_cast<size_t>(i)];
    // A mixed selection is allowed: videos and a paired device's items are passed over, and only
    // the local images go to the editor. The message below appears when none are left.
    if (o.tur != QLatin1String("resim") || !o.cihazId.isEmpty())
      continue;
    if (const auto yol = OgeSorgulari::yerelDosyaYolu(o))
      yollar << *yol;
  }
  if (yollar.isEmpty()) {
    KisaBildirim::goster(this, AppL10n::t(QStringLiteral("galeri_secim_yap")));
    co_return;
  }
  ResimDuzenleOturumu::Ayarlar a;
  // The first path is safe to take here because an empty list has already returned.
  a.resimYolu = yollar.first();
  a.resimYollari = yollar;
  auto ac = resimDuzenleAc(std::move(a));
  const std::optional<ResimDuzenleEkraniSonucu> sonuc = co_await std::move(ac);
  // Closing the editor without a saved result returns here and keeps the selection, so the user
  // can go on with the same items.
  if (!sonuc || sonuc->sonuclar.isEmpty() || !ben)
    co_return;
  QStringList kaydedilen;
  for (const ResimDuzenleSonuc &r : sonuc->sonuclar)
    kaydedilen << r.yol;
  // The indexer may be absent. The saved files then stay on disk without being added from here,
  // and the selection closes just the same.
  if (indeksleyici) {
    auto ekle = indeksleyici->dosyalariEkle(kaydedilen, true);
    co_await std::move(ekle);
  } else {
    birKezYaz(QStringLiteral("AnaGaleriEkrani: indeksleyici yok → düzenlenen dosyalar eklenmedi"));
  }
  if (ben)
    ben->secimiKapat();
}

QCoro::Task<void> AnaGaleriEkrani::seciliUzakOgeleriKaydet() {
  // The copy has to come before secimiKapat, which ends the selection it is read from. Closing
  // this early frees the screen for other use while the saving goes on.
  const std::vector<Oge> ogeler = seciliOgeler();
  secimiKapat();
  if (ogeler.empty())
    co_return;
  // Runs to its end and reports even when the screen closes meanwhile.
  Veritabani &vt = vt_;
  // From here the coroutine works with locals only and never touches `this`, which is why it needs
  // no guarded pointer.
  const UzakKaydedici kaydet = kaydedici() ? kaydedici() : UzakKaydedici(&UzakMedyaKaydetServisi::kaydet);
  int kaydedilen = 0;
  for (const Oge &o : ogeler) {
    auto g = kaydet(vt, o);
    const std::optional<QString> yol = co_await g;
    // A failed item is only left uncounted; the rest are still tried.
    if (yol)
      ++kaydedilen;
  }
  const int toplam = static_cast<int>(ogeler.size());
  // With five items and all saved, the text ends in the count 5. With three saved it starts with
  // "3/5" and the event carries the extra true argument. Reporting goes through an event because
  // there may be no screen left to show a message on.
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
  QPointer<QDialog> d = new QDialog(window());
  d->setObjectName(QStringLiteral("klasorSecimi"));
  d->setWindowTitle(AppL10n::t(QStringLiteral("anasayfa_hangi_klasore_tasinsin")));
  d->setWindowModality(Qt::WindowModal);
  auto *v = new QVBoxLayout(d);
  auto *liste = new QListWidget(d);
  v->addWidget(liste);
  if (klasorler.empty()) {
    // This placeholder has no path in its data. Clicking it accepts the dialog with an empty
    // string, which the check below treats like a dismissal.
    liste->addItem(AppL10n::t(QStringLiteral("anasayfa_secili_klasor_yok")));
  } else {
    for (const auto &k : klasorler) {
      auto *o = new QListWidgetItem(QIcon::fromTheme(QStringLiteral("folder")), QFileInfo(k.yol).fileName(), liste);
      // Only the last part of the path is displayed, so two folders can look the same in the list.
      // The full path kept in the data is what identifies the target.
      o->setData(Qt::UserRole, k.yol);
    }
  }
  QString secilen;
  // `secilen` is captured by reference. It lives in the coroutine's frame, which stays alive while
  // the function is suspended waiting for the dialog to finish.
  QObject::connect(liste, &QListWidget::itemClicked, d, [d, &secilen](QListWidgetItem *o) {
    secilen = o->data(Qt::UserRole).toString();
    d->accept();
  });
  d->open();
  QDialog *ham = d;
  // The result code is ignored: the path alone decides, and it stays empty unless a folder was
  // clicked.
  co_await qCoro(ham, &QDialog::finished);
  if (d)
    d->deleteLater();
  if (secilen.isEmpty() || !ben)
    co_return;
  auto is = DosyaIslemServisi(vt).ogeleriTasi(ben->seciliOgeler(), secilen);
  int n = 0;
  // An exception from the move is logged here and does not leave the coroutine. n then stays 0,
  // the selection still closes and the message gives 0.
  try {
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
  // The key is translated to its path before the dialog suspends, so a regrouping in the meantime
  // cannot change which folder is renamed. A key without a path ends the action silently.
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
  // Confirming the unchanged name is treated like cancelling, so the service is not asked to
  // rename a folder to itself.
  if (!ad || ad->isEmpty() || *ad == QFileInfo(yol).fileName() || !ben)
    co_return;
  auto is = DosyaIslemServisi(ben->vt_).klasoruYenidenAdlandir(yol, *ad);
  // The result is an error code, so nullopt is the success case.
  const std::optional<QString> kod = co_await is;
  if (!ben)
    co_return;
  if (!kod) {
    const qsizetype bolu = anahtar.lastIndexOf(u'/');
    // The open folder is tracked by key, so the last part of the key has to follow the rename or
    // the screen would keep pointing at the old name. Renaming "a/b/c" to "d" finds the slash at 3
    // and gives "a/b/d"; a key without a slash becomes just "d".
    ben->acikKlasor_ = bolu < 0 ? *ad : anahtar.left(bolu) + u'/' + *ad;
    // Lays the content out again under the new key, passing false because the scroll position need
    // not be kept.
    ben->goster(false);
    co_return;
  }
  // Maps the service's codes to message keys; a code not listed falls back to the general rename
  // error. The folder stays open under its old key in these cases.
  static const QHash<QString, QString> mesaj{{QStringLiteral("gecersiz"), QStringLiteral("klasor_ad_gecersiz")},
                                             {QStringLiteral("var"), QStringLiteral("klasor_ad_var")},
                                             {QStringLiteral("kok"), QStringLiteral("klasor_kok_adlandirilamaz")}};
  KisaBildirim::goster(ben, AppL10n::t(mesaj.value(*kod, QStringLiteral("klasor_adlandirma_hata"))));
}

} // namespace kavilo
