/*
 * Acts on what the open page offers: its found streams are cast, played or added, playlists
 * imported, pictures taken for a saved page, and long presses and downloads answered. The TV menu
 * and the engine enter through plain methods that start coroutines in the background. Since the
 * screen can be destroyed or hidden during a wait or a nested event loop, the coroutines hold a
 * QPointer to it and test that before they touch members again. The open page's address and title
 * supply the temporary links and list names, and two flags keep a page from stacking download
 * questions or PDF screens.
 */
#include "baglanti_tarayici_ekrani.h"
#include "baglanti_tarayici_sayfasi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/baglantilar/baglanti_ekleme.h"
#include "ekranlar/baglantilar/baglanti_oynatici_ekrani.h"
#include "ekranlar/baglantilar/baglanti_pdf_ekrani.h"
#include "ekranlar/gezgin/kaydet_dialogu.h"
#include "ekranlar/gonderim_girisi.h"
#include "ekranlar/yayin/tv_menusu.h"
#include "ekranlar/yayin/yayin_cihaz_secici.h"
#include "l10n/app_l10n.h"
#include "servisler/baglantilar/baglanti_eylemleri.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/kamera_servisi.h"
#include "servisler/medya/izleme_konumlari.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/tv_menusu_kaynagi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/gezgin/paylasim_penceresi.h"
#include "widgets/tema_renkleri.h"

#include <QApplication>
#include <QBuffer>
#include <QBoxLayout>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>
#include <QWidgetAction>

#include <utility>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

QString mt(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

// The long-press menu's rows on the screen, for walks ("kavilo.tarayici.debug=true").
Q_LOGGING_CATEGORY(menuKayitlari, "kavilo.tarayici", QtInfoMsg)

// The page's icons with their sizes, for a saved page's site icon.
constexpr char kIkonlar[] =
    "JSON.stringify(Array.prototype.slice.call(document.querySelectorAll("
    "'link[rel~=\"icon\" i],link[rel~=\"apple-touch-icon\" i]'),0,50).map(function(l){"
    "return {href:String(l.href||''),sizes:String(l.getAttribute('sizes')||'')};}))";

// A long-press menu section's header: its label in the primary colour above the address
// in small text on one line, cut with an ellipsis. Not a choice: it closes nothing.
QWidgetAction *_mBolumBasligi(QMenu *menu, const QString &baslik, const QString &adres) {
  // The action belongs to the menu. Its object name is how the debug listing in uzunBasMenusu
  // tells a header from a selectable row.
  auto *a = new QWidgetAction(menu);
  a->setObjectName(u"bolum_basligi"_s);
  auto *w = new QWidget;
  w->setObjectName(u"bolum_basligi"_s);
  auto *v = new QVBoxLayout(w);
  v->setContentsMargins(12, 6, 12, 4);
  v->setSpacing(0);
  const auto &r = widgets::tema().renkler;
  auto *ad = new QLabel(baslik, w);
  ad->setObjectName(u"bolum_adi"_s);
  ad->setTextFormat(Qt::PlainText);
  QFont f = ad->font();
  f.setBold(true);
  ad->setFont(f);
  QPalette p = ad->palette();
  p.setColor(QPalette::WindowText, r.primary);
  ad->setPalette(p);
  v->addWidget(ad);
  auto *yer = new QLabel(w);
  yer->setObjectName(u"bolum_adresi"_s);
  // Plain text, since a label left to detect the format could render an address containing markup
  // as rich text.
  yer->setTextFormat(Qt::PlainText);
  QFont k = yer->font();
  k.setPixelSize(11);
  yer->setFont(k);
  p = yer->palette();
  p.setColor(QPalette::WindowText, widgets::yuzeyUstuIkincil(widgets::tema()));
  yer->setPalette(p);
  // Measured with the same 11 px font the label uses, so the cut at 240 px matches what is drawn;
  // the tooltip keeps the uncut address.
  yer->setText(QFontMetrics(k).elidedText(adres, Qt::ElideRight, 240));
  yer->setToolTip(adres);
  v->addWidget(yer);
  // The action takes ownership of the widget here, so it goes away together with the menu.
  a->setDefaultWidget(w);
  return a;
}

// Waits until the page is gone: how a pusher waits for it.
QCoro::Task<void> _mIt(QWidget *sayfa) {
  // Takes over the page in both cases: with no navigation hook installed it is deleted at once and
  // the wait ends, so callers need no cleanup of their own.
  const auto &it = ekranKancalari().it;
  if (!it) {
    birKezYaz(u"Tarayici: gezgin yok → sayfa açılmadı."_s);
    delete sayfa;
    co_return;
  }
  // The pointer is made before the hook runs, so a page destroyed while it is being opened is
  // noticed too and the wait does not hang on a dangling address.
  QPointer<QWidget> p(sayfa);
  it(sayfa);
  co_await yokOluncaBekle(p);
}

} // namespace

