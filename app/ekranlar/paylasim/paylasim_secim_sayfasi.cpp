/*
 * Takes a batch of shared items apart by kind, asks the user with a sheet what to do with each
 * kind, and carries out the answer. The routing coroutines know only the PaylasimYuzu interface;
 * UygulamaYuzu, further down, implements it with real screens, dialogs and the database. A
 * received batch enters through partiyiYonlendir and a single path through dosyayiUygulamadaAc,
 * and both own the surface until routing has finished. Windows may close during a co_await, so
 * routing tests gorunuyor() and the longer steps test a QPointer before they go on. Saving from
 * the file sheet and from the image editor meets in yollariKaydet.
 */
#include "ekranlar/paylasim/paylasim_secim_sayfasi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/baglantilar/baglanti_ekleme.h"
#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "cekirdek/saat.h"
#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/gezgin/kaydet_dialogu.h"
#include "ekranlar/gonderim_girisi.h"
#include "ekranlar/gezgin/arsiv_gezgini_ekrani.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/kolaj/kolaj_sema_ekrani.h"
#include "ekranlar/kolaj/kolaj_duzenle_ekrani.h"
#include "ekranlar/paylasim/paylasim_gonderim_ekrani.h"
#include "indeks/dosya_turleri.h"
#include "indeks/tam_yenileme_servisi.h"
#include "l10n/app_l10n.h"
#include "servisler/baglantilar/baglanti_eylemleri.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "turev/dosya_acici.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/gezgin/klasor_secici.h"
#include "widgets/gezgin/paylasim_penceresi.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>

