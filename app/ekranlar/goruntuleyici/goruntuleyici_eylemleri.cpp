// The viewer's action bar: share, send, save a paired device's item here, delete, and
// the information panel (editing lives in goruntuleyici_duzenle.cpp). Members of
// MedyaGoruntuleyiciEkrani.

#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/gonderim_girisi.h"
#include "l10n/app_l10n.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/yedek/galeri_silme_servisi.h"
#include "servisler/yedek/uzak_medya_kaydet_servisi.h"
#include "servisler/yedek/uzak_onbellek_yoneticisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/onay_dialogu.h"
#include "widgets/dugmeler/gradyan_daire_buton.h"
#include "widgets/gezgin/paylasim_penceresi.h"
#include "widgets/tema_renkleri.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

constexpr int kSdAdiEnFazlaBayt = 200;

MedyaGoruntuleyiciEkrani::PaylasimAcici &_paylasimAcici() {
  static MedyaGoruntuleyiciEkrani::PaylasimAcici a;
  return a;
}

// A key fit to be a file name: letters, digits, "_" and "-" only.
bool _guvenliAnahtar(const QString &s) {
  if (s.isEmpty() || s.size() > 64)
    return false;
  for (QChar c : s)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'-')
      return false;
  return true;
}

// The longest start of `s` whose UTF-8 form has at most `bayt` bytes, never splitting a
// code point.
QString _baytaKadar(const QString &s, int bayt) {
  int toplam = 0;
  qsizetype i = 0;
  while (i < s.size()) {
    const char32_t cp = s.at(i).isHighSurrogate() && i + 1 < s.size() ? QChar::surrogateToUcs4(s.at(i), s.at(i + 1))
                                                                       : char32_t(s.at(i).unicode());
    const int n = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (toplam + n > bayt)
      break;
    toplam += n;
    i += cp >= 0x10000 ? 2 : 1;
  }
  return s.left(i);
}

} // namespace

// ---- The shown file ----

QString MedyaGoruntuleyiciEkrani::sdKopyaAdi(const QString &dosyaAdi, const QString &uuid) {
  const QString yedek = (_guvenliAnahtar(uuid) ? uuid : u"sd"_s) + u".jpg"_s;
  const QString ad = dosyaAdi.mid(dosyaAdi.lastIndexOf(u'/') + 1);
  if (ad.isEmpty() || ad.startsWith(u'.') || ad.contains(u'\\') || ad == u".."_s)
    return yedek;
  for (QChar c : ad)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control ||
        c.category() == QChar::Other_Format)
      return yedek;
  if (ad.toUtf8().size() <= kSdAdiEnFazlaBayt)
    return ad;
  // Too long: the stem is cut, the extension (when short) kept.
  const qsizetype nokta = ad.lastIndexOf(u'.');
  const QString uzanti = nokta > 0 && ad.size() - nokta <= 16 ? ad.mid(nokta) : QString();
  const QString govde = uzanti.isEmpty() ? ad : ad.left(nokta);
  const QString kesik = _baytaKadar(govde, kSdAdiEnFazlaBayt - int(uzanti.toUtf8().size()));
  return kesik.isEmpty() ? yedek : kesik + uzanti;
}