// ---- Streams and playlists ----

void BaglantiTarayiciEkrani::akisKaynagiOl() {
  // Fills the slots in a fixed order: the observable stream list, then cast, play and add, then a
  // factory for an extra widget, which is empty here. The three actions hold a QPointer because
  // the menu may call them after this screen is gone; the call then does nothing.
  TvMenusuKaynagi::yuvalariDoldur({&akislar_,
                                   [p = QPointer(this)](const QString &a) {
                                     if (p)
                                       arkaPlandaBaslat(p->akisTvdeYayinla(a), QStringLiteral("Tarayici"));
                                   },
                                   [p = QPointer(this)](const QString &a) {
                                     if (p)
                                       arkaPlandaBaslat(p->akisOynat(a), QStringLiteral("Tarayici"));
                                   },
                                   [p = QPointer(this)](const QString &a) {
                                     if (p)
                                       arkaPlandaBaslat(p->akisEkleSec(a), QStringLiteral("Tarayici"));
                                   },
                                   [](QWidget *ust) { return new QWidget(ust); }});
}

void BaglantiTarayiciEkrani::akislariGoster() {
  // The streams of this page in the TV menu (another screen may have registered since).
  akisKaynagiOl();
  // Started in the background because this method is no coroutine and cannot wait for the menu to
  // close.
  arkaPlandaBaslat(tvMenusuAc(this), QStringLiteral("Tarayici"));
}

// Builds the dialog by hand and turns its result code into three outcomes. The codes 2 and 3 lie
// beside QDialog's own 0 (rejected) and 1 (accepted), so Escape, which yields 0, matches neither
// button and gives nothing.
QCoro::Task<std::optional<bool>> BaglantiTarayiciEkrani::devamSorusu(qint64 konumMs) {
  QPointer<QDialog> d = new QDialog(window());
  d->setObjectName(u"devam_sorusu"_s);
  d->setWindowTitle(mt("yayin_devam_soru_baslik"));
  d->setWindowModality(Qt::WindowModal);
  auto *v = new QVBoxLayout(d);
  auto *b = new QLabel(mt("yayin_devam_soru_baslik"), d);
  QFont kalin = b->font();
  kalin.setBold(true);
  b->setFont(kalin);
  b->setTextFormat(Qt::PlainText);
  v->addWidget(b);
  auto *m = new QLabel(mt("yayin_devam_soru_ac"), d);
  m->setWordWrap(true);
  m->setTextFormat(Qt::PlainText);
  m->setMinimumWidth(320);
  v->addWidget(m);
  auto *h = new QHBoxLayout;
  auto *bastan = new QPushButton(mt("yayin_bastan_basla"), d);
  bastan->setObjectName(u"yayin_bastan_basla"_s);
  bastan->setFlat(true);
  auto *devam =
      new QPushButton(mt("yayin_kaldigi_yerden") + u" ("_s + tarayici::sureYazi(konumMs) + u')', d);
  devam->setObjectName(u"yayin_kaldigi_yerden"_s);
  // Enter therefore resumes, the choice that keeps the saved position.
  devam->setDefault(true);
  h->addStretch(1);
  h->addWidget(bastan);
  h->addWidget(devam);
  v->addLayout(h);
  // Closing the dialog (Escape, the window's close) is no answer.
  constexpr int kBastan = 2, kDevam = 3;
  connect(bastan, &QPushButton::clicked, d, [d] { d->done(kBastan); });
  connect(devam, &QPushButton::clicked, d, [d] { d->done(kDevam); });
  const int sonuc = co_await dialogBekle(d);
  // The dialog is a child of the window and may have been destroyed with it during the wait; the
  // QPointer is then null.
  if (d)
    d->deleteLater();
  if (sonuc == kBastan)
    co_return false;
  if (sonuc == kDevam)
    co_return true;
  co_return std::nullopt;
}

