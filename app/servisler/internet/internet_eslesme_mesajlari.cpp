// The dispatcher of InternetEslesmeServisi: every frame the signalling server sends, by
// its `tip`, onto a stream, a reply slot or the service's state.
//
// Field rules of every message: texts are JSON strings, flags booleans, numbers numbers
// (an integer taken with its fraction cut off); a missing or null field takes its
// default (a flag: false); a field of the wrong type stops its handler there (what was
// done before stays); extra fields are ignored.

#include "servisler/internet/internet_eslesme_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/saat.h"
#include "servisler/internet/internet_nat_test_servisi.h"
#include "servisler/internet/surum_kontrol_servisi.h"
#include "servisler/lan_ag/son_bilinen_baglanti.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace kavilo {

namespace {

// The wrong type of one field: its handler stops.
struct AlanTuruHatasi {};

std::optional<QString> _metinVeyaYok(const QJsonObject &m, const char *ad) {
  const QJsonValue d = m.value(QLatin1String(ad));
  if (d.isUndefined() || d.isNull())
    return std::nullopt;
  if (!d.isString())
    throw AlanTuruHatasi{};
  return d.toString();
}

QString _metin(const QJsonObject &m, const char *ad, const QString &varsayilan = {}) {
  return _metinVeyaYok(m, ad).value_or(varsayilan);
}

bool _bayrak(const QJsonObject &m, const char *ad) {
  const QJsonValue d = m.value(QLatin1String(ad));
  if (d.isUndefined() || d.isNull())
    return false;
  if (!d.isBool())
    throw AlanTuruHatasi{};
  return d.toBool();
}

std::optional<qint64> _sayiVeyaYok(const QJsonObject &m, const char *ad) {
  const QJsonValue d = m.value(QLatin1String(ad));
  if (d.isUndefined() || d.isNull())
    return std::nullopt;
  if (!d.isDouble() || !std::isfinite(d.toDouble()))
    throw AlanTuruHatasi{};
  return static_cast<qint64>(std::trunc(d.toDouble()));
}

QJsonArray _diziVeyaBos(const QJsonObject &m, const char *ad) {
  const QJsonValue d = m.value(QLatin1String(ad));
  if (d.isUndefined() || d.isNull())
    return {};
  if (!d.isArray())
    throw AlanTuruHatasi{};
  return d.toArray();
}

QJsonObject _nesne(const QJsonValue &d) {
  if (!d.isObject())
    throw AlanTuruHatasi{};
  return d.toObject();
}

// An endpoint {ip, port} (udpAdresiOku: a numeric text serves as the port); a field that
// is no object stops its handler, one without a usable ip or port reads as none.
std::optional<UdpAdres> _udp(const QJsonObject &m, const char *ad) {
  const QJsonValue d = m.value(QLatin1String(ad));
  if (d.isUndefined() || d.isNull())
    return std::nullopt;
  return udpAdresiOku(_nesne(d));
}

BulunanKullanici _kullanici(const QJsonObject &o) {
  BulunanKullanici k;
  k.kullaniciId = _metin(o, "kullaniciId");
  k.kullaniciAdi = _metin(o, "kullaniciAdi");
  k.isim = _metin(o, "isim");
  k.profilFotoVar = _bayrak(o, "profilFotoVar");
  for (const QJsonValue &c : _diziVeyaBos(o, "cihazlar")) {
    const QJsonObject co = _nesne(c);
    k.cihazlar.append({_metin(co, "cihazId"), _metin(co, "ad"), _metin(co, "platform"), _bayrak(co, "cevrimici")});
  }
  return k;
}

// The layer of a pairing category; an unknown text is a friend, the least trusted.
int _katman(const QString &kategori) {
  if (kategori == QLatin1String("kendim"))
    return 0;
  if (kategori == QLatin1String("aile") || kategori == QLatin1String("ailem"))
    return 1;
  return 2;
}

int _katmanSinirla(int k) { return k >= 0 && k <= 2 ? k : 2; }

// Reply kinds whose answer is the whole message, completing the slot of their kind.
bool _yanitTipi(const QString &tip) {
  static const QSet<QString> tipler{QStringLiteral("kullanici_adi_sonuc"),    QStringLiteral("google_hesap_sonuc"),
                                    QStringLiteral("oturum_yenile_sonuc"),    QStringLiteral("hesap_sonuc"),
                                    QStringLiteral("hesap_giris_sonuc"),      QStringLiteral("hesap_sil_sonuc"),
                                    QStringLiteral("sifre_degistir_sonuc"),   QStringLiteral("google_bagla_sonuc"),
                                    QStringLiteral("hesap_durum"),            QStringLiteral("telefon_degistir_sonuc"),
                                    QStringLiteral("cihaz_sil_sonuc"),        QStringLiteral("cihazlarim_sonuc"),
                                    QStringLiteral("eslesme_ayar_sonuc")};
  return tipler.contains(tip);
}

} // namespace

