/*
 * Reads the status strings of conversation records and fills one plain struct per balloon, with no
 * state kept between calls beyond constant lookup tables. An item row goes through ogeBalonu,
 * which sums its records in one pass, then takes its colour and icon from the outgoing colour
 * rules, or from per-member totals in a group send. The single-record balloons each map the status
 * to their own texts and buttons, so one status such as `indirildi` reads as downloaded, accepted
 * or joined depending on the kind. Text fields taken from records pass through guvenliSatir before
 * they reach a struct.
 */
#include "ekranlar/iletisim/iletisim_balonlari.h"

#include "l10n/app_l10n.h"
#include "l10n/tarih_bicim.h"
#include "widgets/bicimleyiciler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace {

// Localisation keys in this code are ASCII literals, so Latin-1 conversion is exact.
QString _t(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

// Any direction other than `giden` is handled as incoming.
bool _gidenMi(const IletisimKaydi &k) { return k.yon == u"giden"; }

// A status this version knows; an unknown one counts as still being sent.
bool _bilinenDurum(const QString &d) {
  // Built once on first use; a status missing from this set never counts as reached.
  static const QSet<QString> bilinen{QStringLiteral("gonderiliyor"), QStringLiteral("bekliyor"),
                                     QStringLiteral("ulasti"),       QStringLiteral("indiriliyor"),
                                     QStringLiteral("indirildi"),    QStringLiteral("reddedildi"),
                                     QStringLiteral("silindi"),      QStringLiteral("kapatildi"),
                                     QStringLiteral("suresi_doldu"), QStringLiteral("hata")};
  return bilinen.contains(d);
}

// Failed and closed statuses also count as reached, since they are known and past sending. A
// caller that must tell failure apart has to test basarisizDurum first, as the two colour
// functions do.
bool _ulasti(const QString &d) { return d != u"gonderiliyor" && _bilinenDurum(d); }

// Broken JSON, or JSON whose top level is an array, gives an empty object, so every later field
// lookup simply finds nothing.
QJsonObject _nesne(const QString &icerik) {
  const QJsonDocument d = QJsonDocument::fromJson(icerik.toUtf8());
  return d.isObject() ? d.object() : QJsonObject();
}

// A missing field and one of another type both come out empty; a number is not converted to text.
QString _metinAlani(const QJsonObject &o, const char *ad) {
  const QJsonValue v = o.value(QLatin1String(ad));
  return v.isString() ? v.toString() : QString();
}

// An icon of several emoji shows its first; any other text stays whole.
QString _ilkKume(const QString &metin) {
  // The first UTF-16 unit decides: "AB" starts below 0x2000 and stays whole, while an emoji beyond
  // the basic plane starts with a surrogate and goes on to be cut.
  if (metin.isEmpty() || (metin.front().unicode() < 0x2000 && !metin.front().isSurrogate()))
    return metin;
  // Grapheme boundaries keep a joined or skin-toned emoji in one piece, where cutting by code
  // units would split it.
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, metin);
  const qsizetype son = f.toNextBoundary();
  // The finder returns -1 when it finds no boundary; the text is then kept whole.
  return son > 0 ? metin.left(son) : metin;
}

// Recipients of a group send: per member, whether every copy is downloaded and whether
// any copy is past `gonderiliyor`.
struct AliciDurumu {
  // Members are counted, not records: `alici` all of them, `indiren` those with every copy
  // downloaded, `ulasilan` those with at least one copy reached.
  int alici = 0, indiren = 0, ulasilan = 0;
};

// Folds the copies by member id. With A holding `indirildi` and `ulasti`, and B holding one
// `indirildi`, the result is alici 2, indiren 1, ulasilan 2.
AliciDurumu _alicilar(const std::vector<IletisimKaydi> &kayitlar) {
  QHash<QString, std::pair<bool, bool>> uyeler; // id → (all downloaded, any reached)
  QStringList sira;
  for (const IletisimKaydi &k : kayitlar) {
    auto it = uyeler.find(k.esCihazId);
    if (it == uyeler.end()) {
      // True and false are the neutral starts for the "all" and "any" folds below, so the first
      // copy alone decides the member's initial state.
      it = uyeler.insert(k.esCihazId, {true, false});
      sira << k.esCihazId;
    }
    it->first = it->first && k.durum == u"indirildi";
    it->second = it->second || _ulasti(k.durum);
  }
  AliciDurumu d;
  d.alici = static_cast<int>(sira.size());
  for (const auto &[hepsi, biri] : std::as_const(uyeler)) {
    d.indiren += hepsi ? 1 : 0;
    d.ulasilan += biri ? 1 : 0;
  }
  return d;
}

} // namespace