// Runs in a fixed order: choose a TV, read the saved position, ask about it, prepare the headers,
// send. After the waits the screen is tested again, and a screen that is gone or no longer shown
// ends the cast silently. An address the TV cannot play ends it before anything is asked.
QCoro::Task<void> BaglantiTarayiciEkrani::akisTvdeYayinla(QString adres) {
  if (!BaglantiServisi::tvDesteklerMi(adres))
    co_return;
  QPointer<BaglantiTarayiciEkrani> p(this);
  YayinServisi &y = YayinServisi::ornek();
  if (!y.cihaz()) {
    QCoro::Task<void> secim = yayinCihaziSec(this);
    co_await std::move(secim);
    // The picker may have been closed without a choice, so the device is read again. The pointer
    // test must come first, as gosteriliyor() is a member call.
    if (!p || !gosteriliyor() || !y.cihaz())
      co_return;
  }
  // The temporary link's watch position: the one the link player keeps for the stream
  // too. Its key is a digest of the address, so no query (nor a token in it) is stored.
  const Baglanti gecici = tarayici::geciciBaglanti(adres, mevcutBaslik_, mevcutAdres_);
  // One key serves the read, the deletion and the cast itself, so the position looked up is the
  // one belonging to this same stream.
  const QString anahtar = u"baglanti_"_s + gecici.uuid;
  // The store may be absent; kayitli then stays empty, no question appears and the cast begins
  // without a start position.
  IzlemeKonumlari *konumlar = IzlemeKonumlari::ornek();
  std::optional<std::chrono::milliseconds> kayitli;
  if (konumlar) {
    QCoro::Task<std::optional<std::chrono::milliseconds>> okuma = konumlar->oku(anahtar);
    kayitli = co_await std::move(okuma);
  }
  if (!p || !gosteriliyor())
    co_return;
  std::optional<std::chrono::milliseconds> baslangic;
  if (kayitli) {
    QCoro::Task<std::optional<bool>> soru = devamSorusu(kayitli->count());
    const std::optional<bool> yanit = co_await std::move(soru);
    if (!p || !yanit || !gosteriliyor())
      co_return;
    // With 90000 ms stored, resuming sends a start of 90 s. Starting over leaves baslangic empty
    // and deletes the stored value before casting. The store is fetched anew, since the pointer
    // taken before the question may no longer hold.
    if (*yanit) {
      baslangic = *kayitli;
    } else if (IzlemeKonumlari *k = IzlemeKonumlari::ornek()) {
      QCoro::Task<void> silme = k->sil(anahtar);
      co_await std::move(silme);
      if (!p)
        co_return;
    }
  }
  const tarayici::Basliklar basliklar = co_await akisBasliklariHazirla(adres);
  if (!p || !gosteriliyor())
    co_return;
  YayinServisi::VideoIstegi istek;
  istek.url = adres;
  istek.akis = true;
  istek.baslangic = baslangic;
  for (const auto &b : basliklar)
    istek.basliklar.append({b.first, b.second});
  // A quality is sent just for a height above zero: a chosen 720 becomes kalite 720, while a
  // missing entry or a height of 0 leaves the request's own default.
  const AkisBilgiHaritasi &bilgi = TvMenusuKaynagi::bilgi().deger();
  if (const auto it = bilgi.find(adres); it != bilgi.end() && it->second.seciliYukseklik > 0)
    istek.kalite = it->second.seciliYukseklik;
  const QString baslik = gecici.baslik.isEmpty() ? BaglantiServisi::gorunenAdres(adres) : gecici.baslik;
  QCoro::Task<bool> gonderim = y.videoGoster(baslik, anahtar, std::move(istek));
  const bool tamam = co_await std::move(gonderim);
  if (!p || !gosteriliyor())
    co_return;
  if (tamam) {
    co_await tvMenusuAc(this);
    co_return;
  }
  // The service remembers whether the stream itself was refused, which gets its own message; other
  // failures share the general one.
  KisaBildirim::goster(this, mt(y.akisReddedildi() ? "baglanti_tv_yetkisiz" : "baglanti_tv_olmadi"));
}

// The player takes the headers in its constructor, so they must be ready before it is built. The
// task ends when the player screen is gone, not when playback starts.
QCoro::Task<void> BaglantiTarayiciEkrani::akisOynat(QString adres) {
  if (!gosteriliyor())
    co_return;
  QPointer<BaglantiTarayiciEkrani> p(this);
  const tarayici::Basliklar basliklar = co_await akisBasliklariHazirla(adres);
  if (!p || !gosteriliyor())
    co_return;
  const Baglanti gecici = tarayici::geciciBaglanti(adres, mevcutBaslik_, mevcutAdres_);
  co_await _mIt(new BaglantiOynaticiEkrani(db_, gecici, {}, basliklar));
}