void InternetEslesmeServisi::yanitYuvasiTamamla(const QString &tip, std::optional<QJsonObject> deger) {
  std::shared_ptr<YanitYuvasi> y = yanitYuvalari_.take(tip);
  if (y)
    y->tamamla(std::move(deger));
}

void InternetEslesmeServisi::mesajGeldi(const QString &metin) {
  sonMesajZamani_ = saat().simdiMs();
  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(metin.toUtf8(), &hata);
  if (hata.error != QJsonParseError::NoError || !belge.isObject())
    return;
  const QJsonObject m = belge.object();
  const QJsonValue tipDegeri = m.value(QStringLiteral("tip"));
  if (!tipDegeri.isString())
    return;
  const QString tip = tipDegeri.toString();
  try {
    if (tip == QLatin1String("nabiz_yanit")) {
      // only a sign of life
    } else if (tip == QLatin1String("eslesme_istegi_geldi")) {
      GelenEslesmeIstegi g;
      const std::optional<QString> id = _metinVeyaYok(m, "eslesmeId");
      const std::optional<QString> gonderen = _metinVeyaYok(m, "gonderenCihazId");
      if (!id || !gonderen)
        return;
      g.eslesmeId = *id;
      g.gonderenCihazId = *gonderen;
      g.gonderenKullaniciId = _metin(m, "gonderenKullaniciId");
      g.gonderenKullaniciAdi = _metin(m, "gonderenKullaniciAdi");
      g.gonderenHandle = _metin(m, "gonderenHandle");
      g.kategori = _metin(m, "kategori", QStringLiteral("kendim"));
      g.hesapKurtarma = m.value(QStringLiteral("hesapKurtarma")) == QJsonValue(true);
      g.sifreOzet = _metin(m, "sifreOzet");
      g.zaman = _sayiVeyaYok(m, "zaman").value_or(0);
      gelenIstekler_.yayinla(g);
    } else if (tip == QLatin1String("eslesme_iptal_geldi")) {
      if (const std::optional<QString> id = _metinVeyaYok(m, "eslesmeId"))
        eslesmeIptalleri_.yayinla(*id);
    } else if (tip == QLatin1String("eslesme_sonuc")) {
      eslesmeSonucuIsle(m);
    } else if (tip == QLatin1String("ad_bildir_geldi")) {
      const std::optional<QString> gonderen = _metinVeyaYok(m, "gonderenCihazId");
      const std::optional<QString> ad = _metinVeyaYok(m, "yeniAd");
      if (gonderen && ad)
        adBildirimleri_.yayinla({*gonderen, *ad});
    } else if (tip == QLatin1String("profil_bildir_geldi")) {
      if (const std::optional<QString> gonderen = _metinVeyaYok(m, "gonderenCihazId"))
        profilBildirimleri_.yayinla(*gonderen);
    } else if (tip == QLatin1String("ag_degisti_bildir_geldi")) {
      if (const std::optional<QString> gonderen = _metinVeyaYok(m, "gonderenCihazId"))
        agDegistiBildirimleri_.yayinla(*gonderen);
    } else if (tip == QLatin1String("kullanici_bilgi_sonuc")) {
      kullaniciBilgiSonucu(m);
    } else if (tip == QLatin1String("maske_katalog_sonuc")) {
      // no request of the program waits for it
    } else if (tip == QLatin1String("turn_kimlik_sonuc")) {
      if (turnYuvasi_) {
        const bool ok = _bayrak(m, "ok");
        std::shared_ptr<YanitYuvasi> y = std::exchange(turnYuvasi_, nullptr);
        y->tamamla(ok ? std::optional<QJsonObject>(m) : std::nullopt);
      }
    } else if (tip == QLatin1String("nat_test_istegi_geldi")) {
      if (const std::optional<QString> gonderen = _metinVeyaYok(m, "gonderenCihazId"))
        natTestIstekleri_.yayinla({*gonderen, _udp(m, "gonderenUdp")});
    } else if (tip == QLatin1String("nat_test_karsi_udp")) {
      natTestKarsiUdp_.yayinla({_metin(m, "hedefCihazId"), _udp(m, "udp")});
    } else if (tip == QLatin1String("cihaz_cevrimici")) {
      const std::optional<QString> id = _metinVeyaYok(m, "cihazId");
      if (id && !id->isEmpty())
        durumYayinla({*id, true, false, false, std::nullopt});
    } else if (tip == QLatin1String("adres_yaniti")) {
      const std::optional<QString> id = _metinVeyaYok(m, "cihazId");
      if (!id)
        return;
      CevrimiciDurumu d;
      d.cihazId = *id;
      d.cevrimici = _bayrak(m, "cevrimici");
      d.uyuyor = _bayrak(m, "uyuyor");
      d.ayniAgda = _bayrak(m, "ayniAgda");
      if (const std::optional<QString> ip = _metinVeyaYok(m, "yerelIp"))
        d.yerelIp = ip->trimmed();
      _sayiVeyaYok(m, "yerelPort"); // checked, not kept
      durumYayinla(d);
    } else if (tip == QLatin1String("webrtc_sinyal_geldi")) {
      const std::optional<QString> gonderen = _metinVeyaYok(m, "gonderenCihazId");
      const QJsonValue veri = m.value(QStringLiteral("veri"));
      if (!gonderen || !veri.isObject())
        return;
      webrtcSinyalleri_.yayinla({*gonderen, veri.toObject()});
    } else if (tip == QLatin1String("kullanici_ara_sonuc")) {
      QList<BulunanKullanici> liste;
      for (const QJsonValue &k : _diziVeyaBos(m, "sonuclar"))
        liste.append(_kullanici(_nesne(k)));
      kullaniciAramaSonuclari_.yayinla(liste);
    } else if (tip == QLatin1String("kullanici_adi_kontrol_sonuc") || tip == QLatin1String("telefon_kontrol_sonuc")) {
      // no request of the program waits for them
    } else if (tip == QLatin1String("kayit_onay")) {
      oturumAl(m);
      if (_bayrak(m, "oturumGecersiz"))
        oturumGecersiz_.ayarla(true);
    } else if (tip == QLatin1String("oturum_anahtari")) {
      oturumAl(m);
      if (benimseYuvasi_ && !benimseYuvasi_->yanitlandiMi())
        benimseYuvasi_->tamamla(m);
    } else if (_yanitTipi(tip)) {
      if (tip == QLatin1String("hesap_sonuc") || tip == QLatin1String("hesap_giris_sonuc"))
        oturumAl(m);
      yanitYuvasiTamamla(tip, m);
    } else if (tip == QLatin1String("sunucu_mesaji")) {
      sunucuMesajlari_.yayinla({_metin(m, "baslik"), _metin(m, "govde")});
    } else if (tip == QLatin1String("yeni_surum_var")) {
      const std::optional<qint64> kod = _sayiVeyaYok(m, "kod");
      if (!kod)
        return;
      YeniSurumBildirimi y;
      y.kod = *kod;
      y.ad = _metin(m, "ad", QStringLiteral("beta ") + QString::number(*kod));
      _metinVeyaYok(m, "indirmeLinki");
      y.indirmeLinki = SurumKontrolServisi::linkSec(m);
      y.zorunlu = _bayrak(m, "zorunlu");
      yeniSurumBildirimleri_.yayinla(y);
    } else if (tip == QLatin1String("profil_foto_degisti")) {
      kendiProfilFotoDegisti_.yayinla(std::monostate{});
    }
  } catch (const AlanTuruHatasi &) {
    // A field of the wrong type: the handler stopped there; the connection stays.
  }
}

