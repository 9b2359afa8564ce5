// The links screen's add menu and its folders and albums: the folder menu, the folder
// dialog's answer (colour, album, backup), new folders from the selection or from a
// tile dropped on a tile, and adding the selection to an album.
#include "ekranlar/baglantilar/baglantilar_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/baglantilar/baglanti_dialoglari.h"
#include "ekranlar/baglantilar/baglanti_ekleme.h"
#include "ekranlar/gezgin/kaydet_dialogu.h"
#include "l10n/app_l10n.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/baglantilar/klasor_ayarlari.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/onay_dialogu.h"
#include "widgets/tema_renkleri.h"

#include <QDebug>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

QString kt(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

QAction *_menuGirdisi(QMenu *m, const char *ad, const QString &metin) {
  QAction *a = m->addAction(metin);
  a->setObjectName(QString::fromLatin1(ad));
  return a;
}

} // namespace

// The menu deletes itself on closing. Each action is connected with the screen as context, so a
// trigger cannot reach a destroyed screen, and the work goes on as a background task after the
// menu is gone.
void BaglantilarEkrani::ekleMenusuAc() {
  auto *m = new QMenu(this);
  m->setObjectName(u"baglanti_ekle_menusu"_s);
  m->setAttribute(Qt::WA_DeleteOnClose);
  const QColor renk = widgets::tema().renkler.onSurface;
  QAction *adres = _menuGirdisi(m, "adres", kt("baglanti_adres_gir"));
  adres->setIcon(simgeIkonu(Simge::baglantiEkle, 20, renk));
  connect(adres, &QAction::triggered, this, [this] { arkaPlandaBaslat(adresEkle(), u"Baglantilar"_s); });
  if (baglantiSayfalari().tarayici) {
    QAction *tarayici = _menuGirdisi(m, "tarayici", kt("baglanti_tarayicida_ac"));
    tarayici->setIcon(simgeIkonu(Simge::kure, 20, renk));
    connect(tarayici, &QAction::triggered, this, [this] {
      // A stand-alone record that is not written to the database: the negative id marks it as
      // unstored, and it carries no address.
      Baglanti sayfa;
      sayfa.id = -1;
      sayfa.tur = u"sayfa"_s;
      arkaPlandaBaslat(baglantiAc(this, db_, sayfa), u"Baglantilar"_s);
    });
  } else {
    birKezYaz(u"Baglantilar: uygulama içi tarayıcı yok → ekleme menüsünde tarayıcı sunulmadı."_s);
  }
  // The menu has not been shown yet, so its size comes from sizeHint. The offset lines up the
  // right edges and puts the menu's foot on the button's top: a 56 wide button and a 200 by 96
  // menu give (-144, -96).
  const QSize boy = m->sizeHint();
  m->popup(ekle_->mapToGlobal(QPoint(ekle_->width() - boy.width(), -boy.height())));
}

// db is bound before the first await, so later steps need not read the member through a screen
// that may be gone. A failure while adding is logged and ends the task; a dismissed dialog ends it
// silently.
QCoro::Task<void> BaglantilarEkrani::adresEkle() {
  QPointer<BaglantilarEkrani> ben(this);
  Veritabani &db = db_;
  std::optional<Baglanti> b;
  try {
    b = co_await baglantiAdresiGir(this, db);
  } catch (const std::exception &h) {
    qWarning().noquote() << u"Baglantilar: bağlantı eklenemedi: "_s + QString::fromUtf8(h.what());
    co_return;
  }
  if (ben && b) {
    const Baglanti acilacak = *b;
    auto ac = baglantiAc(ben, db, acilacak);
    co_await std::move(ac);
  }
}

void BaglantilarEkrani::klasorMenusuAc(const Baglanti &klasor, QPoint genel) {
  auto *m = new QMenu(this);
  m->setObjectName(u"klasor_menusu"_s);
  m->setAttribute(Qt::WA_DeleteOnClose);
  m->setStyleSheet(u"QMenu::item{min-height:36px;padding:0 16px;}"_s); // 48 high with the margins
  // The first of each pair is both the action's object name and the word klasorMenuSecimi branches
  // on, so a change to one must be made there as well. The second is the key of the label.
  for (const auto &[ad, anahtar] : {std::pair{"sil", "klasor_sil"}, std::pair{"album", "klasor_album_olustur"},
                                    std::pair{"ad", "klasor_yeniden_adlandir"}}) {
    QAction *a = _menuGirdisi(m, ad, kt(anahtar));
    const QString secim = QString::fromLatin1(ad);
    connect(a, &QAction::triggered, this,
            [this, secim, klasor] { arkaPlandaBaslat(klasorMenuSecimi(secim, klasor), u"Baglantilar"_s); });
  }
  m->popup(genel);
}