QCoro::Task<void> BaglantiTarayiciEkrani::akisEkleSec(QString adres) {
  QPointer<BaglantiTarayiciEkrani> p(this);
  // Only the path is compared, in lower case: "/tv/Liste.M3U8?k=1" counts as a playlist, while a
  // query that merely contains ".m3u8" does not.
  const QString yol = QUrl(adres).path().toLower();
  if (yol.endsWith(u".m3u"_s) || yol.endsWith(u".m3u8"_s) || yol.endsWith(u".pls"_s)) {
    const std::optional<QString> metin = co_await BaglantiServisi::listeIndir(adres);
    if (!p)
      co_return;
    // A playlist with entries goes to the import. A failed download or a list without entries
    // falls through and the address is added as a single link.
    if (metin && !BaglantiServisi::listeAyristir(*metin).girdiler.empty()) {
      co_await listeMetniniIceAktar(this, db_, *metin, mevcutBaslik_, adres);
      co_return;
    }
  }
  // The address came from the stream list, so a result of "sayfa" is replaced with "canli" and the
  // link is not stored as a page.
  QString tur = BaglantiServisi::turBul(adres);
  if (tur == u"sayfa")
    tur = u"canli"_s;
  co_await ekle(adres, std::nullopt, mevcutAdres_, tur);
}

// Recognises a playlist shown as a page by the start of its text: "  #EXTM3U ..." becomes "#extm3u
// ..." after trimming and lowering. Forty characters suffice for either marker, and an empty text
// counts as no list. The bars are rebuilt just when the answer changes.
QCoro::Task<void> BaglantiTarayiciEkrani::listeSayfasiMi() {
  QPointer<BaglantiTarayiciEkrani> p(this);
  const QString bas = co_await betik(u"(document.body&&document.body.innerText||'').slice(0,40)"_s);
  if (!p)
    co_return;
  const QString k = bas.trimmed().toLower();
  const bool liste = k.startsWith(u"#extm3u"_s) || k.startsWith(u"[playlist]"_s);
  if (gosteriliyor() && liste != listeSayfasi_) {
    listeSayfasi_ = liste;
    cubuklariGuncelle();
  }
}

// Imports from the text the page already shows instead of downloading the address again. The
// script cuts it at 2097152 characters (2 * 1024 * 1024), so a huge page cannot send its whole
// text across. With no page title the host names the list.
QCoro::Task<void> BaglantiTarayiciEkrani::sayfadanListeAktar() {
  QPointer<BaglantiTarayiciEkrani> p(this);
  // Bounded like every playlist text.
  const QString metin = co_await betik(u"String(document.body&&document.body.innerText||'').slice(0,2097152)"_s);
  if (!p || metin.isEmpty() || !gosteriliyor())
    co_return;
  QString ad = mevcutBaslik_;
  if (ad.isEmpty())
    ad = QUrl(mevcutAdres_).host();
  const auto b = co_await listeMetniniIceAktar(this, db_, metin, ad, mevcutAdres_);
  // The list band goes away after an import that returned a result; without one it stays so the
  // user can try again.
  if (p && b && gosteriliyor()) {
    listeSayfasi_ = false;
    cubuklariGuncelle();
  }
}

// Offers the import for an opened address whose path ends like a playlist; unlike akisEkleSec it
// also accepts .xspf. Failures and empty lists end without a message.
QCoro::Task<void> BaglantiTarayiciEkrani::adresListeSor(QString adres) {
  const QString yol = QUrl(adres).path().toLower();
  if (!(yol.endsWith(u".m3u"_s) || yol.endsWith(u".m3u8"_s) || yol.endsWith(u".pls"_s) || yol.endsWith(u".xspf"_s)))
    co_return;
  if (sorulanListeler_.contains(adres))
    co_return;
  // Entered before the first wait, so a second call for the same address during the download ends
  // at once. A failed download keeps its entry too and is not repeated while the entry stands.
  sorulanListeler_.insert(adres);
  QPointer<BaglantiTarayiciEkrani> p(this);
  const std::optional<QString> metin = co_await BaglantiServisi::listeIndir(adres);
  if (!p || !metin || BaglantiServisi::listeAyristir(*metin).girdiler.empty() || !gosteriliyor())
    co_return;
  // Takes the part before the first dot: "/tv/liste.m3u8" gives "liste", and "a.b.m3u" gives "a".
  const QString ad = QUrl(adres).fileName().section(u'.', 0, 0);
  const auto b = co_await listeMetniniIceAktar(this, db_, *metin, ad, adres);
  if (p && b && gosteriliyor()) {
    listeSayfasi_ = false;
    cubuklariGuncelle();
  }
}