namespace kavilo {

namespace {

void _yonlendiriciYaz(const QString &metin) { qInfo().noquote() << QStringLiteral("PaylasimYonlendirici: ") + metin; }


// The single-file sheet: the first option (ac), send (gonder), save into a folder (dosya).
QCoro::Task<std::optional<QString>> _ikiSecenekSor(PaylasimYuzu &yuz, QString baslik, QString ilk, QString ilkIkon) {
  QList<AltSayfaGirdisi> g{{QStringLiteral("ac"), ilk, ilkIkon},
                           {QStringLiteral("gonder"), AppL10n::t(QStringLiteral("gonder")), QStringLiteral("📤")},
                           {QStringLiteral("dosya"), AppL10n::t(QStringLiteral("paylasim_dosyaya_kaydet")),
                            QStringLiteral("💾")}};
  auto s = yuz.sayfaSec(std::move(baslik), std::move(g));
  co_return co_await s;
}

// Asks about one item and carries out the answer before returning, so the caller's loop shows one
// sheet at a time. The item is taken by value and lives in the coroutine frame, while yuz is a
// reference and must outlive the wait.
QCoro::Task<void> _tekDosya(PaylasimYuzu &yuz, PaylasilanOge oge, bool web) {
  birKezYaz(QStringLiteral("PaylasimYonlendirici: uygulama içi tarayıcı ve bağlantı penceresi yok → web sayfası "
                           "masaüstünün tarayıcısında açılıyor, \"baglanti\" sunulmuyor."));
  const QString baslik = AppL10n::t(web ? QStringLiteral("paylasim_html_baslik") : QStringLiteral("paylasim_taninmayan_baslik"),
                                    {{QStringLiteral("ad"), oge.ad}});
  const QString ilk = AppL10n::t(web ? QStringLiteral("paylasim_html_tarayici") : QStringLiteral("paylasim_dokumanlarda_ac"));
  auto s = _ikiSecenekSor(yuz, baslik, ilk, web ? QStringLiteral("🌐") : QStringLiteral("📄"));
  const std::optional<QString> secim = co_await s;
  // A dismissed sheet gives no value and ends this item alone; paylasimiYonlendir goes on with the
  // next one as long as the window is still visible.
  if (!secim || !yuz.gorunuyor())
    co_return;
  // Both variants of the sheet use the key "ac", so the web flag is tested first; the next branch
  // takes whatever "ac" remains.
  if (*secim == u"ac" && web) {
    auto g = yuz.disaridaAc(oge.yol);
    co_await g;
  } else if (*secim == u"ac") {
    auto g = yuz.belgelerdeAc(oge);
    co_await g;
  } else if (*secim == u"gonder") {
    auto g = yuz.gonderimAc({oge});
    co_await g;
  } else if (*secim == u"dosya") {
    auto g = yuz.klasoreKaydet({oge});
    co_await g;
  }
}

} // namespace

// One sheet stands for all the addresses, with only the first shown in its title. With three
// addresses, "ekle" and "ac" store all three, while "gonder" sends just the first. An empty list
// must return early because first() needs an element.
QCoro::Task<void> baglantiYonlendir(PaylasimYuzu &yuz, QStringList adresler) {
  if (adresler.isEmpty())
    co_return;
  birKezYaz(QStringLiteral("PaylasimYonlendirici: uygulama içi tarayıcı yok → \"tarayici\" sunulmuyor."));
  const QString ilk = adresler.first();
  QString baslik = AppL10n::t(QStringLiteral("paylasim_baglanti_baslik")) + u'\n' + BaglantiServisi::gorunenAdres(ilk);
  QList<AltSayfaGirdisi> g{
      {QStringLiteral("ekle"), AppL10n::t(QStringLiteral("baglanti_listeye_ekle")), QStringLiteral("➕")},
      {QStringLiteral("ac"), AppL10n::t(QStringLiteral("baglanti_oynat_ac")), QStringLiteral("▶")},
      {QStringLiteral("gonder"), AppL10n::t(QStringLiteral("tarayici_menu_gonder")), QStringLiteral("📤")}};
  auto s = yuz.sayfaSec(baslik, std::move(g));
  const std::optional<QString> secim = co_await s;
  // Comes before the test below, so the batch is cleared after a dismissed sheet as well as after
  // a choice.
  yuz.temizle();
  if (!secim || !yuz.gorunuyor())
    co_return;
  if (*secim == u"gonder") {
    auto a = yuz.adresGonder(ilk);
    co_await a;
  } else if (*secim == u"ekle" || *secim == u"ac") {
    auto a = yuz.adresleriKaydet(adresler, *secim == u"ac");
    co_await a;
  }
}

// Works through the plan in a fixed order: web pages and unrecognised files one by one, then
// playlists, then the addresses together, then the remaining files together. A dismissed sheet
// skips only its own part, but a window that is no longer visible ends the whole run. A batch with
// one web page and two images therefore gives two sheets, the page's first and then one for both
// images. Clearing can happen several times for one batch, so temizle has to tolerate repeats.
QCoro::Task<void> paylasimiYonlendir(PaylasimYuzu &yuz, std::vector<PaylasilanOge> ogeler) {
  paylasim_bicim::YonlendirmePlani p = paylasim_bicim::planla(ogeler);
  if (!p.webSayfalari.empty() || !p.taninmayanlar.empty()) {
    yuz.temizle();
    for (const PaylasilanOge &o : p.webSayfalari) {
      auto g = _tekDosya(yuz, o, true);
      co_await g;
      if (!yuz.gorunuyor())
        co_return;
    }
    for (const PaylasilanOge &o : p.taninmayanlar) {
      auto g = _tekDosya(yuz, o, false);
      co_await g;
      if (!yuz.gorunuyor())
        co_return;
    }
    if (p.dosyalar.empty() && p.adresler.isEmpty() && p.listeler.empty())
      co_return;
  }
  // Playlists become link folders, each opened in turn.
  if (!p.listeler.empty()) {
    yuz.temizle();
    for (const PaylasilanOge &l : p.listeler) {
      auto g = yuz.listeAc(l);
      co_await g;
      if (!yuz.gorunuyor())
        co_return;
    }
    if (p.dosyalar.empty() && p.adresler.isEmpty())
      co_return;
  }
  if (!p.adresler.isEmpty()) {
    auto g = baglantiYonlendir(yuz, p.adresler);
    co_await g;
    // Files still follow the addresses, even if the address sheet was dismissed, unless the window
    // went away in the meantime.
    if (p.dosyalar.empty() || !yuz.gorunuyor())
      co_return;
  }
  // Reached without files only when the whole plan was empty. The front() calls below and in
  // medyaAc depend on this return.
  if (p.dosyalar.empty())
    co_return;
  // Editing and collage work on images alone. With three files of which two are images, the title
  // says 3, but duzenle and kolaj receive two paths; with no image, neither option is offered.
  QStringList resimler;
  for (const PaylasilanOge &o : p.dosyalar)
    if (o.tur == u"resim")
      resimler << o.yol;
  QList<AltSayfaGirdisi> g{
      {QStringLiteral("ac"), AppL10n::t(QStringLiteral("paylasim_dosyayi_ac")), QStringLiteral("📂")}};
  if (!resimler.isEmpty()) {
    g.append({QStringLiteral("duzenle"), AppL10n::t(QStringLiteral("paylasim_duzenle")), QStringLiteral("✏")});
    g.append({QStringLiteral("kolaj"), AppL10n::t(QStringLiteral("kolaj_olustur")), QStringLiteral("🖼")});
  }
  g.append({QStringLiteral("gonder"), AppL10n::t(QStringLiteral("gonder")), QStringLiteral("📤")});
  g.append({QStringLiteral("kaydet"), AppL10n::t(QStringLiteral("paylasim_kaydet")), QStringLiteral("💾")});
  auto s = yuz.sayfaSec(AppL10n::t(QStringLiteral("paylasim_secim_baslik"),
                                   {{QStringLiteral("n"), QString::number(p.dosyalar.size())}}),
                        std::move(g));
  const std::optional<QString> secim = co_await s;
  yuz.temizle();
  if (!secim || !yuz.gorunuyor())
    co_return;
  if (*secim == u"ac") {
    // The first file decides: if it is an archive, that one archive is opened, otherwise the full
    // list goes to medyaAc.
    if (paylasim_bicim::arsivMi(p.dosyalar.front().yol)) {
      auto a = yuz.arsivAc(p.dosyalar.front().yol);
      co_await a;
    } else {
      auto a = yuz.medyaAc(p.dosyalar);
      co_await a;
    }
  } else if (*secim == u"duzenle" && !resimler.isEmpty()) {
    auto a = yuz.duzenle(resimler);
    co_await a;
  } else if (*secim == u"kolaj" && !resimler.isEmpty()) {
    auto a = yuz.kolaj(resimler);
    co_await a;
  } else if (*secim == u"gonder") {
    auto a = yuz.gonderimAc(p.dosyalar);
    co_await a;
  } else if (*secim == u"kaydet") {
    auto a = yuz.kaydet(kayitCekimleri(p.dosyalar));
    co_await a;
  }
}

// An item without a kind is passed on as "resim". This matters in yollariKaydet, which treats a
// batch as documents only when every entry is "dokuman".
std::vector<KameraCekim> kayitCekimleri(const std::vector<PaylasilanOge> &ogeler) {
  std::vector<KameraCekim> c;
  c.reserve(ogeler.size());
  for (const PaylasilanOge &o : ogeler)
    c.push_back({o.yol, o.tur.value_or(QStringLiteral("resim"))});
  return c;
}

namespace {

// The surface backed by the running application. The window is held through a QPointer, which
// turns null when the widget is destroyed; the database is a plain reference and must outlive the
// object. The member coroutines use this object's fields, some of them after a wait, so its owner
// has to keep it until they finish. partiNo_ is empty when the items did not arrive as a batch.
class UygulamaYuzu final : public PaylasimYuzu {
public:
  UygulamaYuzu(QWidget *baglam, Veritabani &vt, std::optional<quint64> partiNo)
      : baglam_(baglam), vt_(vt), partiNo_(partiNo) {}