// Takes its arguments by value because the menu that started it deletes itself while this task is
// still waiting. ayarlar may be null; deleting and renaming then still work, without the album and
// settings steps.
QCoro::Task<void> BaglantilarEkrani::klasorMenuSecimi(QString secim, Baglanti klasor) {
  QPointer<BaglantilarEkrani> ben(this);
  Veritabani &db = db_;
  KlasorAyarlari *ayarlar = KlasorAyarlari::ornek();
  try {
    if (secim == u"sil") {
      const auto cocuklar = co_await db.baglantilar().listeKanallari(klasor.id);
      if (!ben)
        co_return;
      // The folder itself counts too: with 4 links inside, the question names 5.
      const QString n = QString::number(cocuklar.size() + 1);
      auto soru = onayDialogu(this, AppL10n::t(u"baglanti_sil_baslik"_s, {{u"n"_s, n}}), kt("baglanti_sil_metin"),
                              kt("iptal"), kt("sil"));
      if (!co_await std::move(soru))
        co_return;
      // The folder and its children first (one transaction): a failure there leaves
      // the album and the settings with the folder they belong to.
      co_await db.baglantilar().baglantiSil(klasor.id);
      // The album's id is known only from the folder's settings, so they are read before being
      // removed, and removed last. If deleting the album fails, the id is still stored.
      if (ayarlar) {
        co_await ayarlar->yukle();
        const KlasorAyari a = ayarlar->oku(klasor.uuid);
        if (a.albumId != 0)
          co_await db.klasorler().albumSil(a.albumId);
        co_await ayarlar->sil(klasor.uuid);
      }
    } else if (secim == u"album") {
      // Asking for an album that already exists makes no second one; it is filled again with the
      // folder's links.
      auto durum = albumDurumu(db, klasor, true);
      co_await std::move(durum);
      if (ben)
        KisaBildirim::goster(ben,
                             AppL10n::t(u"klasor_album_olustu"_s, {{u"ad"_s, BaglantiServisi::gorunenBaslik(klasor)}}));
    } else if (secim == u"ad") {
      // Without settings this keeps its defaults, and the dialog then starts from those.
      KlasorAyari a;
      if (ayarlar) {
        co_await ayarlar->yukle();
        a = ayarlar->oku(klasor.uuid);
      }
      if (!ben)
        co_return;
      KlasorSonuc baslangic;
      baslangic.ad = klasor.baslik;
      baslangic.renk = a.renk;
      baslangic.albumda = a.albumId != 0;
      baslangic.yedek = a.yedek;
      auto dialog = klasorDialogu(this, baslangic);
      const auto yanit = co_await std::move(dialog);
      if (!yanit)
        co_return;
      // An empty or unchanged name leaves the title as it is. The local copy takes the new title
      // as well, because ayarlariUygula may go on to create an album named after it. An album
      // already linked is renamed along with the folder.
      if (!yanit->ad.isEmpty() && yanit->ad != klasor.baslik) {
        BaglantiSorgulari::BaglantiGuncellemesi g;
        g.baslik = yanit->ad;
        co_await db.baglantilar().baglantiGuncelle(klasor.id, g);
        klasor.baslik = yanit->ad;
        if (a.albumId != 0)
          co_await db.klasorler().albumYenidenAdlandir(a.albumId, yanit->ad);
      }
      const KlasorSonuc sonuc = *yanit;
      auto uygula = ayarlariUygula(db, klasor, sonuc);
      co_await std::move(uygula);
    }
  } catch (const std::exception &h) {
    qWarning().noquote() << u"Baglantilar: klasör işlemi yapılamadı: "_s + QString::fromUtf8(h.what());
    if (ben)
      KisaBildirim::goster(ben, kt("baglanti_sil_hata"));
  }
}