// ---- Pictures of a saved page ----

QCoro::Task<std::optional<QByteArray>> BaglantiTarayiciEkrani::sayfaResmi(int enGenislik, int kalite) {
  // A widget can be grabbed on the UI thread alone, so the picture is taken here and just the
  // scaling and encoding go to the worker. Without a visible view there is nothing to picture.
  if (!gorunum_ || !gorunum_->isVisible())
    co_return std::nullopt;
  QImage resim = gorunum_->grab().toImage();
  if (resim.isNull())
    co_return std::nullopt;
  // Built before the wait: g++ 12 mishandles a lambda made inside a co_await expression.
  auto kodla = [resim = std::move(resim), enGenislik, kalite]() -> std::optional<QByteArray> {
    // The captured image is const inside the lambda, hence the local one, which shares its pixels
    // until changed.
    QImage r = resim;
    // Shrinks but never enlarges: with a limit of 360, an image of 1200x800 becomes 360x240 and
    // one 300 wide stays as it is. A limit of 0 or less turns scaling off.
    if (enGenislik > 0 && r.width() > enGenislik)
      r = r.scaledToWidth(enGenislik, Qt::SmoothTransformation);
    QByteArray veri;
    QBuffer b(&veri);
    b.open(QIODevice::WriteOnly);
    if (!r.convertToFormat(QImage::Format_RGB888).save(&b, "JPEG", kalite))
      return std::nullopt;
    return veri;
  };
  std::optional<QByteArray> sonuc = co_await isciyeVer(std::move(kodla));
  co_return sonuc;
}

// Tries two sources for the link's small picture: a screenshot of the page first, then the site
// icon as a stand-by. The icon is saved either way, but its path is used just when no screenshot
// was stored.
QCoro::Task<void> BaglantiTarayiciEkrani::sayfaGorseli(Baglanti baglanti) {
  if (!sayfa_)
    co_return;
  // Leaving may close the screen before this ends: after its first wait, only the
  // database and the link are used, and the page only while it is there.
  QPointer<BaglantiTarayiciEkrani> p(this);
  // Taken while the screen surely exists; db_ must not be read through a destroyed object after
  // the waits. The link is a by-value parameter for the same reason.
  Veritabani *db = &db_;
  std::optional<QString> kucuk;
  const std::optional<QByteArray> veri = co_await sayfaResmi(360, 60);
  if (veri) {
    // A failed save is swallowed: kucuk stays empty and the icon gets its turn below.
    try {
      kucuk = co_await BaglantiServisi::kucukResimKaydet(baglanti, *veri);
    } catch (const std::exception &) {
    }
  }
  QString ikonlar;
  if (p) {
    const QString kod = QString::fromLatin1(kIkonlar);
    ikonlar = co_await p->betik(kod);
  }
  if (const std::optional<QString> ikon = tarayici::ikonAdresi(ikonlar, baglanti.adres)) {
    bool saklandi = false;
    try {
      saklandi = co_await BaglantiServisi::ikonKaydet(baglanti, *ikon);
    } catch (const std::exception &) {
    }
    if (saklandi && !kucuk)
      kucuk = co_await BaglantiServisi::ikonYolu(baglanti);
  }
  // With neither picture the database row is left untouched; otherwise the update sets the picture
  // path alone.
  if (kucuk) {
    BaglantiSorgulari::BaglantiGuncellemesi g;
    g.kucukResimYolu = *kucuk;
    co_await db->baglantilar().baglantiGuncelle(baglanti.id, g);
  }
}

// ---- Long press ----