  // A destroyed window counts as not visible, the same as a hidden one, so callers need a single
  // test.
  bool gorunuyor() override { return baglam_ && baglam_->isVisible(); }

  QCoro::Task<std::optional<QString>> sayfaSec(QString baslik, QList<AltSayfaGirdisi> girdiler) override {
    if (!baglam_)
      co_return std::nullopt;
    auto s = altSayfaSec(baglam_, std::move(baslik), std::move(girdiler));
    co_return co_await s;
  }

  QCoro::Task<void> gonderimAc(std::vector<PaylasilanOge> ogeler) override {
    auto g = gonderimEkraniniIt(std::move(ogeler), vt_, partiNo_);
    co_await g;
  }

  // Waits on the opened screen before returning, so the routing that called it does not move on to
  // its next step at once.
  QCoro::Task<void> arsivAc(QString yol) override {
    if (!ekranKancalari().it) {
      birKezYaz(QStringLiteral("PaylasimYonlendirici: gezgin yok → arşiv açılmadı."));
      co_return;
    }
    auto *e = new ArsivGezginiEkrani(yol, vt_);
    ekranKancalari().it(e);
    auto b = yokOluncaBekle(e);
    co_await b;
  }

  // Keeps only paths with a known media kind that are still regular files, and starts the viewer
  // at index 0 of what is left. If the first of three files has been deleted, the viewer gets two
  // and starts with the second. The list passed in must not be empty, because the fallback opens
  // its first item.
  QCoro::Task<void> medyaAc(std::vector<PaylasilanOge> ogeler) override {
    auto liste = std::make_shared<std::vector<Oge>>();
    for (const PaylasilanOge &o : ogeler) {
      const std::optional<QString> tur = DosyaTurleri::turBul(o.yol);
      if (tur && QFileInfo(o.yol).isFile())
        liste->push_back(sentetikOge(o.yol, *tur));
    }
    if (liste->empty() || !ekranKancalari().it) {
      auto a = disaridaAc(ogeler.front().yol);
      co_await a;
      co_return;
    }
    auto *e = new MedyaGoruntuleyiciEkrani(vt_, std::shared_ptr<const std::vector<Oge>>(liste), 0);
    ekranKancalari().it(e);
    auto b = yokOluncaBekle(e);
    co_await b;
  }