// Stores colour and backup first, then leaves the album switch to albumDurumu, which reads and
// writes the settings of the same uuid itself.
QCoro::Task<void> BaglantilarEkrani::ayarlariUygula(Veritabani &db, Baglanti klasor, KlasorSonuc sonuc) {
  if (KlasorAyarlari *a = KlasorAyarlari::ornek()) {
    KlasorAyariDegisikligi d;
    d.renk = sonuc.renk;
    // renk and renkSil are opposites: choosing no colour sets renkSil, so the change asks for
    // removal instead of merely carrying no colour.
    d.renkSil = !sonuc.renk;
    d.yedek = sonuc.yedek;
    co_await a->yaz(klasor.uuid, d);
  }
  auto durum = albumDurumu(db, klasor, sonuc.albumda);
  co_await std::move(durum);
}

// Brings the folder's album to the wanted state and may be called repeatedly. Switching off
// deletes the album and stores id 0, which stands for no album. Switching on reuses the linked
// album or creates one, then adds the folder's links.
QCoro::Task<void> BaglantilarEkrani::albumDurumu(Veritabani &db, Baglanti klasor, bool acik) {
  KlasorAyarlari *ayarlar = KlasorAyarlari::ornek();
  if (!ayarlar) {
    birKezYaz(u"Baglantilar: klasör ayarları yok → klasör albümü yapılmadı."_s);
    co_return;
  }
  co_await ayarlar->yukle();
  const KlasorAyari a = ayarlar->oku(klasor.uuid);
  if (!acik) {
    if (a.albumId != 0) {
      // The id is cleared after the deletion, so if that throws, the folder still points at its
      // album and switching off can be tried again.
      co_await db.klasorler().albumSil(a.albumId);
      KlasorAyariDegisikligi d;
      d.albumId = 0;
      auto yaz = ayarlar->yaz(klasor.uuid, d);
      co_await std::move(yaz);
    }
    co_return;
  }
  qint64 albumId = 0;
  // The stored id can outlive its album, so it counts only if the album is still listed. With 7
  // stored and albums 3 and 9 present, albumId stays 0 and a new album is created below.
  if (a.albumId != 0) {
    const auto albumler = co_await db.klasorler().tumAlbumler();
    if (std::any_of(albumler.begin(), albumler.end(), [&](const Album &x) { return x.id == a.albumId; }))
      albumId = a.albumId;
  }
  if (albumId == 0) {
    const AlbumlerCompanion kayit = AlbumlerCompanion::insert(BaglantiServisi::gorunenBaslik(klasor), saat().simdi());
    auto olustur = db.klasorler().albumOlustur(kayit);
    const Album yeni = co_await std::move(olustur);
    albumId = yeni.id;
    // The link is stored before the album is filled: if adding a child fails, the next call finds
    // this album and continues with it instead of creating another.
    KlasorAyariDegisikligi d;
    d.albumId = albumId;
    auto yaz = ayarlar->yaz(klasor.uuid, d);
    co_await std::move(yaz);
  }
  // Every child is passed on each call, including those added earlier. This only adds: a link that
  // has left the folder is not taken out of the album here.
  const std::vector<Baglanti> cocuklar = co_await db.baglantilar().listeKanallari(klasor.id);
  for (const Baglanti &c : cocuklar)
    co_await db.baglantilar().baglantiAlbumeEkle(albumId, c.id);
}

// Run after links were moved into a folder. A folder without a linked album is left alone, so
// moving links never switches an album on.
QCoro::Task<void> BaglantilarEkrani::albumuEsitle(Veritabani &db, Baglanti klasor) {
  KlasorAyarlari *ayarlar = KlasorAyarlari::ornek();
  if (!ayarlar)
    co_return;
  co_await ayarlar->yukle();
  if (ayarlar->oku(klasor.uuid).albumId != 0) {
    auto durum = albumDurumu(db, klasor, true);
    co_await std::move(durum);
  }
}

// Answers none when the dialog is dismissed or the screen is gone, before anything is created. It
// catches nothing itself; klasorOlustur and birlestir call it inside their try blocks.
QCoro::Task<std::optional<Baglanti>> BaglantilarEkrani::yeniKlasor() {
  QPointer<BaglantilarEkrani> ben(this);
  Veritabani &db = db_;
  const auto yanit = co_await klasorDialogu(this);
  if (!ben || !yanit)
    co_return std::nullopt;
  const QString ad = yanit->ad;
  auto olustur = BaglantiServisi::klasorOlustur(db, ad);
  Baglanti k = co_await std::move(olustur);
  const KlasorSonuc sonuc = *yanit;
  auto uygula = ayarlariUygula(db, k, sonuc);
  co_await std::move(uygula);
  co_return k;
}