// Names are unique per action, unlike the text keys of dugmeAnahtari. The switch has no default,
// so a compiler can warn when a new action is left out; the empty return serves only values
// outside the enum.
QString dugmeAdi(BalonDugmesi d) {
  switch (d) {
  case BalonDugmesi::indir:
    return QStringLiteral("indir");
  case BalonDugmesi::reddet:
    return QStringLiteral("reddet");
  case BalonDugmesi::tekrarGonder:
    return QStringLiteral("tekrar_gonder");
  case BalonDugmesi::albumReddet:
    return QStringLiteral("album_reddet");
  case BalonDugmesi::albumKabul:
    return QStringLiteral("album_kabul");
  case BalonDugmesi::albumKapat:
    return QStringLiteral("album_kapat");
  case BalonDugmesi::eslesmeEngelle:
    return QStringLiteral("eslesme_engelle");
  case BalonDugmesi::eslesmeReddet:
    return QStringLiteral("eslesme_reddet");
  case BalonDugmesi::eslesmeKabul:
    return QStringLiteral("eslesme_kabul");
  case BalonDugmesi::eslesmeGeriCek:
    return QStringLiteral("eslesme_geri_cek");
  case BalonDugmesi::grupKabul:
    return QStringLiteral("grup_kabul");
  case BalonDugmesi::grupReddet:
    return QStringLiteral("grup_reddet");
  }
  return {};
}

// The four decline actions share one text, so the key cannot be used to tell buttons apart.
QString dugmeAnahtari(BalonDugmesi d) {
  switch (d) {
  case BalonDugmesi::indir:
    return QStringLiteral("iletisim_indir");
  case BalonDugmesi::reddet:
  case BalonDugmesi::albumReddet:
  case BalonDugmesi::eslesmeReddet:
  case BalonDugmesi::grupReddet:
    return QStringLiteral("iletisim_reddet");
  case BalonDugmesi::tekrarGonder:
    return QStringLiteral("iletisim_tekrar_gonder");
  case BalonDugmesi::albumKabul:
    return QStringLiteral("iletisim_album_kabul");
  case BalonDugmesi::albumKapat:
    return QStringLiteral("iletisim_album_kapat");
  case BalonDugmesi::eslesmeEngelle:
    return QStringLiteral("iletisim_engelle");
  case BalonDugmesi::eslesmeKabul:
    return QStringLiteral("iletisim_eslesme_kabul");
  case BalonDugmesi::eslesmeGeriCek:
    return QStringLiteral("iletisim_eslesme_geri_cek");
  case BalonDugmesi::grupKabul:
    return QStringLiteral("grup_kabul");
  }
  return {};
}

// `kapatildi` and `silindi` are not failures, so closing an album or deleting a record does not
// turn a balloon red.
bool basarisizDurum(const QString &durum) {
  return durum == u"reddedildi" || durum == u"suresi_doldu" || durum == u"hata";
}

// The order is the rule: one failed record makes the whole row red even if the rest are
// downloaded, green needs all of them, blue only one that is past sending. An empty list satisfies
// all_of and comes out green.
QRgb gidenRengi(const std::vector<IletisimKaydi> &kayitlar) {
  if (std::any_of(kayitlar.begin(), kayitlar.end(), [](const IletisimKaydi &k) { return basarisizDurum(k.durum); }))
    return balon_renk::kirmizi;
  if (std::all_of(kayitlar.begin(), kayitlar.end(), [](const IletisimKaydi &k) { return k.durum == u"indirildi"; }))
    return balon_renk::yesil;
  if (std::any_of(kayitlar.begin(), kayitlar.end(), [](const IletisimKaydi &k) { return _ulasti(k.durum); }))
    return balon_renk::mavi;
  return balon_renk::gri;
}