  // An exception from the opener is turned into a failed AcmaSonucu, so a thrown error and a
  // reported one reach the user through the same message.
  QCoro::Task<void> disaridaAc(QString yol) override {
    QPointer<QWidget> b = baglam_;
    auto a = DosyaAcici::ac(yol);
    AcmaSonucu s;
    try {
      s = co_await a;
    } catch (...) {
      s = {hataMetni(std::current_exception()), false};
    }
    if (!s.tamam && b)
      KisaBildirim::goster(b->window(), AppL10n::t(QStringLiteral("gezgin_acilamadi"), {{QStringLiteral("hata"), s.mesaj}}));
  }

  // Tries to save a copy as a document first and then opens that copy. The copy is not essential:
  // if saving throws, this is logged and the original path is opened instead.
  QCoro::Task<void> belgelerdeAc(PaylasilanOge oge) override {
    QPointer<QWidget> b = baglam_;
    auto kopya = std::make_shared<QString>();
    KayitSecenekleri k;
    k.dokuman = true;
    // Cuts as many characters from the end as uzanti has, so uzanti must really be the tail of ad;
    // chopped also requires that it is no longer than ad.
    k.ad = oge.uzanti.isEmpty() ? oge.ad : oge.ad.chopped(oge.uzanti.size());
    // The save reports the destination path through this callback. The string is shared, so the
    // callback can still write to it wherever the options have been moved.
    k.eslesme = [kopya](const QString &, const QString &hedef) { *kopya = hedef; };
    try {
      auto kayit = KameraServisi::cekimleriKaydet({KameraCekim{oge.yol, QStringLiteral("dokuman")}}, std::move(k));
      co_await std::move(kayit);
    } catch (...) {
      _yonlendiriciYaz(QStringLiteral("belgelere kopyalanamadı: ") + hataMetni(std::current_exception()));
    }
    // The string stays empty if no destination was reported, and a reported file may be gone
    // again; both cases fall back to the shared file.
    const QString yol = kopya->isEmpty() || !QFileInfo(*kopya).isFile() ? oge.yol : *kopya;
    auto a = DosyaAcici::ac(yol);
    AcmaSonucu s;
    try {
      s = co_await std::move(a);
    } catch (...) {
      s = {hataMetni(std::current_exception()), false};
    }
    if (!s.tamam) {
      _yonlendiriciYaz(QStringLiteral("açılamadı: ") + s.mesaj);
      if (b)
        KisaBildirim::goster(b->window(), AppL10n::t(QStringLiteral("paylasim_dosya_acilamadi")));
    }
  }