QCoro::Task<void> BaglantiTarayiciEkrani::uzunBas(QPoint konum, bool sagTik) {
  if (!sayfa_ || !gosteriliyor())
    co_return;
  QPointer<BaglantiTarayiciEkrani> p(this);
  QString baglanti, resim;
  // Widget pixels become page pixels by dividing by the zoom: 300 at a zoom of 1.5 is 200. The
  // lower bound of 0.1 keeps the divisor away from zero.
  QPointF css = QPointF(konum) / std::max(0.1, gorunum_->zoomFactor());
  // For a right click the engine's own position replaces the one passed in, so the script below
  // looks at the very spot the request describes.
  if (QWebEngineContextMenuRequest *r = sagTik ? gorunum_->lastContextMenuRequest() : nullptr) {
    baglanti = r->linkUrl().toString(QUrl::FullyEncoded);
    if (r->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage)
      resim = r->mediaUrl().toString(QUrl::FullyEncoded);
    css = QPointF(r->position()) / std::max(0.1, gorunum_->zoomFactor());
  }
  // Walks from the element under the point up towards the root and keeps the first, that is
  // innermost, picture, media and link. A picture inside a link thus reports both, giving the menu
  // two sections. A media element without an address of its own takes that of its first source
  // child. An error ends the walk but keeps what was found so far.
  const QString kod =
      u"(function(x,y){var r={};try{var e=document.elementFromPoint(x,y);var k=document.documentElement;"
      "while(e&&e!==k){var t=(e.tagName||'').toLowerCase();"
      "if(!r.img&&t==='img'){var s=e.currentSrc||e.src;if(s)r.img=String(s);}"
      "if(!r.media&&(t==='video'||t==='audio')){var m=e.currentSrc||e.src;if(!m){var c=e.querySelector('source');"
      "if(c)m=c.src;}if(m)r.media=String(m);}"
      "if(!r.link&&t==='a'&&e.href){r.link=String(e.href);}e=e.parentElement;}}catch(x){}"
      "return JSON.stringify(r);})(%1,%2)"_s.arg(css.x())
          .arg(css.y());
  const QString yuruyus = co_await betik(kod);
  if (!p)
    co_return;
  // Joins the engine's answer with the script's; a spot with neither picture, media nor link opens
  // no menu.
  const tarayici::UzunBasHedefi h = tarayici::uzunBasHedefi(baglanti, resim, yuruyus);
  if (h.bosMu())
    co_return;
  co_await uzunBasMenusu(h);
}