// One member's failure does not colour the whole send: with one `reddedildi` and two `indirildi`
// the result is green, where gidenRengi would give red. Red needs every copy failed.
QRgb grupGidenRengi(const std::vector<IletisimKaydi> &kayitlar) {
  if (!kayitlar.empty() &&
      std::all_of(kayitlar.begin(), kayitlar.end(), [](const IletisimKaydi &k) { return basarisizDurum(k.durum); }))
    return balon_renk::kirmizi;
  // Failed copies leave the vote here; this also matters for blue, because _ulasti would count
  // them as reached.
  std::vector<const IletisimKaydi *> kalan;
  for (const IletisimKaydi &k : kayitlar)
    if (!basarisizDurum(k.durum))
      kalan.push_back(&k);
  // After the red test `kalan` can be empty only if there were no records at all; the guard sends
  // that case to grey instead of green.
  if (!kalan.empty() &&
      std::all_of(kalan.begin(), kalan.end(), [](const IletisimKaydi *k) { return k->durum == u"indirildi"; }))
    return balon_renk::yesil;
  if (std::any_of(kalan.begin(), kalan.end(), [](const IletisimKaydi *k) { return _ulasti(k->durum); }))
    return balon_renk::mavi;
  return balon_renk::gri;
}

// The count switches meaning at the first full download: three members all reached give "3/3", and
// once one of them has everything it becomes "1/3".
QString grupOzeti(const std::vector<IletisimKaydi> &kayitlar) {
  const AliciDurumu d = _alicilar(kayitlar);
  return QStringLiteral("%1/%2").arg(d.indiren >= 1 ? d.indiren : d.ulasilan).arg(d.alici);
}

// Works unit by unit. Surrogates and joiners are not in the control category, so emoji sequences
// pass through unchanged.
QString guvenliSatir(const QString &metin) {
  QString s;
  s.reserve(metin.size());
  for (const QChar c : metin) {
    const char16_t u = c.unicode();
    // Embeddings, overrides and isolates could reorder the text around them, so each is spelled
    // out: 0x202E becomes "‹U+202E›".
    if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) {
      s += QStringLiteral("\u2039U+") + QString::number(u, 16).toUpper() + QStringLiteral("\u203A");
      continue;
    }
    // Must come before the control test below, which would drop line feeds and tabs and run the
    // words together. A CR LF pair gives two blanks.
    if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x2028 || u == 0x2029 || u == 0x85) {
      s += u' ';
      continue;
    }
    if (c.category() == QChar::Other_Control)
      continue;
    s += c;
  }
  return s;
}

QString kayitYolu(const IletisimKaydi &k) { return k.tasinanYol.isEmpty() ? k.yerelYol : k.tasinanYol; }

// Only the status and path are tested, without touching the disk; whether the file exists is
// answered by the `hazir` set in ogeBalonu.
bool hazirAdayi(const IletisimKaydi &k) {
  if (!_gidenMi(k) && k.durum != u"indirildi")
    return false;
  return !kayitYolu(k).isEmpty();
}