  QCoro::Task<void> klasoreKaydet(std::vector<PaylasilanOge> ogeler) override {
    auto k = dosyayaKaydet(baglam_, std::move(ogeler));
    co_await k;
  }

  // Opens the editor on the first image with the whole list available, then hands the paths it
  // returns to yollariKaydet, which asks where to save them. A cancelled editor, an empty result
  // or a hidden window saves nothing.
  QCoro::Task<void> duzenle(QStringList resimler) override {
    ResimDuzenleOturumu::Ayarlar a;
    a.resimYolu = resimler.value(0);
    a.resimYollari = resimler;
    a.yollariDondur = true;
    auto ac = resimDuzenleAc(std::move(a));
    const std::optional<ResimDuzenleEkraniSonucu> sonuc = co_await std::move(ac);
    if (!sonuc || sonuc->yollar.isEmpty() || !gorunuyor())
      co_return;
    std::vector<KameraCekim> cekimler;
    for (const QString &y : sonuc->yollar)
      cekimler.push_back({y, QStringLiteral("resim")});
    auto k = yollariKaydet(baglam_, vt_, std::move(cekimler));
    co_await std::move(k);
  }

  // The layout is chosen first, based on the number of images, and cancelling that choice ends the
  // collage before its editor opens.
  QCoro::Task<void> kolaj(QStringList resimler) override {
    auto secim = kolajAyariSec(baglam_, int(resimler.size()));
    const std::optional<KolajAyar> ayar = co_await std::move(secim);
    if (!ayar || !gorunuyor())
      co_return;
    auto d = kolajDuzenle(baglam_, *ayar, std::move(resimler));
    co_await std::move(d);
  }

  QCoro::Task<void> kaydet(std::vector<KameraCekim> cekimler) override {
    auto k = yollariKaydet(baglam_, vt_, std::move(cekimler));
    co_await std::move(k);
  }

  // Stores every address first and only then deals with the screen. With `ac` the result is
  // opened; without it the links screen is shown with a notice.
  QCoro::Task<void> adresleriKaydet(QStringList adresler, bool ac) override {
    QPointer<QWidget> b = baglam_;
    std::vector<Baglanti> eklenenler;
    for (const QString &a : adresler) {
      auto e = vt_.baglantilar().baglantiEkle(a, QString(), BaglantiServisi::turBul(a),
                                              QUuid::createUuid().toString(QUuid::WithoutBraces));
      // Each address has its own try, so a failure is logged and the remaining ones are still
      // stored. eklenenler can thus be shorter than adresler, or empty, and is tested before
      // front() is used.
      try {
        eklenenler.push_back(co_await e);
      } catch (...) {
        _yonlendiriciYaz(QStringLiteral("bağlantı eklenemedi: ") + hataMetni(std::current_exception()));
      }
    }
    // Tested only after the loop, so links are stored even if the window closes while they are
    // being added.
    if (!b)
      co_return;
    if (ac) {
      // A stream, video or audio plays in the link player, over the addresses stored now;
      // a web page opens in the desktop's browser while there is no browser of our own.
      if (!eklenenler.empty() && eklenenler.front().tur != u"sayfa" && baglantiSayfalari().oynatici) {
        const Baglanti ilk = eklenenler.front();
        auto oynat = baglantiAc(b, vt_, ilk);
        co_await oynat;
        co_return;
      }
      birKezYaz(QStringLiteral("PaylasimYonlendirici: uygulama içi tarayıcı yok → sayfa masaüstünün tarayıcısında açılıyor."));
      const QUrl u(adresler.first());
      if (paylasim_bicim::webAdresiMi(adresler.first()))
        QDesktopServices::openUrl(u);
    } else if (!eklenenler.empty()) {
      // The links screen (newest first, so the new links lead), with the first one named.
      // Not waited for: the rest of the batch and the next batches are routed over it.
      const QString ad = BaglantiServisi::gorunenAdres(adresler.first());
      // Without the hook there is no links screen to carry the notice, so it is shown on the
      // current window instead.
      if (!ekranKancalari().it) {
        birKezYaz(QStringLiteral("PaylasimYonlendirici: gezgin yok → bağlantılar ekranı açılmadı."));
        KisaBildirim::goster(b->window(), AppL10n::t(QStringLiteral("baglanti_eklendi"), {{QStringLiteral("ad"), ad}}));
        co_return;
      }
      auto *e = new BaglantilarEkrani(vt_);
      ekranKancalari().it(e);
      KisaBildirim::goster(e, AppL10n::t(QStringLiteral("baglanti_eklendi"), {{QStringLiteral("ad"), ad}}));
    }
  }