void InternetEslesmeServisi::eslesmeSonucuIsle(const QJsonObject &m) {
  const bool kurtarma = _bayrak(m, "kurtarma");
  const QString durum = _metin(m, "durum", QStringLiteral("reddedildi"));
  if (kurtarma && durum != QLatin1String("onaylandi"))
    return;
  const std::optional<QString> r = _metinVeyaYok(m, "yanitlayanCihazId");
  const std::optional<QString> u = _metinVeyaYok(m, "yanitlayanKullaniciId");
  if (r)
    sifreOzetleri_.remove(*r);
  const std::optional<QString> kategori = _metinVeyaYok(m, "kategori");
  const bool son = durum != QLatin1String("beklemede");
  // The category of the own request the answer is for; the answer's layer is never more
  // trusted than what was asked.
  std::optional<int> istenen;
  if (r && bekleyenBul(*r))
    istenen = _katmanSinirla(*bekleyenBul(*r));
  else if (u && !u->isEmpty() && bekleyenBul(*u))
    istenen = _katmanSinirla(*bekleyenBul(*u));
  int katman = 2;
  if (kategori)
    katman = istenen ? std::max(_katman(*kategori), *istenen) : _katman(*kategori);
  else if (istenen)
    katman = *istenen;
  // A final answer ends the request under either id; a waiting one leaves it pending.
  // One that names no responder (the server refused it over its limit) ends the
  // request to the device it was for.
  const std::optional<QString> hedef = _metinVeyaYok(m, "hedefCihazId");
  if (son) {
    if (r)
      bekleyenKaldir(*r);
    if (u && !u->isEmpty())
      bekleyenKaldir(*u);
    if (!r && (!u || u->isEmpty()) && hedef && !hedef->isEmpty()) {
      bekleyenKaldir(*hedef);
      sifreOzetleri_.remove(*hedef);
    }
  }
  bekleyenYayinla();
  EslesmeSonucInternet s;
  s.durum = durum;
  s.yanitlayanCihazId = r;
  s.yanitlayanKullaniciId = u;
  s.yanitlayanCihazAdi = _metinVeyaYok(m, "yanitlayanCihazAdi");
  s.yanitlayanHandle = _metinVeyaYok(m, "yanitlayanHandle");
  s.guvenToken = _metinVeyaYok(m, "guvenToken");
  s.sebep = _metinVeyaYok(m, "sebep");
  s.hedefCihazId = hedef;
  _metinVeyaYok(m, "eslesmeId"); // read, not kept
  s.katman = katman;
  s.istenenKatman = istenen;
  eslesmeSonuclari_.yayinla(s);
}