// Builds the menu from sections, runs it and carries out the chosen row. The object name of a row
// is its identifier, so the choice does not depend on the translated label; prefixes r_, m_ and l_
// act on the picture, the media and the link.
QCoro::Task<void> BaglantiTarayiciEkrani::uzunBasMenusu(tarayici::UzunBasHedefi h) {
  QPointer<BaglantiTarayiciEkrani> p(this);
  QMenu menu(this);
  menu.setObjectName(u"uzun_bas_menusu"_s);
  const bool dosyaMi = h.baglanti && BaglantiEylemleri::dosyaBaglantisiMi(*h.baglanti);
  bool ilkBolum = true;
  for (const tarayici::MenuBolumu &b : tarayici::uzunBasBolumleri(h, gonderimVar(), dosyaMi)) {
    // A thin divider between sections; each starts with its label above its address (a
    // widget: the style draws a menu's own section as a bare separator, without its text).
    if (!std::exchange(ilkBolum, false))
      menu.addSeparator();
    menu.addAction(_mBolumBasligi(&menu, AppL10n::t(b.baslikAnahtari), BaglantiServisi::gorunenAdres(b.adres)));
    for (const tarayici::MenuSatiri &s : b.satirlar)
      menu.addAction(AppL10n::t(s.anahtar))->setObjectName(s.secim);
  }
  if (!gonderimVar())
    birKezYaz(u"Tarayici: gönderim ekranı yok → uzun basma menüsünde gönder yok."_s);
  // Set before the bars are updated so they see the open menu, and reset the same way once it
  // closes.
  donuk_ = true;
  cubuklariGuncelle();
  // Queued before exec, whose own event loop then runs it while the menu is on screen and has its
  // final geometry. The menu is the timer's context, so closing it within 400 ms cancels the
  // listing.
  if (menuKayitlari().isDebugEnabled())
    QTimer::singleShot(400, &menu, [&menu] {
      // Sections and rows where they stand on the screen (the menu is a window of its own).
      QStringList l;
      int bolumler = 0;
      for (QAction *a : menu.actions()) {
        if (a->isSeparator())
          continue;
        if (a->objectName() == u"bolum_basligi") {
          ++bolumler;
          continue;
        }
        const QPoint m = menu.mapToGlobal(menu.actionGeometry(a).center());
        l << a->objectName() + u"=%1,%2"_s.arg(m.x()).arg(m.y());
      }
      const QRect k = menu.geometry();
      qCDebug(menuKayitlari).noquote()
          << u"Tarayici: menu bolumler=%1 kutu=%2,%3,%4,%5 "_s.arg(bolumler).arg(k.x()).arg(k.y()).arg(k.width()).arg(
                 k.height()) +
                 l.join(u' ');
    });
  // Blocks in a nested event loop and returns null when the menu is closed without a choice.
  QAction *secilen = menu.exec(QCursor::pos());
  donuk_ = false;
  cubuklariGuncelle();
  if (!p || !secilen || !gosteriliyor())
    co_return;
  const QString s = secilen->objectName();
  const QString resim = h.resim.value_or(QString()), medya = h.medya.value_or(QString()),
                link = h.baglanti.value_or(QString());
  if (s == u"r_indir")
    co_await klasoreIndir(resim);
  else if (s == u"r_album") {
    // The album is chosen before the download, so a cancelled choice fetches nothing.
    const std::optional<Album> album = co_await albumSecDialogu(this, db_);
    if (!p || !album)
      co_return;
    ipucu(mt("baglanti_indiriliyor"));
    const auto d = co_await BaglantiServisi::dosyaIndir(resim);
    if (!d) {
      if (p)
        ipucu(mt("baglanti_indirilemedi"));
      co_return;
    }
    bool tamam = false;
    try {
      KayitSecenekleri ks;
      ks.albumAdi = album->ad;
      // Drops just the last extension: "tatil.jpg" is stored as "tatil" and "a.b.png" as "a.b". An
      // empty base leaves the service's own naming in place.
      if (const QString kok = QFileInfo(d->ad).completeBaseName(); !kok.isEmpty())
        ks.ad = kok;
      std::vector<KameraCekim> cekimler;
      cekimler.push_back(KameraCekim{d->dosya, QStringLiteral("resim")});
      const auto ogeler = co_await KameraServisi::cekimleriKaydet(std::move(cekimler), std::move(ks));
      co_await KameraServisi::albumeBagla(album->id, ogeler);
      // Reached when both the save and the album link went through; an exception from either
      // leaves it false and leads to the failure message.
      tamam = true;
    } catch (const std::exception &) {
    }
    // Removed after success and failure alike, and before the screen is tested, so leaving the
    // screen does not keep the temporary file.
    QFile::remove(d->dosya);
    if (p)
      ipucu(tamam ? mt("baglanti_indirildi").replace(u"{ad}"_s, d->ad) : mt("baglanti_indirilemedi"));
  } else if (s == u"r_galeri")
    co_await baglantiDosyasiniIndir(this, resim, u"resim"_s);
  else if (s == u"r_gonder" || s == u"r_paylas") {
    ipucu(mt("baglanti_indiriliyor"));
    const auto d = co_await BaglantiServisi::dosyaIndir(resim);
    if (!p || !d) {
      if (p)
        ipucu(mt("baglanti_indirilemedi"));
      co_return;
    }
    // The receiving side keeps the file; the download folder is cleared of old files at start.
    if (s == u"r_gonder") {
      std::vector<GonderimDosyasi> dosyalar;
      dosyalar.push_back(GonderimDosyasi{QStringLiteral("resim"), d->dosya});
      co_await gonderimEkraniniAc(db_, std::move(dosyalar));
    } else {
      QStringList yollar;
      yollar << d->dosya;
      co_await PaylasimPenceresi::ac(this, std::move(yollar));
    }
  } else if (s == u"r_baglanti")
    co_await ekle(resim, QString());
  else if (s == u"m_baglanti")
    co_await ekle(medya, QString());
  else if (s == u"m_gonder")
    co_await baglantiGonder(medya);
  else if (s == u"m_paylas")
    co_await metinPaylas(medya);
  else if (s == u"l_sekme") {
    // The link comes from the page, so it must pass the address gate before it becomes a tab.
    if (tarayici::sayfaAdresiKabul(link))
      yeniSekme(link);
  } else if (s == u"l_kaydet")
    co_await ekle(link, QString());
  else if (s == u"l_gonder")
    co_await baglantiGonder(link);
  else if (s == u"l_paylas")
    co_await metinPaylas(link);
  else if (s == u"l_kopyala") {
    QApplication::clipboard()->setText(link);
    ipucu(mt("baglanti_kopyalandi"));
  } else if (s == u"l_indir")
    co_await klasoreIndir(link);
}

// ---- Downloads ----