  QCoro::Task<void> listeAc(PaylasilanOge liste) override {
    // 2 × 1024 × 1024 bytes. The one extra byte in the read tells a full file from an oversized
    // one: 2,097,152 bytes pass, while a larger file yields 2,097,153 and is refused.
    constexpr qint64 kListeSiniri = 2'097'152;
    QPointer<QWidget> b = baglam_;
    // Read on a worker, at most one byte past the bound, and only as strict UTF-8.
    auto okuma = isciyeVer([yol = liste.yol]() -> std::optional<QString> {
      QFile f(yol);
      if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
      const QByteArray veri = f.read(kListeSiniri + 1);
      if (veri.size() > kListeSiniri)
        return std::nullopt;
      // Stateless makes a sequence cut off at the end of the data an error, where a stateful
      // decoder would hold it back for a next chunk.
      QStringDecoder cozucu(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      // Decoding happens in this conversion to QString, so hasError() has to be asked afterwards.
      QString metin = cozucu(veri);
      if (cozucu.hasError())
        return std::nullopt;
      return metin;
    });
    const std::optional<QString> metin = co_await std::move(okuma);
    if (!metin) {
      // A refused list ends only this item; the routing loop continues with the next playlist.
      _yonlendiriciYaz(QStringLiteral("oynatma listesi alınmadı (2 MiB'den büyük ya da UTF-8 değil): ") + liste.ad);
      co_return;
    }
    if (!b)
      co_return;
    // The file name without its extension becomes the name given to the import, under the same
    // condition on uzanti as in belgelerdeAc.
    const QString ad = liste.uzanti.isEmpty() ? liste.ad : liste.ad.chopped(liste.uzanti.size());
    auto aktarma = listeMetniniIceAktar(b, vt_, *metin, ad);
    const std::optional<Baglanti> klasor = co_await std::move(aktarma);
    if (!klasor || !b)
      co_return;
    auto ac = baglantiAc(b, vt_, *klasor);
    co_await std::move(ac);
  }

  // The send screen takes files, so the address is first written to a link file and that file is
  // sent as a document. If none could be written, nothing opens.
  QCoro::Task<void> adresGonder(QString adres) override {
    auto y = BaglantiEylemleri::baglantiDosyasiYaz(adres, QString());
    const std::optional<QString> dosya = co_await y;
    if (!dosya || !baglam_)
      co_return;
    auto g = gonderimEkraniDosyalarla(vt_, {GonderimDosyasi{QStringLiteral("dokuman"), *dosya}});
    co_await g;
  }

  // Does nothing without a batch number, which is the case for items from dosyayiUygulamadaAc.
  void temizle() override {
    if (partiNo_)
      PaylasimAliciServisi::instance().temizle(*partiNo_);
  }

private:
  QPointer<QWidget> baglam_;
  Veritabani &vt_;
  std::optional<quint64> partiNo_;
};

} // namespace

std::unique_ptr<PaylasimYuzu> uygulamaYuzu(QWidget *baglam, Veritabani &vt, std::optional<quint64> partiNo) {
  return std::make_unique<UygulamaYuzu>(baglam, vt, partiNo);
}

// The surface stays in this coroutine's frame until routing has been awaited, which keeps the
// reference passed to paylasimiYonlendir valid.
QCoro::Task<void> partiyiYonlendir(QWidget *baglam, Veritabani &vt, PaylasimPartisi parti) {
  std::unique_ptr<PaylasimYuzu> yuz = uygulamaYuzu(baglam, vt, parti.no);
  // Handed over to a person: the send screen at once with the files.
  if (parti.kisiyeGonder) {
    // Links are left out here, and an item without a kind counts as a file. If only links remain,
    // the batch falls through to the normal routing and its address sheet.
    std::vector<PaylasilanOge> dosyalar;
    for (const PaylasilanOge &o : parti.ogeler)
      if (o.tur != u"baglanti")
        dosyalar.push_back(o);
    if (!dosyalar.empty()) {
      yuz->temizle();
      auto g = gonderimEkraniniIt(std::move(dosyalar), vt);
      co_await g;
      co_return;
    }
  }
  auto g = paylasimiYonlendir(*yuz, std::move(parti.ogeler));
  co_await g;
  // Covers the paths through the routing that end without clearing, such as a batch whose plan is
  // empty.
  yuz->temizle();
}

// A missing path is still routed, with size 0, so the later steps deal with its absence.
QCoro::Task<void> dosyayiUygulamadaAc(QWidget *baglam, Veritabani &vt, QString yol) {
  const QFileInfo f(yol);
  PaylasilanOge o = paylasim_bicim::dosyaOgesi(yol, f.exists() ? f.size() : 0);
  std::unique_ptr<PaylasimYuzu> yuz = uygulamaYuzu(baglam, vt, std::nullopt);
  auto g = paylasimiYonlendir(*yuz, {o});
  co_await g;
}

// Asks for name and target, copies the files, reports the outcome and then continues to sharing or
// sending if that was chosen. True means that copies were made and no step of the save threw; what
// happens in the share or send screen afterwards does not change it. Empty input, a cancelled
// dialog, a window destroyed while a dialog was open, and a failed save all give false.
QCoro::Task<bool> yollariKaydet(QWidget *baglam, Veritabani &vt, std::vector<KameraCekim> cekimler) {
  if (cekimler.empty() || !baglam)
    co_return false;
  QPointer<QWidget> b = baglam;
  // One entry of another kind is enough to make this false. An empty list, for which all_of would
  // be true, has already returned above.
  const bool belge = std::all_of(cekimler.begin(), cekimler.end(), [](const KameraCekim &c) { return c.tur == u"dokuman"; });
  KayitDialoguSecenekleri ds;
  if (cekimler.front().tur == u"resim")
    ds.onizlemeYol = cekimler.front().yol;
  ds.silGoster = false;
  ds.gonderGoster = gonderimVar();
  const QString ad = QStringLiteral("KAVILO_") + saat().simdi().toString(QStringLiteral("yyyyMMdd_HHmmss"));
  auto soru = kayitDialoguGoster(baglam, int(cekimler.size()), belge, ad, ds);
  const std::optional<KayitSecim> secim = co_await std::move(soru);
  if (!secim || !b)
    co_return false;
  std::optional<Album> album;
  // The album is asked for before anything is copied, so cancelling here leaves no files behind.
  if (secim->hedef == KayitHedef::album) {
    auto secici = albumSecDialogu(b, vt);
    album = co_await std::move(secici);
    if (!album || !b)
      co_return false;
  }
  KayitSecenekleri k;
  k.ad = secim->ad;
  k.dokuman = belge;
  if (album)
    k.albumAdi = album->ad;
  // Collects every destination reported, separately from the rows in yeniler: a file copied to a
  // folder outside the gallery has a path here but no row there.
  auto kopyalar = std::make_shared<QStringList>();
  k.eslesme = [kopyalar](const QString &, const QString &hedef) { *kopyalar << hedef; };
  std::vector<Oge> yeniler;
  QString hata;
  try {
    auto kayit = KameraServisi::cekimleriKaydet(std::move(cekimler), std::move(k));
    yeniler = co_await std::move(kayit);
    // Linking needs the rows the save returned, so it runs after it and is skipped when there are
    // none.
    if (album && !yeniler.empty()) {
      auto baglama = KameraServisi::albumeBagla(album->id, yeniler);
      co_await std::move(baglama);
    }
  } catch (...) {
    hata = hataMetni(std::current_exception());
  }
  // Nothing copied (the files went meanwhile, a full disk): said, not counted as saved.
  if (!hata.isEmpty() || kopyalar->isEmpty()) {
    _yonlendiriciYaz(QStringLiteral("kaydedilemedi: ") + (hata.isEmpty() ? QStringLiteral("kopya yok") : hata));
    if (b)
      KisaBildirim::goster(b->window(), AppL10n::t(QStringLiteral("paylasim_kaydedilemedi")));
    co_return false;
  }
  // The copies exist by now and only messages and follow-up screens remain, so a closed window
  // still counts as success.
  if (!b || !b->isVisible())
    co_return true;
  std::vector<GonderimDosyasi> dosyalar;
  QStringList yollar;
  // Rows whose file no longer exists are left out, so the share and send screens get only paths
  // that were present at this point.
  for (const Oge &o : yeniler)
    if (const QString y = OgeSorgulari::ogeTamYol(o); QFileInfo::exists(y)) {
      dosyalar.push_back({o.tur, y});
      yollar << y;
    }
  if (yeniler.empty()) {
    // Copied into a folder the gallery does not list: say where they went.
    KisaBildirim::goster(b->window(), AppL10n::t(QStringLiteral("paylasim_kaydedildi_galeride_yok"),
                                                 {{QStringLiteral("yol"), QFileInfo(kopyalar->front()).absolutePath()}}));
    // No rows exist in this case, so the list for sharing and sending is built from the copied
    // paths, with "dokuman" where no kind is found.
    for (const QString &y : std::as_const(*kopyalar)) {
      yollar << y;
      dosyalar.push_back({paylasim_bicim::turBul(y).value_or(QStringLiteral("dokuman")), y});
    }
  } else {
    KisaBildirim::goster(b->window(), AppL10n::t(QStringLiteral("paylasim_galeriye_kaydedildi"),
                                                 {{QStringLiteral("n"), QString::number(kopyalar->size())}}));
  }
  // Only these two targets lead on to another screen; for any other the notice above is the last
  // step.
  if (secim->hedef == KayitHedef::paylas && !yollar.isEmpty()) {
    auto p = PaylasimPenceresi::ac(b, yollar);
    co_await std::move(p);
  } else if (secim->hedef == KayitHedef::gonder && !dosyalar.empty()) {
    auto g = gonderimEkraniniAc(vt, std::move(dosyalar));
    co_await std::move(g);
  }
  co_return true;
}

// Copies the shared files unchanged into a folder the user picks. The picker starts in HOME, or in
// the current directory when that variable is unset or empty.
QCoro::Task<void> dosyayaKaydet(QWidget *baglam, std::vector<PaylasilanOge> ogeler) {
  QPointer<QWidget> b = baglam;
  QString baslangic = qEnvironmentVariable("HOME");
  if (baslangic.isEmpty())
    baslangic = QDir::currentPath();
  auto s = klasorSecBekle(baglam, baslangic);
  const std::optional<QString> klasor = co_await s;
  if (!klasor || !b)
    co_return;
  QStringList yollar;
  for (const PaylasilanOge &o : ogeler)
    yollar << o.yol;
  const QString hedef = *klasor;
  // The copying runs on a worker, so the lambda holds its own copies of the paths and the folder
  // and touches no widget.
  auto is = isciyeVer([yollar, hedef] { return paylasimKopyalariniKaydet(yollar, hedef); });
  const QStringList kopyalar = co_await is;
  if (!b)
    co_return;
  // An empty result means nothing was copied and gives the failure text. Otherwise the number is
  // that of the copies made: two out of three files are reported as 2.
  KisaBildirim::goster(b->window(), kopyalar.isEmpty()
                                        ? AppL10n::t(QStringLiteral("paylasim_dosya_acilamadi"))
                                        : AppL10n::t(QStringLiteral("paylasim_dosya_kaydedildi"),
                                                     {{QStringLiteral("n"), QString::number(kopyalar.size())},
                                                      {QStringLiteral("klasor"), hedef}}));
}

} // namespace kavilo