// The first loop gathers flags and id lists, then the grid, ring and buttons follow from them. A
// group send returns early with per-member colour and count; other rows go on to the plain status
// texts.
OgeBalonBilgisi ogeBalonu(const IletisimSatiri &satir, bool grup, const QHash<QString, double> &ilerleme,
                          const QSet<QString> &hazir) {
  OgeBalonBilgisi b;
  const std::vector<IletisimKaydi> &kayitlar = satir.kayitlar;
  const bool giden = satir.giden;
  const int n = static_cast<int>(kayitlar.size());
  b.gruptaGiden = giden && grup;
  bool indiriliyor = false, reddedildi = false, basarisiz = false;
  qint64 toplam = 0;
  for (const IletisimKaydi &k : kayitlar) {
    // A negative size counts as zero, so it cannot shrink the total.
    toplam += std::max<qint64>(k.boyut, 0);
    if (hazirAdayi(k) && hazir.contains(k.id))
      b.hazirlar << k.id;
    // An incoming `bekliyor` record is either still to be answered (listed here) or already
    // requested, which the next test counts as downloading. It is never both.
    if (!giden && k.durum == u"bekliyor" && !k.indirIstendi)
      b.bekleyenler << k.id;
    if (k.durum == u"indiriliyor" || (!giden && k.durum == u"bekliyor" && k.indirIstendi))
      indiriliyor = true;
    if (!grup && k.durum == u"reddedildi")
      reddedildi = true;
    // Set only for outgoing rows outside groups, so the retry button below can never appear on
    // incoming or group balloons.
    if (giden && !grup && (k.durum == u"suresi_doldu" || k.durum == u"hata"))
      basarisiz = true;
  }
  // Twelve records give 9 cells in 3 columns and "+3"; two give 2 cells side by side.
  b.hucre = std::min(n, 9);
  b.sutun = n <= 1 ? 1 : (n == 2 ? 2 : 3);
  if (n > 9)
    b.fazlasi = u'+' + QString::number(n - 9);
  b.enFazlaGenislik = n <= 1 ? 210 : 290;
  // The last two texts are filled in by one call, so a percent sign in one is not taken for a
  // placeholder of the other.
  b.altSatir = QStringLiteral("%1 %2 · %3").arg(n).arg(_t("iletisim_oge"), boyutFormatla(toplam));

  if (indiriliyor) {
    b.halka = true;
    // Each record weighs the same whatever its size. Of four records, one downloaded, one at 0.5
    // and two waiting give 1.5 / 4 = 0.375, shown as "%38".
    double toplamPay = 0;
    bool belirsiz = false;
    for (const IletisimKaydi &k : kayitlar) {
      if (k.durum == u"indirildi") {
        toplamPay += 1;
      } else if (k.durum == u"indiriliyor") {
        // A download without a reported share adds nothing to the sum but marks the value as
        // uncertain.
        auto it = ilerleme.constFind(k.id);
        if (it == ilerleme.cend())
          belirsiz = true;
        else
          toplamPay += std::clamp(*it, 0.0, 1.0);
      }
    }
    const double deger = n > 0 ? std::clamp(toplamPay / n, 0.0, 1.0) : 0.0;
    // The ring spins only when a share is unknown and the sum is zero. One finished record of four
    // still shows "%25", and requested records that have not started show "%0".
    if (!(belirsiz && deger == 0.0)) {
      b.halkaDegeri = deger;
      b.halkaMetni = u'%' + QString::number(static_cast<int>(std::lround(deger * 100)));
    }
  } else if (!b.bekleyenler.isEmpty()) {
    // Not offered while the ring shows, even if other records are still pending; `bekleyenler`
    // holds their ids either way.
    b.dugmeler << BalonDugmesi::indir << BalonDugmesi::reddet;
  }
  // A refusal outweighs a failure: a row with both offers no retry.
  if (basarisiz && !reddedildi)
    b.dugmeler << BalonDugmesi::tekrarGonder;

  if (b.gruptaGiden) {
    // Colour, icon and count cover every member's copy, while the grid and size above come from
    // the row's own records, so the size is not multiplied by the members. Without member copies
    // the row's own records stand in.
    const std::vector<IletisimKaydi> &hepsi = satir.uyeKayitlari.empty() ? kayitlar : satir.uyeKayitlari;
    b.renk = grupGidenRengi(hepsi);
    const AliciDurumu d = _alicilar(hepsi);
    b.ikon = d.indiren > 0 ? BalonIkonu::indirildi : (d.ulasilan > 0 ? BalonIkonu::iletildi : BalonIkonu::yok);
    b.durumMetni = grupOzeti(hepsi);
    return b;
  }
  // The colour stays unset for incoming rows, so each dereference of it below is guarded by
  // `giden`.
  if (giden)
    b.renk = gidenRengi(kayitlar);
  if (giden && !reddedildi && !basarisiz) {
    if (*b.renk == balon_renk::yesil)
      b.ikon = BalonIkonu::indirildi;
    else if (*b.renk == balon_renk::mavi)
      b.ikon = BalonIkonu::iletildi;
  }
  // A refusal can be shown on incoming rows too; the failed and sending texts belong to outgoing
  // ones.
  if (reddedildi)
    b.durumMetni = _t("iletisim_durum_reddedildi");
  else if (basarisiz)
    b.durumMetni = _t("iletisim_durum_gonderilemedi");
  else if (giden && *b.renk == balon_renk::gri)
    b.durumMetni = _t("iletisim_durum_gonderiliyor");
  return b;
}

