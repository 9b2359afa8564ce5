// `kavilo-ag`: a headless device for the signalling tests. The real preferences store,
// settings, secret store and signalling client over the home folder given with --ev
// (HOME and XDG_* point there); the server's URL and trusted certificate come from
// KAVILO_SINYAL_URL and KAVILO_SINYAL_CA as for the program.
//
//   kavilo-ag --ev H
//
// Commands, one per line on standard input:
//   ad AD                  this device's name (before baslat)
//   kimlik ID              this device's id (before baslat; a second device posing as another)
//   baslat | durdur        start or stop the client (stopped, it keeps its queue; a
//                          changed id makes a new one at baslat)
//   sinyal HEDEF JSON      relay the object JSON to HEDEF
//   teklif HEDEF JSON      relay the object JSON as a file offer ("asama" "teklif") to HEDEF
//   agdegisti HEDEF        the network-change notice to HEDEF
//   durum                  one "durum" event
//   yerelip IP             the LAN address the client reports (before baslat)
//   kopru                  start and bridge signals as JSON lines (kavilo_ag_kopru.cpp)
//   hesap POSTA AD SIFRE [TEL]  create an account: "hesapSonuc"
//   giris KIMLIK SIFRE     sign in: "girisSonuc"
//   benimse ID             adopt a device of the account: "benimsendi"
//   esles HEDEF KATEGORI [SIFRE]   a pairing request to a device (0 own, 1 family, 2 friend)
//   kabul ESLESMEID        accept an incoming request as the conversations would: "kabulEdildi"
//   ara SORGU              people search (answer: "arama")
//   adres HEDEF            presence question (answer: "adres")
//   satir HEDEF            the device row of HEDEF in this device's database: "satir"
//   foto DOSYA             DOSYA becomes the own full photo, its bytes the small one, uploaded
//   turn                   two relay-credential calls at once: "turn" ("a", "b")
//   yeniden                a forced reconnect
//   natport N              the server's UDP port of the NAT test (nat_udp_port; before baslat)
//   nat-test HEDEF [yalniz]  asks HEDEF to test towards this device (the program never
//                          asks): "natKarsiUdp" (cihazId, ip, port) when the server
//                          answers, and unless "yalniz" this harness punches that endpoint
//                          meanwhile from the NAT test's socket ("natPunch": ok); the NAT
//                          test runs from baslat on, answering the tests of others
//   natadres               this device's endpoint: "natAdres" (ip, port; none: "yok")
//   esle HEDEF TOKEN KATMAN  the device row of HEDEF with a trust token and layer: "eslendi"
//   kanal HEDEF [--paralel N]  borrow and authenticate channels of the internet sync
//                          (baslangic/ag_komutlari.h): "kanal" per borrower, "kanalOzet"
//   oturum HEDEF           the internet sync's state of HEDEF: "oturum"
//   indeks-yanit JSON      the next index request of any peer is answered with the text
//                          JSON as it is (its istekId added): "indeksYanitiHazir"
//   cek HEDEF [--tam]      one index pull of HEDEF, merged into this home: "cekildi"
//   satirlar, tetikle, sil-iste, istatistik, cevrimici   as the program's (baslangic/ag_komutlari.h);
//                          sil-iste HEDEF ANAHTAR asks HEDEF to delete its item ANAHTAR
//   yanki HEDEF BAYT       a text of BAYT bytes to HEDEF's kavilo-ag and back over a
//                          borrowed, authenticated channel ("yanki": whole or not, the
//                          largest message that arrived and the channel's limit). The
//                          echo kind is this harness's own; the program has none.
//   cik                    end
// Events, one JSON object per line on standard output, each with "olay": "hazir" (with
// "cihazId"), "baslatildi", "durduruldu", "baglandi", "yenidenBaglandi", "sinyal"
// ("gonderenCihazId", "veri"), "agDegisti" ("gonderenCihazId"), "oturumGecersiz",
// "durum" ("bagli", "kuyruk", "cihazId", "oturumAnahtariVar"), "hata" ("metin"), and the
// server's pairing events "istek", "sonuc", "iptal", "profilFoto", "arama", "adres".
// The internet sync (sessions, channels) runs from baslat on, serving offers of the rows
// that `esle` made, with the harness's echo kind "yanki" on its serving side, and the
// index and listings of this home's database (no automatic sync: headless). A delete
// request it obeys is printed as "silinecek" and not carried out.

