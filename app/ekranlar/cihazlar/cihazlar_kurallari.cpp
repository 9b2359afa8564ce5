/*
 * Turns raw text and device lists into the decisions behind the devices page, keeping no state
 * between calls except one compiled pattern. An invitation is decoded first, then its optional LAN
 * address passes the same strict IPv4 and port checks that stand alone here. For the listing, the
 * search text is split into a mode sign and a query, and these decide which people, rows and
 * network devices survive. Two views of the rows run through the code: some rules skip rows whose
 * pairing is broken, others count every row as known.
 */
#include "ekranlar/cihazlar/cihazlar_kurallari.h"

#include "servisler/internet/internet_eslesme_servisi.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>

namespace kavilo {

// The pattern limits each part to three digits, so the later conversion cannot overflow; 999
// passes the pattern and fails the range check. Leading zeros are accepted and read as decimal.
bool ipv4MetniMi(const QString &metin) {
  static const QRegularExpression bicim(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
  const QRegularExpressionMatch m = bicim.match(metin);
  if (!m.hasMatch())
    return false;
  for (int i = 1; i <= 4; ++i) {
    const QString parca = m.captured(i);
    // \d also matches other scripts' digits: only ASCII ones make an address.
    for (QChar c : parca)
      if (c < u'0' || c > u'9')
        return false;
    if (parca.toInt() > 255)
      return false;
  }
  return true;
}

// Numbers go through text so one digit test covers both kinds: 8080.0 becomes "8080" and passes,
// while 80.5 and -1 fail on the dot and the minus. Booleans, null and objects give none.
std::optional<quint16> portOku(const QJsonValue &deger) {
  QString metin;
  if (deger.isString())
    metin = deger.toString();
  else if (deger.isDouble())
    metin = QString::number(deger.toDouble(), 'g', 17);
  else
    return std::nullopt;
  for (QChar c : metin)
    if (c < u'0' || c > u'9')
      return std::nullopt;
  bool tamam = false;
  const qlonglong p = metin.toLongLong(&tamam);
  // An empty text gets past the digit loop and is stopped here, as is a digit run too long for 64
  // bits, since the conversion reports failure for both.
  if (!tamam || p < 1 || p > 65535)
    return std::nullopt;
  return static_cast<quint16>(p);
}

DavetOkumasi davetOku(const QString &metin, const QString &kendiCihazId) {
  DavetOkumasi d;
  const std::optional<QJsonObject> o = InternetEslesmeServisi::davetiCoz(metin);
  if (!o)
    return d;
  d.cihazId = o->value(QStringLiteral("cihazId")).toString();
  // Tested before the other fields are read, so an own invitation carries just its id.
  if (d.cihazId == kendiCihazId) {
    d.durum = DavetOkumasi::Durum::kendi;
    return d;
  }
  d.durum = DavetOkumasi::Durum::gecerli;
  const QJsonValue ad = o->value(QStringLiteral("cihazAdi"));
  d.cihazAdi = ad.isString() ? ad.toString() : QStringLiteral("Cihaz");
  const QJsonValue ip = o->value(QStringLiteral("ip"));
  const QJsonValue kod = o->value(QStringLiteral("qr_kod"));
  const std::optional<quint16> port = portOku(o->value(QStringLiteral("port")));
  // The three LAN values are set together or not at all: a good address with port 70000 leaves all
  // of them unset, yet the invitation stays valid.
  if (ip.isString() && ipv4MetniMi(ip.toString()) && port && kod.isString() && !kod.toString().isEmpty()) {
    d.ip = ip.toString();
    d.port = port;
    d.kod = kod.toString();
  }
  return d;
}

// Length is measured after trimming, so " ab1 " counts three and gives none; spaces inside the
// text are kept.
std::optional<QString> eslesmeSifresi(const QString &metin) {
  const QString s = metin.trimmed();
  if (s.size() < 4)
    return std::nullopt;
  return s;
}

std::optional<QString> bildirilenAdTemizle(const QString &ad) {
  QString temiz;
  temiz.reserve(ad.size());
  for (QChar c : ad.trimmed())
    if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
      temiz += c;
  // Dropping invisible characters can expose spaces they had shielded at the ends, hence a second
  // trim. The third one, after the cut, removes a space the cut left last.
  temiz = temiz.trimmed();
  // Cut at a whole character (a surrogate pair is never split).
  while (temiz.toUtf8().size() > 63) {
    // Removing the low half of a pair leaves its high half, which goes too. Sixteen four-byte
    // emoji take 64 bytes, so one whole emoji is dropped and 60 bytes remain.
    temiz.chop(1);
    if (!temiz.isEmpty() && temiz.back().isHighSurrogate())
      temiz.chop(1);
  }
  temiz = temiz.trimmed();
  if (temiz.isEmpty())
    return std::nullopt;
  return temiz;
}

// A row with a blank name does not end the search for a label; the next source is used. Rows with
// a broken pairing still lend their name.
QString bekleyenIstekEtiketi(const QString &cihazId, const QString &gorunenAd, const std::vector<Cihaz> &cihazlar) {
  for (const Cihaz &c : cihazlar)
    if (c.cihazId == cihazId && !c.ad.trimmed().isEmpty())
      return c.ad.trimmed();
  if (!gorunenAd.isEmpty())
    return gorunenAd;
  if (cihazId.size() <= 8)
    return cihazId;
  return cihazId.left(8) + QStringLiteral("…");
}

PlatformIkonu platformIkonu(const QString &platform) {
  const QString p = platform.toLower();
  if (p == u"windows" || p == u"pc" || p == u"macos" || p == u"linux")
    return PlatformIkonu::bilgisayar;
  if (p == u"ios")
    return PlatformIkonu::iphone;
  return PlatformIkonu::telefon;
}

// Differs from the row icons: "macos" and "linux" are generic here, and "tablet" has its own icon
// instead of the phone.
PlatformIkonu kendiHesapIkonu(const QString &platform) {
  const QString p = platform.toLower();
  if (p == u"pc" || p == u"windows")
    return PlatformIkonu::bilgisayar;
  if (p == u"tablet")
    return PlatformIkonu::tablet;
  if (p == u"telefon")
    return PlatformIkonu::telefon;
  return PlatformIkonu::genel;
}

QList<BulunanCihaz> kendiHesapCihazlari(const BulunanKullanici &hesap, const std::vector<Cihaz> &cihazlar,
                                        const QString &kendiId) {
  QList<BulunanCihaz> l;
  for (const BulunanCihaz &c : hesap.cihazlar) {
    // This device is in its own account's list, but it is no peer to pair with.
    if (c.cihazId.isEmpty() || c.cihazId == kendiId)
      continue;
    // Any row hides the device, even one whose pairing is broken.
    if (std::any_of(cihazlar.begin(), cihazlar.end(), [&](const Cihaz &r) { return r.cihazId == c.cihazId; }))
      continue;
    l.append(c);
  }
  return l;
}

OgeHucreTuru ogeHucreTuru(const Oge &oge, bool thumbnailDosyasiVar) {
  if (!oge.thumbnailYolu.isEmpty() && thumbnailDosyasiVar)
    return OgeHucreTuru::dosya;
  if (!oge.cihazId.isEmpty())
    return OgeHucreTuru::uzak;
  return OgeHucreTuru::yerel;
}

// Looks at the very first character, so a leading space hides the mode; callers pass trimmed text.
QString aramaModu(const QString &metin) {
  if (metin.isEmpty())
    return {};
  const QChar ilk = metin.front();
  if (ilk == u'@' || ilk == u'/' || ilk == u'#')
    return QString(ilk);
  return {};
}

// "@ ali" gives "ali"; without a mode sign the whole text is the query.
QString aramaSorgusu(const QString &metin) { return (aramaModu(metin).isEmpty() ? metin : metin.mid(1)).trimmed(); }

QSet<QString> eslesmisKumesi(const std::vector<Cihaz> &cihazlar) {
  QSet<QString> s;
  s.reserve(qsizetype(cihazlar.size()));
  for (const Cihaz &c : cihazlar)
    if (!c.eslesmeKoptu)
      s.insert(c.cihazId);
  return s;
}

std::optional<Cihaz> eslesmisCihaz(const std::vector<Cihaz> &cihazlar, const QString &cihazId) {
  for (const Cihaz &c : cihazlar)
    if (c.cihazId == cihazId && !c.eslesmeKoptu)
      return c;
  return std::nullopt;
}

// Handles are compared case-sensitively, and an empty one never matches, so rows without a handle
// cannot stand for a person without one.
std::optional<Cihaz> kullaniciCihazi(const std::vector<Cihaz> &cihazlar, const QString &kullaniciAdi) {
  for (const Cihaz &c : cihazlar)
    if (!c.eslesmeKoptu && !c.kullaniciAdi.isEmpty() && c.kullaniciAdi == kullaniciAdi)
      return c;
  return std::nullopt;
}

QList<BulunanKullanici> gosterilecekKisiler(const QString &mod, const QString &sorgu,
                                            const QList<BulunanKullanici> &bulunanlar,
                                            const std::vector<Cihaz> &cihazlar) {
  if (mod == u"@")
    return bulunanlar;
  if (!mod.isEmpty() || sorgu.size() < 3 || bulunanlar.isEmpty())
    return {};
  const QSet<QString> eslesmis = eslesmisKumesi(cihazlar);
  QList<BulunanKullanici> l;
  // A person with one paired and one unpaired device stays listed; one with no devices at all is
  // dropped here, though mode "@" would show them.
  for (const BulunanKullanici &k : bulunanlar)
    if (std::any_of(k.cihazlar.begin(), k.cihazlar.end(),
                    [&](const BulunanCihaz &c) { return !eslesmis.contains(c.cihazId); }))
      l.append(k);
  return l;
}

QString kisiEtiketi(const BulunanKullanici &k) { return k.kullaniciAdi.isEmpty() ? k.isim : u'@' + k.kullaniciAdi; }

QList<KesifCihaz> listelenecekKesifler(const QList<KesifCihaz> &kesif, const QString &kendiId,
                                       const std::vector<Cihaz> &cihazlar) {
  if (kesif.isEmpty())
    return {};
  QSet<QString> bilinen;
  bilinen.reserve(qsizetype(cihazlar.size()));
  for (const Cihaz &c : cihazlar)
    bilinen.insert(c.cihazId);
  QList<KesifCihaz> l;
  for (const KesifCihaz &k : kesif)
    if (k.id != kendiId && !bilinen.contains(k.id))
      l.append(k);
  return l;
}

namespace {

bool _icerir(const QString &metin, const QString &filtre) {
  return filtre.isEmpty() || metin.contains(filtre, Qt::CaseInsensitive);
}

} // namespace

QStringList adresSorgulanacaklar(const std::vector<Cihaz> &cihazlar, const QSet<QString> &lanIdleri,
                                 const std::function<bool(const QString &)> &yakindaSoruldu) {
  QStringList l;
  // The callback may be empty, which means nothing was asked recently; it runs last, just for ids
  // that passed the other tests.
  for (const Cihaz &c : cihazlar)
    if (!c.cihazId.isEmpty() && !lanIdleri.contains(c.cihazId) && !(yakindaSoruldu && yakindaSoruldu(c.cihazId)))
      l << c.cihazId;
  return l;
}

RehberListesi rehberListesi(const SayfaDurumu &d) {
  RehberListesi r;
  const QString mod = aramaModu(d.sorguMetni);
  const QString q = aramaSorgusu(d.sorguMetni);
  r.sadeceSonuclar = mod == u"/" || mod == u"#";
  r.kisiler = gosterilecekKisiler(mod, q, d.kisiler, d.cihazlar);
  // Results already present suppress the ring, even while a search is running.
  r.kisilerYukleniyor = d.kullaniciAramasiSuruyor && r.kisiler.isEmpty();
  r.eslesmisGizli = mod == u"@" && !r.kisiler.isEmpty();
  // Typing any query falls back from cards to rows.
  r.klasorKipi = d.klasorKipi && q.isEmpty() && !r.sadeceSonuclar;
  r.albumler = mod == u"#" && d.albumSayisi > 0;
  r.ogeler = d.ogeSayisi > 0;
  if (r.sadeceSonuclar && !r.albumler && !r.ogeler)
    r.bosAnahtar = q.isEmpty() ? QStringLiteral("cihazlar_arama_yaz") : QStringLiteral("cihazlar_arama_sonuc_yok");
  // Leaves the row and network lists empty in these modes.
  if (r.sadeceSonuclar)
    return r;
  const QString filtre = q;
  // The lower-cased names once per device, not once per comparison.
  std::vector<std::pair<QString, const Cihaz *>> sira;
  // Holds pointers into the caller's rows, valid because that list is not changed before the
  // copies below.
  sira.reserve(d.cihazlar.size());
  for (const Cihaz &c : d.cihazlar)
    if (_icerir(c.ad, filtre) || (!c.kullaniciAdi.isEmpty() && _icerir(c.kullaniciAdi, filtre)))
      sira.emplace_back(c.ad.toLower(), &c);
  // Stable, so rows with equal lower-cased names keep their row order.
  std::stable_sort(sira.begin(), sira.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  r.eslesmisler.reserve(sira.size());
  for (const auto &[ad, c] : sira)
    r.eslesmisler.push_back(*c);
  for (const KesifCihaz &k : listelenecekKesifler(d.kesifler, d.kendiId, d.cihazlar))
    if (_icerir(k.ad, filtre))
      r.agdakiler.append(k);
  return r;
}

// The most basic lack wins: without the LAN service, the other two flags are not looked at.
QString agBolumuBosAnahtari(bool lanServisi, bool yerelAdres, bool mdns) {
  if (!lanServisi)
    return QStringLiteral("cihazlar_ag_hizmeti_yok");
  if (!yerelAdres)
    return QStringLiteral("cihazlar_ag_yok");
  return mdns ? QStringLiteral("cihazlar_ag_bos") : QStringLiteral("cihazlar_ag_mdns_yok");
}

} // namespace kavilo