// Colour is decided by exact status here, not by gidenRengi: `kapatildi` or an unknown status
// gives grey rather than blue.
TekBalonBilgisi albumBalonu(const IletisimKaydi &k) {
  TekBalonBilgisi b;
  const bool giden = _gidenMi(k);
  b.enFazlaGenislik = 290;
  if (giden) {
    if (k.durum == u"indirildi")
      b.renk = balon_renk::yesil;
    else if (k.durum == u"reddedildi")
      b.renk = balon_renk::kirmizi;
    else if (k.durum == u"ulasti")
      b.renk = balon_renk::mavi;
    else
      b.renk = balon_renk::gri;
  }
  // `indirildi` stands for an accepted invitation. A status outside this chain, such as
  // `bekliyor`, leaves the text empty.
  if (k.durum == u"indirildi")
    b.durumMetni = _t("iletisim_album_kabul_edildi");
  else if (k.durum == u"reddedildi")
    b.durumMetni = _t("iletisim_durum_reddedildi");
  else if (k.durum == u"kapatildi")
    b.durumMetni = _t("iletisim_album_kapatildi");
  else if (k.durum == u"ulasti")
    b.durumMetni = _t("iletisim_durum_ulasti");
  else if (k.durum == u"gonderiliyor")
    b.durumMetni = _t("iletisim_durum_gonderiliyor");
  b.baslik = AppL10n::t(giden ? QStringLiteral("iletisim_album_giden") : QStringLiteral("iletisim_album_davet_metin"),
                        {{QStringLiteral("ad"), guvenliSatir(k.dosyaAdi)}});
  // All three texts go in one call, so a "%2" inside the peer's `ogeTuru` is not expanded.
  b.altSatir = QStringLiteral("%1 %2 · %3").arg(guvenliSatir(k.ogeTuru), _t("iletisim_oge"), boyutFormatla(k.boyut));
  // Only the receiver can answer, and only while it waits; once accepted, either side gets the
  // close button.
  if (!giden && k.durum == u"bekliyor")
    b.dugmeler << BalonDugmesi::albumReddet << BalonDugmesi::albumKabul;
  else if (k.durum == u"indirildi")
    b.dugmeler << BalonDugmesi::albumKapat;
  return b;
}

// The code is checked before it becomes part of a localisation key: "if_07" gives
// `iletisim_if_07`, while "if_7" and "if_25" fall to the unknown text.
QString ifadeMetni(const QString &kod) {
  static const QRegularExpression bicim(QStringLiteral("^if_(0[1-9]|1[0-9]|2[0-4])$"));
  if (!bicim.match(kod).hasMatch())
    return _t("iletisim_ifade_bilinmeyen");
  return AppL10n::t(QStringLiteral("iletisim_") + kod);
}

// An emoji returns before any colour is chosen, so an outgoing one has none either. Other
// expressions are coloured as a list of one record.
TekBalonBilgisi ifadeBalonu(const IletisimKaydi &k) {
  TekBalonBilgisi b;
  if (k.tur == u"emoji") {
    b.zeminYok = true;
    b.metin = guvenliSatir(k.icerik);
    return b;
  }
  b.metin = k.tur == u"ifade" ? ifadeMetni(k.icerik) : _t("iletisim_ifade_bilinmeyen");
  if (_gidenMi(k))
    b.renk = gidenRengi({k});
  return b;
}

// Two spellings are accepted for each category; a missing field, broken JSON or any other value
// falls to `katman_kendi`.
QString eslesmeKategorisi(const IletisimKaydi &k) {
  const QString kat = _metinAlani(_nesne(k.icerik), "kategori");
  if (kat == u"aile" || kat == u"ailem")
    return _t("katman_ailem");
  if (kat == u"arkadas" || kat == u"arkadaslar")
    return _t("katman_arkadas");
  return _t("katman_kendi");
}