#include "baslangic/ag_komutlari.h"
#include "cekirdek/gorev.h"
#include "cekirdek/sirali_json.h"
#include "cekirdek/sizinti_denetimi.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/eslesme/internet_eslesme_isleyicisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/internet_nat_test_servisi.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "servisler/uygulama/donanim_kimlik_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThreadPool>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

void _olay(QJsonObject o) {
  std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

} // namespace

namespace kavilo { // kavilo_ag_kopru.cpp
QCoro::Task<void> kopruBaslat(InternetEslesmeServisi &istemci, QString cihazId);
bool kopruSatiri(InternetEslesmeServisi *istemci, const QString &satir);
} // namespace kavilo

namespace {

struct AgCihazi {
  std::unique_ptr<TercihDeposu> tercihler;
  std::unique_ptr<AyarlarServisi> ayarlar;
  std::unique_ptr<GizliDepo> gizli;
  std::unique_ptr<Veritabani> db;
  std::unique_ptr<InternetEslesmeServisi> istemci;
  std::unique_ptr<InternetEslesmeIsleyicisi> isleyici;
  std::unique_ptr<InternetNatTestServisi> nat;
  bool natPunchla = false;
  std::unique_ptr<SenkronSinyalYolu> senkronYolu;
  std::unique_ptr<InternetSenkronServisi> senkron;
  std::vector<Abonelik> abonelikler;
  QString yerelIp;
  QHash<QString, GelenEslesmeIstegi> istekler;
  QByteArray tampon;
  bool mesgul = false;
  std::vector<QString> bekleyen;
};

void _istemciYap(AgCihazi &c) {
  if (c.istemci)
    return;
  const QString donanim = DonanimKimlikServisi::kimlikHesapla(QStringLiteral("kavilo-ag-") + c.ayarlar->cihazId());
  InternetEslesmeServisi::Secenekler secenek;
  if (!c.yerelIp.isEmpty())
    secenek.yerelIpv4 = [ip = c.yerelIp]() -> QCoro::Task<std::optional<QString>> { co_return ip; };
  c.istemci = std::make_unique<InternetEslesmeServisi>(c.ayarlar->cihazAdi(), c.ayarlar->cihazId(), donanim,
                                                       c.ayarlar->kullaniciAdi(), c.ayarlar->kullaniciId(),
                                                       c.ayarlar->cihazTipi(), *c.tercihler, *c.gizli, secenek);
  InternetEslesmeServisi &i = *c.istemci;
  c.isleyici = std::make_unique<InternetEslesmeIsleyicisi>(i, *c.db, *c.tercihler);
  c.isleyici->baslat();
  c.nat = std::make_unique<InternetNatTestServisi>(natTestBaglantilari(i, c.db.get(), c.tercihler.get()));
  c.abonelikler.push_back(i.natTestKarsiUdplari().dinle(nullptr, [&c](const NatTestKarsiUdp &k) {
    _olay({{QStringLiteral("olay"), QStringLiteral("natKarsiUdp")},
           {QStringLiteral("cihazId"), k.hedefCihazId},
           {QStringLiteral("ip"), k.udp ? k.udp->ip : QString()},
           {QStringLiteral("port"), k.udp ? k.udp->port : 0}});
    if (!std::exchange(c.natPunchla, false) || !k.udp || !c.nat)
      return;
    arkaPlandaBaslat(
        [](InternetNatTestServisi *nat, UdpAdres uc) -> QCoro::Task<void> {
          auto g = nat->punchDene(uc);
          const std::optional<bool> ok = co_await g;
          _olay({{QStringLiteral("olay"), QStringLiteral("natPunch")}, {QStringLiteral("ok"), ok.value_or(false)}});
        }(c.nat.get(), *k.udp),
        QStringLiteral("kavilo-ag"));
  }));
  c.abonelikler.push_back(i.gelenIstekler().dinle(nullptr, [&c](const GelenEslesmeIstegi &g) {
    c.istekler.insert(g.eslesmeId, g);
    _olay({{QStringLiteral("olay"), QStringLiteral("istek")},
           {QStringLiteral("eslesmeId"), g.eslesmeId},
           {QStringLiteral("gonderenCihazId"), g.gonderenCihazId},
           {QStringLiteral("gonderenKullaniciId"), g.gonderenKullaniciId},
           {QStringLiteral("gonderenKullaniciAdi"), g.gonderenKullaniciAdi},
           {QStringLiteral("gonderenHandle"), g.gonderenHandle},
           {QStringLiteral("kategori"), g.kategori},
           {QStringLiteral("hesapKurtarma"), g.hesapKurtarma},
           {QStringLiteral("sifreOzet"), g.sifreOzet}});
  }));
  c.abonelikler.push_back(i.eslesmeSonuclari().dinle(nullptr, [](const EslesmeSonucInternet &r) {
    QJsonObject o{{QStringLiteral("olay"), QStringLiteral("sonuc")},
                  {QStringLiteral("durum"), r.durum},
                  {QStringLiteral("katman"), r.katman}};
    if (r.yanitlayanCihazId)
      o.insert(QStringLiteral("yanitlayanCihazId"), *r.yanitlayanCihazId);
    if (r.hedefCihazId)
      o.insert(QStringLiteral("hedefCihazId"), *r.hedefCihazId);
    _olay(o);
  }));
  c.abonelikler.push_back(i.eslesmeIptalleri().dinle(nullptr, [](const QString &id) {
    _olay({{QStringLiteral("olay"), QStringLiteral("iptal")}, {QStringLiteral("eslesmeId"), id}});
  }));
  c.abonelikler.push_back(i.kendiProfilFotoDegisti().dinle(nullptr, [](const std::monostate &) {
    _olay({{QStringLiteral("olay"), QStringLiteral("profilFoto")}});
  }));
  c.abonelikler.push_back(i.kullaniciAramaSonuclari().dinle(nullptr, [](const QList<BulunanKullanici> &l) {
    QJsonArray dizi;
    for (const BulunanKullanici &k : l) {
      QJsonArray cihazlar;
      for (const BulunanCihaz &d : k.cihazlar)
        cihazlar.append(QJsonObject{{QStringLiteral("cihazId"), d.cihazId}, {QStringLiteral("cevrimici"), d.cevrimici}});
      dizi.append(QJsonObject{{QStringLiteral("kullaniciId"), k.kullaniciId},
                              {QStringLiteral("kullaniciAdi"), k.kullaniciAdi},
                              {QStringLiteral("cihazlar"), cihazlar}});
    }
    _olay({{QStringLiteral("olay"), QStringLiteral("arama")}, {QStringLiteral("sonuclar"), dizi}});
  }));
  c.abonelikler.push_back(i.cevrimiciDurumlari().dinle(nullptr, [](const CevrimiciDurumu &d) {
    QJsonObject o{{QStringLiteral("olay"), QStringLiteral("adres")},
                  {QStringLiteral("cihazId"), d.cihazId},
                  {QStringLiteral("cevrimici"), d.cevrimici},
                  {QStringLiteral("uyuyor"), d.uyuyor},
                  {QStringLiteral("ayniAgda"), d.ayniAgda}};
    if (d.yerelIp)
      o.insert(QStringLiteral("yerelIp"), *d.yerelIp);
    _olay(o);
  }));
  c.abonelikler.push_back(i.baglantiKuruldu().dinle(nullptr, [](const std::monostate &) {
    _olay({{QStringLiteral("olay"), QStringLiteral("baglandi")}});
  }));
  c.abonelikler.push_back(i.yenidenBaglantilar().dinle(nullptr, [](const std::monostate &) {
    _olay({{QStringLiteral("olay"), QStringLiteral("yenidenBaglandi")}});
  }));
  c.abonelikler.push_back(i.webrtcSinyalleri().dinle(nullptr, [](const WebrtcSinyal &s) {
    _olay({{QStringLiteral("olay"), QStringLiteral("sinyal")},
           {QStringLiteral("gonderenCihazId"), s.gonderenCihazId},
           {QStringLiteral("veri"), s.veri}});
  }));
  c.abonelikler.push_back(i.agDegistiBildirimleri().dinle(nullptr, [](const QString &g) {
    _olay({{QStringLiteral("olay"), QStringLiteral("agDegisti")}, {QStringLiteral("gonderenCihazId"), g}});
  }));
  c.abonelikler.push_back(i.oturumGecersiz().dinle(nullptr, [](const bool &g) {
    if (g)
      _olay({{QStringLiteral("olay"), QStringLiteral("oturumGecersiz")}});
  }));
}

// ---- the internet sync: sessions, channels and the harness's echo kind

qint64 yankiMesajSayaci = 0;

// `bayt` characters of a fixed sequence over the Base64 alphabet: a lost, doubled or
// reordered frame changes it.
QByteArray _yankiVerisi(qint64 bayt) {
  static const char abece[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  QByteArray v(bayt, Qt::Uninitialized);
  quint32 x = 2463534242u;
  for (qint64 i = 0; i < bayt; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v[i] = abece[x & 63];
  }
  return v;
}

QCoro::Task<void> _yankiYanitla(QPointer<WebrtcVeriKanali> kanal, QByteArray metin) {
  auto g = IstemciKanallari::metinGonder(kanal, metin, ++yankiMesajSayaci);
  co_await std::move(g);
}

// The serving side of "yanki": the same text back as "yanki_yanit".
void _yankiIsleyicisi(const QString &, WebrtcVeriKanali *kanal, const QJsonObject &istek) {
  SiraliJson y = SiraliJson::nesne();
  y.ekle(u"tip"_s, SiraliJson::metin(u"yanki_yanit"_s));
  y.ekle(u"veri"_s, SiraliJson::metin(istek.value(u"veri"_s).toString()));
  if (istek.value(u"istekId"_s).isString())
    y.ekle(u"istekId"_s, SiraliJson::metin(istek.value(u"istekId"_s).toString()));
  arkaPlandaBaslat(_yankiYanitla(kanal, y.sikisik()), QStringLiteral("kavilo-ag"));
}

void _senkronYap(AgCihazi &c) {
  if (c.senkron)
    return;
  c.senkronYolu = eslesmeSinyalYolu(*c.istemci);
  InternetSenkronServisi::Bagimliliklar b;
  b.sinyal = c.senkronYolu.get();
  b.fabrika = &webrtcBaglantiFabrikasi();
  Veritabani *db = c.db.get();
  b.cihazGetir = [db](QString id) -> QCoro::Task<std::optional<Cihaz>> {
    auto g = db->cihazlar().cihazGetir(id);
    co_return co_await std::move(g);
  };
  // The index and listings: served from this home's database, pulls merged into it; an
  // obeyed delete request is printed, never carried out.
  b.db = db;
  b.ayarlar = c.ayarlar.get();
  b.kancalar.gelenSilme = [](const QString &cihaz, const Oge &o) {
    _olay({{QStringLiteral("olay"), QStringLiteral("silinecek")},
           {QStringLiteral("cihazId"), cihaz},
           {QStringLiteral("uuid"), o.uuid}});
  };
  c.senkron = std::make_unique<InternetSenkronServisi>(b);
  c.senkron->basizMod = true;
  c.senkron->sunucuKanallari().isleyiciEkle(u"yanki"_s, _yankiIsleyicisi);
  QThreadPool::globalInstance()->start([] { webrtcBaglantiFabrikasi().kullanilabilirMi(); });
  c.senkron->baslat();
}

QCoro::Task<void> _yanki(AgCihazi &c, QString hedef, qint64 bayt) {
  IstemciKanallari &h = c.senkron->istemciKanallari();
  const KanalOduncu odunc;
  auto alim = h.oduncAl(hedef, odunc);
  QPointer<WebrtcVeriKanali> k = co_await std::move(alim);
  if (!k) {
    _olay({{QStringLiteral("olay"), QStringLiteral("yanki")}, {QStringLiteral("ok"), false}});
    co_return;
  }
  const QString token; // the row's is sent
  auto sagla = h.yetkiliMiSagla(hedef, k.data(), token);
  const bool yetkili = co_await std::move(sagla);
  qint64 enBuyuk = 0, ileti = 0;
  const QMetaObject::Connection dinleme =
      QObject::connect(k.data(), &WebrtcVeriKanali::metinGeldi, k.data(), [&enBuyuk, &ileti](const QByteArray &m) {
        enBuyuk = qMax(enBuyuk, qint64(m.size()));
        ++ileti;
      });
  const qint64 sinir = k ? k->enBuyukMesaj() : 0;
  const QByteArray veri = _yankiVerisi(bayt);
  SiraliJson istek = SiraliJson::nesne();
  istek.ekle(u"tip"_s, SiraliJson::metin(u"yanki"_s));
  istek.ekle(u"veri"_s, SiraliJson::metin(QString::fromLatin1(veri)));
  const qint64 bas = QDateTime::currentMSecsSinceEpoch();
  std::optional<QJsonObject> y;
  if (yetkili) {
    const QString tip = u"yanki"_s;
    auto g = h.istekGonderVeYanitBekle(hedef, k.data(), istek, tip, 60000);
    y = co_await std::move(g);
  }
  const qint64 sure = QDateTime::currentMSecsSinceEpoch() - bas;
  QObject::disconnect(dinleme);
  if (k)
    h.geriVer(hedef, k.data());
  const QByteArray donen = y ? y->value(u"veri"_s).toString().toLatin1() : QByteArray();
  _olay({{QStringLiteral("olay"), QStringLiteral("yanki")},
         {QStringLiteral("ok"), true},
         {QStringLiteral("yetkili"), yetkili},
         {QStringLiteral("bayt"), bayt},
         {QStringLiteral("donen"), qint64(donen.size())},
         {QStringLiteral("ayni"), y.has_value() && donen == veri},
         {QStringLiteral("ozet"), QString::fromLatin1(QCryptographicHash::hash(donen, QCryptographicHash::Sha256).toHex())},
         {QStringLiteral("enBuyukIleti"), enBuyuk},
         {QStringLiteral("iletiler"), ileti},
         {QStringLiteral("sinir"), sinir},
         {QStringLiteral("sureMs"), sure}});
}

// The internet sync's commands (esle, kanal, oturum, yanki); false when the line is none.
QCoro::Task<bool> _senkronKomutu(AgCihazi &c, QString satir) {
  const QStringList p = satir.split(u' ', Qt::SkipEmptyParts);
  if (p.size() == 4 && p[0] == QLatin1String("esle")) {
    auto g = agEsleKomutu(*c.db, p[1], p[2], p[3].toLongLong(), _olay);
    co_await std::move(g);
    co_return true;
  }
  if (!c.senkron)
    co_return false;
  if (p.size() >= 2 && p[0] == QLatin1String("kanal")) {
    const int paralel = p.size() == 4 && p[2] == QLatin1String("--paralel") ? p[3].toInt() : 1;
    auto g = agKanalKomutu(*c.senkron, p[1], paralel, _olay);
    co_await std::move(g);
    co_return true;
  }
  if (p.size() == 2 && p[0] == QLatin1String("oturum")) {
    agOturumKomutu(*c.senkron, p[1], _olay);
    co_return true;
  }
  if (p.size() == 3 && p[0] == QLatin1String("yanki")) {
    auto g = _yanki(c, p[1], p[2].toLongLong());
    co_await std::move(g);
    co_return true;
  }
  if (p.size() >= 2 && p[0] == QLatin1String("indeks-yanit")) {
    c.senkron->siradakiIndeksYanitiAyarla(satir.section(u' ', 1).toUtf8());
    _olay({{QStringLiteral("olay"), QStringLiteral("indeksYanitiHazir")}});
    co_return true;
  }
  if (p.size() >= 2 && p[0] == QLatin1String("cek")) {
    auto g = agCekKomutu(*c.db, *c.senkron, p[1], p.size() == 3 && p[2] == QLatin1String("--tam"), _olay);
    co_await std::move(g);
    co_return true;
  }
  co_return agKomutuCalistir(*c.db, *c.senkron, satir, _olay);
}

QCoro::Task<void> _komut(AgCihazi &c, QString satir) {
  const QString komut = satir.section(u' ', 0, 0);
  const QString arg1 = satir.section(u' ', 1, 1);
  const QString kalan = satir.section(u' ', 2);
  if (QStringList{u"esle"_s, u"kanal"_s, u"oturum"_s, u"yanki"_s, u"indeks-yanit"_s, u"cek"_s, u"satirlar"_s,
                  u"tetikle"_s, u"sil-iste"_s, u"istatistik"_s, u"cevrimici"_s}
          .contains(komut)) {
    auto g = _senkronKomutu(c, satir);
    if (!co_await std::move(g))
      _olay({{QStringLiteral("olay"), QStringLiteral("hata")}, {QStringLiteral("metin"), satir}});
    co_return;
  }
  if (komut == QLatin1String("ad")) {
    auto g = c.ayarlar->cihazAdiGuncelle(satir.section(u' ', 1));
    co_await g;
  } else if (komut == QLatin1String("kimlik")) {
    auto g = c.ayarlar->cihazIdAyarla(arg1);
    co_await g;
  } else if (komut == QLatin1String("baslat")) {
    // A changed identity makes a new client; otherwise the stopped one (with its queue) goes on.
    if (c.istemci && c.istemci->cihazId() != c.ayarlar->cihazId()) {
      c.senkron.reset();
      c.senkronYolu.reset();
      c.abonelikler.clear();
      c.nat.reset();
      c.isleyici.reset();
      c.istemci.reset();
    }
    _istemciYap(c);
    auto g = c.istemci->baslat();
    co_await g;
    _senkronYap(c);
    c.nat->otomatikBaslat();
    _olay({{QStringLiteral("olay"), QStringLiteral("baslatildi")}, {QStringLiteral("bagli"), c.istemci->bagli()}});
  } else if (komut == QLatin1String("durdur")) {
    if (c.istemci) {
      auto g = c.istemci->durdur();
      co_await g;
    }
    _olay({{QStringLiteral("olay"), QStringLiteral("durduruldu")}});
  } else if (komut == QLatin1String("sinyal") && c.istemci) {
    const QJsonDocument d = QJsonDocument::fromJson(kalan.toUtf8());
    c.istemci->webrtcSinyalGonder(arg1, d.object());
  } else if (komut == QLatin1String("teklif") && c.istemci) {
    // A file offer exactly as written, only "asama" made "teklif".
    QJsonObject v = QJsonDocument::fromJson(kalan.toUtf8()).object();
    v.insert(QStringLiteral("asama"), QStringLiteral("teklif"));
    c.istemci->webrtcSinyalGonder(arg1, v);
  } else if (komut == QLatin1String("agdegisti") && c.istemci) {
    c.istemci->agDegistiBildir(arg1);
  } else if (komut == QLatin1String("durum")) {
    _olay({{QStringLiteral("olay"), QStringLiteral("durum")},
           {QStringLiteral("bagli"), c.istemci && c.istemci->bagli()},
           {QStringLiteral("kuyruk"), c.istemci ? c.istemci->kuyrukUzunlugu() : 0},
           {QStringLiteral("cihazId"), c.ayarlar->cihazId()},
           {QStringLiteral("oturumAnahtariVar"), c.istemci && c.istemci->oturumAnahtariVar()}});
  } else if (komut == QLatin1String("yerelip")) {
    c.yerelIp = arg1;
  } else if (komut == QLatin1String("hesap") && c.istemci) {
    auto g = c.istemci->hesapOlustur(arg1, satir.section(u' ', 2, 2), satir.section(u' ', 3, 3), satir.section(u' ', 4, 4));
    const HesapOlusturSonuc r = co_await g;
    _olay({{QStringLiteral("olay"), QStringLiteral("hesapSonuc")},
           {QStringLiteral("ok"), r.ok},
           {QStringLiteral("hata"), r.hata.value_or(QString())},
           {QStringLiteral("kullaniciId"), r.kullaniciId.value_or(QString())},
           {QStringLiteral("kullaniciAdi"), r.kullaniciAdi.value_or(QString())}});
  } else if (komut == QLatin1String("giris") && c.istemci) {
    auto g = c.istemci->hesapGiris(arg1, satir.section(u' ', 2, 2));
    const HesapGirisSonuc r = co_await g;
    _olay({{QStringLiteral("olay"), QStringLiteral("girisSonuc")},
           {QStringLiteral("ok"), r.ok},
           {QStringLiteral("hata"), r.hata.value_or(QString())},
           {QStringLiteral("kullaniciId"), r.kullaniciId.value_or(QString())},
           {QStringLiteral("cihazLimitiAsildi"), r.cihazLimitiAsildi},
           {QStringLiteral("benimsenecekCihazId"), r.benimsenecekCihazId.value_or(QString())},
           {QStringLiteral("hesapCihazlari"), int(r.hesapCihazlari.size())},
           {QStringLiteral("eslesmeler"), int(r.eslesmeler.size())}});
  } else if (komut == QLatin1String("benimse") && c.istemci) {
    auto g = c.istemci->cihazBenimse(arg1);
    co_await g;
    _olay({{QStringLiteral("olay"), QStringLiteral("benimsendi")},
           {QStringLiteral("cihazId"), c.istemci->cihazId()},
           {QStringLiteral("oturumCihazId"), c.istemci->oturumCihazId()},
           {QStringLiteral("bagli"), c.istemci->bagli()}});
  } else if (komut == QLatin1String("esles") && c.istemci) {
    const QString sifre = satir.section(u' ', 3, 3);
    c.istemci->eslesmeIsteGonder(arg1, satir.section(u' ', 2, 2).toInt(),
                                 sifre.isEmpty() ? std::nullopt : std::optional<QString>(sifre));
  } else if (komut == QLatin1String("kabul") && c.isleyici) {
    const GelenEslesmeIstegi istek = c.istekler.value(arg1);
    auto g = c.isleyici->eslesmeIstegiKabulEt(istek, istek.gonderenKullaniciAdi);
    const bool tamam = co_await g;
    _olay({{QStringLiteral("olay"), QStringLiteral("kabulEdildi")}, {QStringLiteral("ok"), tamam}});
  } else if (komut == QLatin1String("ara") && c.istemci) {
    c.istemci->kullaniciAra(satir.section(u' ', 1));
  } else if (komut == QLatin1String("adres") && c.istemci) {
    c.istemci->adresSorgula(arg1);
  } else if (komut == QLatin1String("satir")) {
    auto g = c.db->cihazlar().cihazGetir(arg1);
    const std::optional<kavilo::Cihaz> r = co_await g;
    _olay({{QStringLiteral("olay"), QStringLiteral("satir")},
           {QStringLiteral("var"), r.has_value()},
           {QStringLiteral("guvenToken"), r ? r->guvenToken : QString()},
           {QStringLiteral("katman"), r ? r->katman : -1},
           {QStringLiteral("kullaniciId"), r ? r->kullaniciId : QString()},
           {QStringLiteral("ad"), r ? r->ad : QString()},
           {QStringLiteral("sonUdpIp"), r ? r->sonUdpIp : QString()},
           {QStringLiteral("sonUdpPort"), r ? r->sonUdpPort : 0}});
  } else if (komut == QLatin1String("foto") && c.istemci) {
    QFile kaynak(arg1);
    const QString hedef = ProfilFotoServisi::ornek.benimTamYolu();
    QDir().mkpath(QFileInfo(hedef).absolutePath());
    QFile::remove(hedef);
    if (kaynak.open(QIODevice::ReadOnly) && QFile::copy(arg1, hedef))
      c.istemci->profilFotoYukle(kaynak.readAll());
    _olay({{QStringLiteral("olay"), QStringLiteral("fotoGitti")}});
  } else if (komut == QLatin1String("turn") && c.istemci) {
    auto a = c.istemci->turnKimlikAl();
    auto b = c.istemci->turnKimlikAl();
    const std::optional<QJsonObject> ra = co_await a;
    const std::optional<QJsonObject> rb = co_await b;
    _olay({{QStringLiteral("olay"), QStringLiteral("turn")},
           {QStringLiteral("a"), ra ? QJsonValue(*ra) : QJsonValue()},
           {QStringLiteral("b"), rb ? QJsonValue(*rb) : QJsonValue()}});
  } else if (komut == QLatin1String("natport")) {
    auto g = c.tercihler->tamsayiYaz(QStringLiteral("nat_udp_port"), arg1.toLongLong());
    co_await g;
  } else if (komut == QLatin1String("nat-test") && c.istemci) {
    c.natPunchla = satir.section(u' ', 2, 2) != QLatin1String("yalniz");
    c.istemci->natTestIste(arg1);
  } else if (komut == QLatin1String("natadres") && c.nat) {
    auto g = c.nat->adresimiKesfetVeBildir();
    const std::optional<UdpAdres> a = co_await g;
    const QString ip = a ? a->ip : QStringLiteral("yok");
    const int port = a ? a->port : 0;
    _olay({{QStringLiteral("olay"), QStringLiteral("natAdres")}, {QStringLiteral("ip"), ip}, {QStringLiteral("port"), port}});
  } else if (komut == QLatin1String("yeniden") && c.istemci) {
    auto g = c.istemci->zorlaYenidenBagla();
    co_await g;
  } else if (komut == QLatin1String("kopru")) {
    _istemciYap(c);
    auto g = kopruBaslat(*c.istemci, c.ayarlar->cihazId());
    co_await g;
  } else if (satir.startsWith(u'{') && kopruSatiri(c.istemci.get(), satir)) {
  } else if (komut == QLatin1String("cik")) {
    QCoreApplication::quit();
  } else if (!komut.isEmpty()) {
    _olay({{QStringLiteral("olay"), QStringLiteral("hata")}, {QStringLiteral("metin"), satir}});
  }
}

// Commands run one after another: a line waits for the one before it.
QCoro::Task<void> _sirayla(AgCihazi &c) {
  if (std::exchange(c.mesgul, true))
    co_return;
  while (!c.bekleyen.empty()) {
    QString satir = c.bekleyen.front();
    c.bekleyen.erase(c.bekleyen.begin());
    auto g = _komut(c, satir);
    co_await g;
  }
  c.mesgul = false;
}

QCoro::Task<void> _baslat(AgCihazi &c) {
  c.tercihler = std::make_unique<TercihDeposu>(TercihDeposu::varsayilanYol());
  auto yukle = AyarlarServisi::yukle(*c.tercihler);
  c.ayarlar = co_await yukle;
  c.gizli = std::make_unique<GizliDepo>();
  c.db = std::make_unique<Veritabani>();
  _olay({{QStringLiteral("olay"), QStringLiteral("hazir")}, {QStringLiteral("cihazId"), c.ayarlar->cihazId()}});
  auto *okuyucu = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(okuyucu, &QSocketNotifier::activated, okuyucu, [&c, okuyucu] {
    char parca[4096];
    const ssize_t n = ::read(STDIN_FILENO, parca, sizeof parca);
    if (n <= 0) {
      okuyucu->setEnabled(false);
      c.bekleyen.push_back(QStringLiteral("cik"));
    } else {
      c.tampon.append(parca, n);
      qsizetype i;
      while ((i = c.tampon.indexOf('\n')) >= 0) {
        c.bekleyen.push_back(QString::fromUtf8(c.tampon.left(i)).trimmed());
        c.tampon.remove(0, i + 1);
      }
    }
    arkaPlandaBaslat(_sirayla(c), QStringLiteral("kavilo-ag"));
  });
}

} // namespace

int main(int argc, char **argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--ev") {
      const QByteArray ev = argv[i + 1];
      QDir().mkpath(QString::fromLocal8Bit(ev));
      qputenv("HOME", ev);
      qputenv("XDG_DATA_HOME", ev + "/.local/share");
      qputenv("XDG_CONFIG_HOME", ev + "/.config");
      qputenv("XDG_CACHE_HOME", ev + "/.cache");
    }
  }
  QCoreApplication uygulama(argc, argv);
  uygulamaKimliginiAyarla();
  AgCihazi c;
  arkaPlandaBaslat(_baslat(c), QStringLiteral("kavilo-ag"));
  const int sonuc = QCoreApplication::exec();
  c.senkron.reset();
  c.senkronYolu.reset();
  c.abonelikler.clear();
  c.nat.reset();
  c.isleyici.reset();
  c.istemci.reset();
  c.db.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  sizintiDenetle();
  return sonuc;
}