// Uses the screen directly, so callers test their QPointer first.
void BaglantilarEkrani::tasindi(int n) {
  secimiTemizle();
  KisaBildirim::goster(this, AppL10n::t(u"baglanti_klasore_tasindi"_s, {{u"n"_s, QString::number(n)}}));
}

QCoro::Task<void> BaglantilarEkrani::klasorOlustur() {
  QPointer<BaglantilarEkrani> ben(this);
  Veritabani &db = db_;
  // The ids are gathered before the dialog opens, so a selection changed meanwhile does not alter
  // what is moved. Folders are skipped and thus never nested: two links and a folder selected give
  // 2 ids.
  std::vector<qint64> idler;
  for (const Baglanti &b : baglantilar::hedefListe(icerik_.gosterilen, secim_))
    if (b.tur != u"liste")
      idler.push_back(b.id);
  if (idler.empty())
    co_return;
  try {
    const auto k = co_await yeniKlasor();
    if (!k)
      co_return;
    // The move has to precede the album step, since albumuEsitle reads the folder's children from
    // the database.
    co_await db.baglantilar().baglantilariKlasoreTasi(idler, k->id);
    const Baglanti yeni = *k;
    auto esitle = albumuEsitle(db, yeni);
    co_await std::move(esitle);
  } catch (const std::exception &h) {
    qWarning().noquote() << u"Baglantilar: klasör yapılamadı: "_s + QString::fromUtf8(h.what());
    co_return;
  }
  if (ben)
    ben->tasindi(int(idler.size()));
}

// Dropping on a folder moves the selection into it; dropping on a link first asks for a new
// folder, which then takes that link as well. Dismissing that dialog moves nothing.
QCoro::Task<void> BaglantilarEkrani::birlestir(Baglanti hedef) {
  QPointer<BaglantilarEkrani> ben(this);
  Veritabani &db = db_;
  std::vector<qint64> idler;
  // The target is left out here so that it is not counted twice when it is itself selected. If it
  // is the whole selection, the list is empty and the drop does nothing.
  for (const Baglanti &b : baglantilar::hedefListe(icerik_.gosterilen, secim_))
    if (b.tur != u"liste" && b.id != hedef.id)
      idler.push_back(b.id);
  if (idler.empty())
    co_return;
  int n = int(idler.size());
  try {
    Baglanti alan = hedef;
    if (hedef.tur != u"liste") {
      const auto k = co_await yeniKlasor();
      if (!k)
        co_return;
      alan = *k;
      // The target link joins the others in the new folder. With 3 links selected it makes n 4 if
      // it was not among them; if it was, 2 ids were gathered and n becomes 3.
      idler.push_back(hedef.id);
      ++n;
    }
    co_await db.baglantilar().baglantilariKlasoreTasi(idler, alan.id);
    auto esitle = albumuEsitle(db, alan);
    co_await std::move(esitle);
  } catch (const std::exception &h) {
    qWarning().noquote() << u"Baglantilar: klasöre taşınamadı: "_s + QString::fromUtf8(h.what());
    co_return;
  }
  if (ben)
    ben->tasindi(n);
}

QCoro::Task<void> BaglantilarEkrani::albumeEkle() {
  QPointer<BaglantilarEkrani> ben(this);
  Veritabani &db = db_;
  if (secim_.empty())
    co_return;
  // Copied before the dialog, so the ids added are those selected when it opened. Unlike the moves
  // into a folder, there is no filter on tur.
  const std::vector<qint64> secilen = secim_;
  try {
    const auto album = co_await albumSecDialogu(this, db);
    if (!album)
      co_return;
    for (qint64 id : secilen)
      co_await db.baglantilar().baglantiAlbumeEkle(album->id, id);
    // Reached only when every id was added; after a failure partway the selection stays as it was
    // and no notice shows.
    if (ben) {
      ben->secimiTemizle();
      KisaBildirim::goster(ben, AppL10n::t(u"baglanti_albume_eklendi"_s, {{u"ad"_s, album->ad}}));
    }
  } catch (const std::exception &h) {
    qWarning().noquote() << u"Baglantilar: albüme eklenemedi: "_s + QString::fromUtf8(h.what());
  }
}

} // namespace kavilo