QString MedyaGoruntuleyiciEkrani::sdKokKlasoru() {
  const QString calisma = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!calisma.isEmpty() && QDir::isAbsolutePath(calisma) && klasorler::kendiKlasorumuzMu(calisma)) {
    const QString kok = calisma + u"/kavilo/sd"_s;
    if (klasorler::olustur(kok, true) && klasorler::kendiKlasorumuzMu(kok)) {
      QFile::setPermissions(calisma + u"/kavilo"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      QFile::setPermissions(kok, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      return kok;
    }
  }
  return klasorler::ozelOnbellek(u"sd"_s).value_or(QString());
}

void MedyaGoruntuleyiciEkrani::sdKokunuSupur() {
  const QString kok = sdKokKlasoru();
  if (kok.isEmpty())
    return;
  const QDir d(kok);
  for (const QString &ad : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
    QDir(d.filePath(ad)).removeRecursively();
  for (const QString &ad : d.entryList(QDir::Files | QDir::System | QDir::Hidden))
    QFile::remove(d.filePath(ad));
}

std::optional<MedyaGoruntuleyiciEkrani::GosterilenDosya>
MedyaGoruntuleyiciEkrani::gosterilenDosya(const Oge &o) const {
  // A local row's file; a paired device's item only by its copy here (its own path names
  // the owner's file, which on this machine may be any other file).
  const std::optional<QString> yerel =
      o.cihazId.isEmpty() ? OgeSorgulari::yerelDosyaYolu(o) : UzakMedyaKaydetServisi::yerelKopyaYolu(o);
  if (yerel && QFileInfo(*yerel).isFile())
    return GosterilenDosya{*yerel, {}};
  if (o.cihazId.isEmpty() || o.tur != u"resim"_s)
    return std::nullopt;
  const std::optional<QString> sd = UzakOnbellekYoneticisi::sdDosyaYolu(o.cihazId, o.uuid);
  if (!sd || !QFileInfo(*sd).isFile())
    return std::nullopt;
  const QString kok = sdKokKlasoru();
  if (!kok.isEmpty()) {
    QTemporaryDir klasor(kok + u"/kavilo_sd_XXXXXX"_s);
    if (klasor.isValid()) {
      const QString hedef = klasor.filePath(sdKopyaAdi(o.dosyaAdi, o.uuid));
      if (QFile::copy(*sd, hedef)) {
        QFile::setPermissions(hedef, QFile::ReadOwner | QFile::WriteOwner);
        klasor.setAutoRemove(false);
        return GosterilenDosya{hedef, klasor.path()};
      }
    }
    qWarning().noquote() << u"MedyaGoruntuleyici: SD kopyası yapılamadı, önizleme dosyası veriliyor"_s;
  }
  return GosterilenDosya{*sd, {}};
}

// ---- Buttons ----

namespace {

// The buttons' icons, drawn once per process (every viewer shows the same few, and the
// buttons' faces are shared by their icon), never freed: no pixmap outlives the
// application object.
const QIcon &_eylemIkonu(Simge s) {
  static auto *ikonlar = new QHash<int, QIcon>;
  auto it = ikonlar->find(static_cast<int>(s));
  if (it == ikonlar->end())
    it = ikonlar->insert(static_cast<int>(s), simgeIkonu(s, 22, Qt::white));
  return *it;
}

} // namespace

QColor MedyaGoruntuleyiciEkrani::silRengi() {
  const Tema &t = widgets::tema();
  return t.koyu() ? widgets::yedekliRenk(t.renkler.errorContainer, QColor(0x93, 0x00, 0x0A))
                  : widgets::yedekliRenk(t.renkler.error, QColor(0xBA, 0x1A, 0x1A));
}

GradyanDaireButon *MedyaGoruntuleyiciEkrani::aksiyonButonu(Simge s, const QString &etiketAnahtari, QColor renk,
                                                          std::function<void()> eylem) {
  auto *b = new GradyanDaireButon(_eylemIkonu(s), renk, std::move(eylem), AppL10n::t(etiketAnahtari), kEylemCapi,
                                  eylemCubugu_);
  b->setObjectName(etiketAnahtari);
  b->payAyarla(kEylemYanPayi, kEylemDikeyPayi);
  b->setFocusPolicy(Qt::NoFocus);
  b->resize(b->sizeHint());
  eylemDugmeleri_.insert(etiketAnahtari, b);
  eylemSirasi_.push_back(b);
  return b;
}

void MedyaGoruntuleyiciEkrani::eylemDugmeleriniKur() {
  static bool supuruldu = false;
  if (!supuruldu) {
    supuruldu = true;
    sdKokunuSupur();
  }
  // The colours other than delete's: one hue per action, each dark enough for the white
  // icon and apart from both the black and the white bar.
  duzenleDugmesi_ = aksiyonButonu(Simge::kalem, u"galeri_duzenle"_s, QColor(0x7E, 0x57, 0xC2),
                                  [this] { arkaPlandaBaslat(duzenle(), u"MedyaGoruntuleyici"_s); });
  yayinDugmesi_ = aksiyonButonu(Simge::yayin, u"yayin_tv"_s, QColor(0x1E, 0x88, 0xE5),
                                [this] { eylemBaslat(&MedyaGoruntuleyiciEkrani::yayinDugmesi); });
  aksiyonButonu(Simge::disariAc, u"galeri_paylas"_s, QColor(0x00, 0x89, 0x7B),
                [this] { eylemBaslat(&MedyaGoruntuleyiciEkrani::paylas); });
  aksiyonButonu(Simge::gonder, u"gonder"_s, QColor(0x39, 0x49, 0xAB),
                [this] { eylemBaslat(&MedyaGoruntuleyiciEkrani::cihazaGonder); });
  aksiyonButonu(Simge::depolama, u"galeri_kaydet"_s, QColor(0xE6, 0x51, 0x00),
                [this] { eylemBaslat(&MedyaGoruntuleyiciEkrani::uzakOgeyiKaydet); });
  aksiyonButonu(Simge::sil, u"galeri_sil"_s, silRengi(), [this] { eylemBaslat(&MedyaGoruntuleyiciEkrani::silOnayla); });
  GradyanDaireButon *bilgi = aksiyonButonu(Simge::bilgi, u"galeri_bilgi"_s, QColor(0x54, 0x6E, 0x7A),
                                           [this] { bilgiPaneliniAc(!bilgiPaneliAcik_); });
  bilgi->setObjectName(u"goruntuleyiciBilgi"_s);
  duzenleDugmesiniGuncelle();
  eylemDugmeleriniGuncelle();
}

GradyanDaireButon *MedyaGoruntuleyiciEkrani::eylemDugmesi(const QString &ad) const { return eylemDugmeleri_.value(ad); }

void MedyaGoruntuleyiciEkrani::eylemDugmeleriniGuncelle() {
  if (eylemDugmeleri_.isEmpty() || sayi_ == 0)
    return;
  const Oge &o = guncelOge();
  const bool uzak = !o.cihazId.isEmpty();
  const bool kamera = secenekler_.kameraModu;
  bool gonderVar = (!uzak || o.tur == u"resim"_s) && !kamera;
  if (gonderVar && !gonderimVar()) {
    birKezYaz(u"MedyaGoruntuleyici: gönderim ekranı yok → gönder düğmesi gösterilmiyor"_s);
    gonderVar = false;
  }
  eylemDugmeleri_.value(u"gonder"_s)->setVisible(gonderVar);
  eylemDugmeleri_.value(u"galeri_kaydet"_s)->setVisible(uzak && o.tur != u"ses"_s && !kamera);
  GradyanDaireButon *sil = eylemDugmeleri_.value(u"galeri_sil"_s);
  sil->setVisible((!kamera || bool(secenekler_.silindiginde)) && !secenekler_.paylasimliAlbum);
  sil->tabanAyarla(silRengi());
  if (yayinDugmesi_) {
    const bool pdf = o.tur == u"dokuman"_s && o.dosyaAdi.endsWith(u".pdf"_s, Qt::CaseInsensitive);
    yayinDugmesi_->setVisible(o.tur == u"resim"_s || o.tur == u"video"_s || o.tur == u"ses"_s || pdf);
    const bool bagli = YayinServisi::ornek().cihaz() != nullptr;
    if (yayinDugmesi_->property("bagli").toBool() != bagli || yayinDugmesi_->property("bagli").isNull()) {
      yayinDugmesi_->setProperty("bagli", bagli);
      yayinDugmesi_->setIcon(_eylemIkonu(bagli ? Simge::yayinBagli : Simge::yayin));
    }
  }
  eylemDugmeleriniYerlestir();
}

void MedyaGoruntuleyiciEkrani::eylemDugmeleriniYerlestir() {
  if (!eylemCubugu_)
    return;
  // The shown buttons spread evenly: equal room before, between and after them. Where
  // the bar is too short for their slots (never at the window's smallest size: seven
  // slots take 392 px of its 960 and 420 px of its 600) the slots shrink, the circles
  // keep their size.
  std::vector<GradyanDaireButon *> gorunen;
  gorunen.reserve(eylemSirasi_.size());
  for (GradyanDaireButon *b : eylemSirasi_)
    if (!b->isHidden())
      gorunen.push_back(b);
  if (gorunen.empty())
    return;
  const int n = static_cast<int>(gorunen.size());
  const QSize yuva(kEylemCapi + 2 * kEylemYanPayi, kEylemCapi + 2 * kEylemDikeyPayi);
  const int uzunluk = eylemSutunda_ ? eylemCubugu_->height() : eylemCubugu_->width();
  const int adim = eylemSutunda_ ? yuva.height() : yuva.width();
  const int yuvaBoyu = std::min(adim, uzunluk / n);
  const double bosluk = double(uzunluk - n * yuvaBoyu) / (n + 1);
  for (int i = 0; i < n; ++i) {
    const int bas = static_cast<int>(std::lround(bosluk * (i + 1) + double(yuvaBoyu) * i));
    if (eylemSutunda_)
      gorunen[i]->setGeometry((eylemCubugu_->width() - yuva.width()) / 2, bas, yuva.width(), yuvaBoyu);
    else
      gorunen[i]->setGeometry(bas, 0, yuvaBoyu, yuva.height());
  }
}

void MedyaGoruntuleyiciEkrani::eylemBaslat(QCoro::Task<void> (MedyaGoruntuleyiciEkrani::*eylem)()) {
  // One action at a time: a second press while one awaits does nothing.
  if (eylemSuruyor_ || sayi_ == 0)
    return;
  eylemSuruyor_ = true;
  arkaPlandaBaslat(
      [](QPointer<MedyaGoruntuleyiciEkrani> ben, QCoro::Task<void> is) -> QCoro::Task<void> {
        struct Bitis {
          QPointer<MedyaGoruntuleyiciEkrani> &b;
          ~Bitis() {
            if (b)
              b->eylemSuruyor_ = false;
          }
        } bitis{ben};
        co_await std::move(is);
      }(QPointer<MedyaGoruntuleyiciEkrani>(this), (this->*eylem)()),
      u"MedyaGoruntuleyici"_s);
}

MedyaGoruntuleyiciEkrani::PaylasimAcici MedyaGoruntuleyiciEkrani::paylasimAciciAyarla(PaylasimAcici a) {
  return std::exchange(_paylasimAcici(), std::move(a));
}

// ---- The actions (each takes its item when it starts) ----

QCoro::Task<void> MedyaGoruntuleyiciEkrani::paylas() {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  const Oge o = guncelOge();
  const std::optional<GosterilenDosya> dosya = gosterilenDosya(o);
  if (!dosya)
    co_return;
  const PaylasimAcici acici = _paylasimAcici();
  auto ac = acici ? acici(this, QStringList{dosya->yol}) : PaylasimPenceresi::ac(this, QStringList{dosya->yol});
  co_await std::move(ac);
  if (dosya->geciciKlasor.isEmpty())
    co_return;
  // The copy stays while the viewer is open (its path may be on the clipboard).
  if (ben)
    ben->sdKlasorleri_ << dosya->geciciKlasor;
  else
    QDir(dosya->geciciKlasor).removeRecursively();
}

QCoro::Task<void> MedyaGoruntuleyiciEkrani::cihazaGonder() {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  const Oge o = guncelOge();
  if (!gonderimVar()) {
    birKezYaz(u"MedyaGoruntuleyici: gönderim ekranı yok → gönderilmedi"_s);
    co_return;
  }
  const std::optional<GosterilenDosya> dosya = gosterilenDosya(o);
  if (!dosya) {
    KisaBildirim::goster(this, u"Dosya bulunamadı"_s);
    co_return;
  }
  Veritabani *db = &db_;
  auto ac = gonderimEkraniniAc(*db, {GonderimDosyasi{o.tur, dosya->yol}});
  co_await std::move(ac);
  if (dosya->geciciKlasor.isEmpty())
    co_return;
  if (ben)
    ben->sdKlasorleri_ << dosya->geciciKlasor;
  else
    QDir(dosya->geciciKlasor).removeRecursively();
}

QCoro::Task<void> MedyaGoruntuleyiciEkrani::uzakOgeyiKaydet() {
  const Oge o = guncelOge();
  if (o.cihazId.isEmpty())
    co_return;
  const QString basarili = AppL10n::t(u"galeri_kaydet_basarili"_s);
  const QString basarisiz = AppL10n::t(u"galeri_kaydet_basarisiz"_s);
  Veritabani *db = &db_;
  auto kayit = UzakMedyaKaydetServisi::kaydet(*db, o);
  const std::optional<QString> yol = co_await std::move(kayit);
  if (yol) {
    qInfo().noquote() << u"MedyaGoruntuleyici: uzak öğe bu cihaza kaydedildi (%1)"_s.arg(o.uuid);
    aktarim::olay(basarili + u" — "_s + QFileInfo(*yol).fileName());
  } else {
    qWarning().noquote() << u"MedyaGoruntuleyici: uzak öğe bu cihaza kaydedilemedi (%1)"_s.arg(o.uuid);
    aktarim::olay(basarisiz + u" — "_s + o.dosyaAdi, true);
  }
}

QCoro::Task<void> MedyaGoruntuleyiciEkrani::silOnayla() {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  const Oge o = guncelOge();
  Veritabani *db = &db_;
  QString mesaj = AppL10n::t(u"galeri_sil_onay_mesaj"_s);
  // A device that will be told to delete its original is named in the question.
  if (!o.cihazId.isEmpty() && !(secenekler_.kameraModu && secenekler_.silindiginde)) {
    auto okuma = db->cihazlar().cihazGetir(o.cihazId);
    const std::optional<Cihaz> c = co_await std::move(okuma);
    if (!ben)
      co_return;
    if (c && !c->guvenToken.isEmpty() && c->katman != 2)
      mesaj += u"\n\n"_s + AppL10n::t(u"goruntuleyici_sil_onay_uzak"_s,
                                      {{u"cihaz"_s, c->ad.isEmpty() ? c->cihazId : c->ad}});
  }
  auto soru = onayDialogu(this, AppL10n::t(u"galeri_sil_onay_baslik"_s), mesaj, AppL10n::t(u"kurulum_geri"_s),
                          AppL10n::t(u"galeri_sil"_s), true);
  const bool evet = co_await std::move(soru);
  if (!evet || !ben)
    co_return;
  if (ben->secenekler_.kameraModu && ben->secenekler_.silindiginde) {
    auto f = ben->secenekler_.silindiginde;
    auto is = f(o);
    co_await std::move(is);
    if (ben)
      ben->kapat();
    co_return;
  }
  qDebug().noquote() << u"MedyaGoruntuleyici: silme onaylandı"_s;
  auto silme = GaleriSilmeServisi::sil(*db, {o}, AppL10n::t(u"aktarim_siliniyor"_s));
  const QStringList silinen = co_await std::move(silme);
  // A file that could not be removed keeps its row live (the service posted the error
  // event): the viewer stays on the item.
  if (!silinen.contains(o.uuid))
    co_return;
  if (!o.cihazId.isEmpty())
    arkaPlandaBaslat(uzaktanSil(*db, o.cihazId, o.uuid), u"MedyaGoruntuleyici"_s);
  if (ben)
    ben->kapat();
}

QCoro::Task<void> MedyaGoruntuleyiciEkrani::uzaktanSil(Veritabani &db, QString cihazId, QString uuid) {
  auto okuma = db.cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!c || c->guvenToken.isEmpty() || c->katman == 2)
    co_return;
  if (!c->sonIp.isEmpty() && LanAgServisi::cihazLanUzerindeMi(cihazId)) {
    LanSenkronIstemcisi istemci(db);
    auto bildir = istemci.ogeSilBildir(c->guvenToken, c->sonIp, uuid);
    const bool tamam = co_await std::move(bildir);
    if (tamam)
      co_return;
  }
  if (InternetSenkronYolu *yol = internetSenkronYolu())
    yol->ogeSilBildir(cihazId, uuid);
  else
    internetYokYaz(u"MedyaGoruntuleyici"_s, u"uzak silme bildirimi"_s);
}

} // namespace kavilo