TekBalonBilgisi eslesmeBalonu(const IletisimKaydi &k, bool mesgul) {
  TekBalonBilgisi b;
  b.kart = true;
  b.enFazlaGenislik = 320;
  const bool giden = _gidenMi(k);
  b.baslik = _t("iletisim_eslesme_baslik");
  const QString ad = guvenliSatir(k.dosyaAdi);
  const QString handle = guvenliSatir(_metinAlani(_nesne(k.icerik), "handle"));
  QString kim = ad;
  // Handle "ali" and name "Ev" give "@ali · Ev". A name that already starts with @ is left alone,
  // so that no second handle is put before it.
  if (!giden && !handle.isEmpty() && !ad.startsWith(u'@'))
    kim = u'@' + handle + QStringLiteral(" · ") + ad;
  b.metin = AppL10n::t(giden ? QStringLiteral("iletisim_eslesme_giden") : QStringLiteral("iletisim_eslesme_gelen"),
                       {{QStringLiteral("kim"), kim}, {QStringLiteral("grup"), eslesmeKategorisi(k)}});
  if (k.durum == u"indirildi")
    b.durumMetni = _t("iletisim_eslesme_kabul_edildi");
  else if (k.durum == u"reddedildi")
    b.durumMetni = _t("iletisim_durum_reddedildi");
  else if (k.durum == u"kapatildi")
    b.durumMetni = _t("iletisim_eslesme_geri_cekildi");
  else if (k.durum == u"ulasti")
    b.durumMetni = _t("iletisim_eslesme_bekliyor");
  else if (k.durum == u"gonderiliyor")
    b.durumMetni = _t("iletisim_durum_gonderiliyor");
  if (!giden && k.durum == u"bekliyor") {
    // While busy the answer buttons are taken away, so a second answer cannot be started from the
    // balloon.
    b.mesgul = mesgul;
    if (!mesgul)
      b.dugmeler << BalonDugmesi::eslesmeEngelle << BalonDugmesi::eslesmeReddet << BalonDugmesi::eslesmeKabul;
  } else if (giden && (k.durum == u"ulasti" || k.durum == u"gonderiliyor")) {
    // Withdrawal is offered until an answer arrives; accepted, refused and closed requests no
    // longer have it.
    b.dugmeler << BalonDugmesi::eslesmeGeriCek;
  }
  return b;
}

// A waiting incoming invitation returns early with buttons and no status text. No colour is set
// for either direction.
TekBalonBilgisi grupDavetBalonu(const IletisimKaydi &k, bool mesgul) {
  TekBalonBilgisi b;
  const bool giden = _gidenMi(k);
  const QJsonObject o = _nesne(k.icerik);
  b.baslik = _t(giden ? "grup_davet_giden" : "grup_davet_gelen");
  QString simge = guvenliSatir(_metinAlani(o, "simge"));
  // The symbol is cleaned first and cut second, so one that held only control characters also gets
  // the default.
  simge = simge.isEmpty() ? QStringLiteral("👥") : _ilkKume(simge);
  b.metin = simge + u' ' + guvenliSatir(_metinAlani(o, "ad"));
  b.altSatir = _t(_metinAlani(o, "tur") == u"aile" ? "katman_ailem" : "katman_arkadas");
  if (!giden && k.durum == u"bekliyor") {
    b.dugmeler << BalonDugmesi::grupKabul << BalonDugmesi::grupReddet;
    // Unlike in eslesmeBalonu, the buttons stay in the list while busy and the flag alone tells
    // the state.
    b.mesgul = mesgul;
    return b;
  }
  if (k.durum == u"indirildi")
    b.durumMetni = _t(giden ? "grup_davet_katildi" : "grup_davet_kabul_ettin");
  else if (k.durum == u"reddedildi")
    b.durumMetni = _t(giden ? "grup_davet_reddedildi" : "grup_davet_reddettin");
  else if (k.durum == u"ulasti")
    b.durumMetni = _t("iletisim_durum_ulasti");
  else if (k.durum == u"gonderiliyor")
    b.durumMetni = _t("iletisim_durum_gonderiliyor");
  return b;
}

QString silindiIzi(const IletisimKaydi &k) {
  QString s;
  if (k.tur == u"oge")
    s = AppL10n::t(QStringLiteral("iletisim_oge_silindi"), {{QStringLiteral("ad"), guvenliSatir(k.dosyaAdi)},
                                                            {QStringLiteral("boyut"), boyutFormatla(k.boyut)}});
  else if (k.tur == u"emoji")
    s = _t("iletisim_emoji_silindi");
  else
    s = _t("iletisim_ifade_silindi");
  // Lowers the whole sentence, the inserted file name and size unit included, so the result is for
  // display only.
  return s.toLower();
}

// The date must be valid: an invalid QDate yields 0 for both day and year.
QString tarihHapi(const QDate &gun) {
  return QStringLiteral("%1 %2 %3").arg(gun.day()).arg(TarihBicim::ayAdi(gun)).arg(gun.year());
}

} // namespace kavilo