void InternetEslesmeServisi::durumYayinla(const CevrimiciDurumu &d) {
  const qint64 simdi = saat().simdiMs();
  sunucuDurumlari_.insert(d.cihazId, {d.cevrimici, simdi, d.uyuyor});
  tazeDurumlar_.insert(d.cihazId, {d, simdi});
  // The last known connection: online through the server, asleep there, or neither.
  SonBilinenBaglanti::kaydet(d.cihazId, d.cevrimici ? 2 : (d.uyuyor ? 3 : 0));
  cevrimiciDurumlari_.yayinla(d);
}

void InternetEslesmeServisi::kullaniciBilgiSonucu(const QJsonObject &m) {
  const QString hedef = _metin(m, "hedefCihazId");
  const QString kullanici = _metin(m, "kullaniciId");
  QString anahtar;
  if (!hedef.isEmpty())
    anahtar = QStringLiteral("cihaz:") + hedef;
  else if (!kullanici.isEmpty())
    anahtar = kullanici;
  else
    return;
  std::shared_ptr<YanitYuvasi> y = kullaniciBilgiBekleyenleri_.take(anahtar);
  if (!y || y->yanitlandiMi())
    return;
  const bool bulunamadi = _bayrak(m, "bulunamadi");
  y->tamamla(bulunamadi ? std::nullopt : std::optional<QJsonObject>(m));
}

} // namespace kavilo