QCoro::Task<void> BaglantiTarayiciEkrani::klasoreIndir(QString adres) {
  // Downloads to a temporary file, copies that into the download folder and removes it. The copy
  // goes on when the screen closes meanwhile; just the messages need the screen. The last message
  // shows the file name of the finished copy, which can differ from the one suggested.
  QPointer<BaglantiTarayiciEkrani> p(this);
  ipucu(mt("baglanti_indiriliyor"));
  const auto d = co_await BaglantiServisi::dosyaIndir(adres);
  if (!d) {
    if (p)
      ipucu(mt("baglanti_indirilemedi"));
    co_return;
  }
  const std::optional<QString> kopya = co_await BaglantiEylemleri::indirKlasorunuKaydet(d->dosya, d->ad);
  QFile::remove(d->dosya);
  if (!p)
    co_return;
  if (!kopya)
    ipucu(mt("baglanti_indirilemedi"));
  else
    ipucu(mt("tarayici_menu_indirildi").replace(u"{ad}"_s, QFileInfo(*kopya).fileName()));
}

void BaglantiTarayiciEkrani::yeniPencere(const QUrl &adres) {
  const QString a = adres.toString(QUrl::FullyEncoded);
  if (a.startsWith(u"http"_s) && tarayici::sayfaAdresiKabul(a))
    yeniSekme(a);
}

void BaglantiTarayiciEkrani::indirmeIstendi(const QUrl &adres, const QString &mime, const QString &ad) {
  const QString a = adres.toString(QUrl::FullyEncoded);
  if (!tarayici::sayfaAdresiKabul(a))
    return;
  // Either sign is enough, as servers often send a PDF with a general type: "/a/Rapor.PDF?x=1"
  // with "application/octet-stream" still opens as a PDF. The suggested name is used just by the
  // download question.
  if (mime.toLower().contains(u"pdf"_s) || adres.path().toLower().endsWith(u".pdf"_s))
    arkaPlandaBaslat(pdfAc(a), QStringLiteral("Tarayici"));
  else
    arkaPlandaBaslat(indirOnayi(a, ad), QStringLiteral("Tarayici"));
}

QCoro::Task<void> BaglantiTarayiciEkrani::indirOnayi(QString adres, QString onerilenAd) {
  if (!gosteriliyor())
    co_return;
  if (soruAcik_) {
    birKezYaz(u"Tarayici: bir indirme sorusu açıkken sayfanın yeni indirmeleri bırakıldı."_s);
    co_return;
  }
  // Set before exec, because the page keeps running in the nested event loop and can ask for more
  // downloads; those are dropped by the test above instead of piling up dialogs.
  soruAcik_ = true;
  QPointer<BaglantiTarayiciEkrani> p(this);
  QMessageBox soru(this);
  soru.setObjectName(u"indir_sorusu"_s);
  const QString ad = onerilenAd.isEmpty() ? BaglantiServisi::gorunenAdres(adres) : onerilenAd;
  soru.setText(mt("baglanti_indir_sor").replace(u"{ad}"_s, ad));
  // The file name may come from the page, so it is shown as plain text and cannot bring markup
  // into the question.
  soru.setTextFormat(Qt::PlainText);
  soru.addButton(mt("iptal"), QMessageBox::RejectRole);
  QPushButton *evet = soru.addButton(mt("indir"), QMessageBox::AcceptRole);
  soru.exec();
  // Escape or closing the box leaves another button or none as the clicked one, which counts as
  // no.
  const bool indir = soru.clickedButton() == evet;
  if (!p)
    co_return;
  soruAcik_ = false;
  // Runs in the background with the flag already released, so the next download can be asked about
  // while this file is still loading.
  if (indir && gosteriliyor())
    arkaPlandaBaslat(baglantiDosyasiniIndir(this, adres), QStringLiteral("Tarayici"));
}

QCoro::Task<void> BaglantiTarayiciEkrani::pdfAc(QString adres) {
  if (!gosteriliyor())
    co_return;
  if (pdfAcik_) {
    birKezYaz(u"Tarayici: bir PDF ekranı açıkken sayfanın yeni PDF'leri bırakıldı."_s);
    co_return;
  }
  // Stays set for as long as the PDF screen lives, since _mIt returns when that screen is gone;
  // without a navigator it returns at once and the flag is freed again.
  pdfAcik_ = true;
  QPointer<BaglantiTarayiciEkrani> p(this);
  co_await _mIt(new BaglantiPdfEkrani(db_, adres));
  if (p)
    pdfAcik_ = false;
}

} // namespace kavilo

// The module's entry: the loader in the application library calls it by name.
extern "C" __attribute__((visibility("default"))) QWidget *kaviloTarayiciAc(kavilo::Veritabani *db,
                                                                            const QString *adres) {
  // A missing database yields no screen, while a missing address just means an empty start
  // address. The widget is created without a parent, so the caller has to own it.
  if (!db)
    return nullptr;
  return new kavilo::BaglantiTarayiciEkrani(*db, adres ? *adres : QString());
}
