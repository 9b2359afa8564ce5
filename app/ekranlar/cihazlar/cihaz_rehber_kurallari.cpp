/*
 * Turns the directory's source lists into what the screen draws, working on the values passed in.
 * Peer rows come first, merged from device rows, source devices and a per-peer digest of the
 * records; summaries then wrap those rows with their items. A later step takes finished summaries
 * back in and splits groups, network finds, peers and devices into sections under one search text.
 * Read marks travel through as a callback, and an empty callback stands for marks not loaded yet.
 * The closing functions shape row texts and a group's colour.
 */
#include "ekranlar/cihazlar/cihaz_rehber_kurallari.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace kavilo {

namespace {

bool _dogrudan(const IletisimKaydi &k) { return k.kumeId.isEmpty(); }

// `filtre` must arrive trimmed and lower-cased, because only the other side is folded here.
bool _gecer(const QString &eslesmeMetni, const QString &filtre) {
  return filtre.isEmpty() || eslesmeMetni.toLower().contains(filtre);
}

// An invalid time becomes 0, which is not later than a mark of 0 or above, so such a record does
// not count as unread.
qint64 _ms(const QDateTime &t) { return t.isValid() ? t.toMSecsSinceEpoch() : 0; }

// The handle of the newest pairing request that names one.
QString _eslesmeHandle(const KonusmaSayimi::Es &e) {
  // Content that is no JSON object, or has no usable handle, is passed over, so an older request
  // can still supply one.
  for (const auto &[ad, icerik] : e.eslesmeler) {
    const QJsonDocument d = QJsonDocument::fromJson(icerik.toUtf8());
    if (!d.isObject())
      continue;
    const QJsonValue h = d.object().value(QLatin1String("handle"));
    if (h.isString() && !h.toString().isEmpty())
      return h.toString();
  }
  return {};
}

} // namespace

qint64 okunduYuklenmedi() {
  // A real timestamp lets the ordinary "later than the mark" comparison serve the unloaded state
  // without a special case.
  static const qint64 ms = QDateTime(QDate(9999, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
  return ms;
}

int okunduSonrasi(const std::vector<qint64> &gelenMs, const OkunduMs &okundu, const QString &anahtar) {
  // The empty callback has to be caught first, since calling an empty std::function throws.
  if (!okundu || gelenMs.empty())
    return 0;
  const qint64 isaret = okundu(anahtar);
  // Strictly later: with the mark at 1000, times 900, 1000 and 1001 give 1.
  return int(std::count_if(gelenMs.begin(), gelenMs.end(), [isaret](qint64 ms) { return ms > isaret; }));
}

QString rozetMetni(int sayi) {
  if (sayi <= 0)
    return {};
  // 99 is still shown as "99"; 100 is the first to become "99+".
  return sayi > 99 ? QStringLiteral("99+") : QString::number(sayi);
}

std::vector<IletisimCihazi> iletisimCihazlari(const std::vector<Cihaz> &cihazlar,
                                              const std::vector<KaynakCihaz> &kaynaklar,
                                              const std::vector<IletisimKaydi> &kayitlar, const OkunduMs &okundu) {
  return iletisimCihazlariSayimla(cihazlar, kaynaklar, KonusmaSayimi::kayitlardan(kayitlar), okundu);
}

std::vector<IletisimCihazi> iletisimCihazlariSayimla(const std::vector<Cihaz> &cihazlar,
                                                     const std::vector<KaynakCihaz> &kaynaklar,
                                                     const KonusmaSayimi &sayim, const OkunduMs &okundu) {
  // The hashes hold pointers into the parameters, so they are good only during this call; the
  // result holds copies.
  QHash<QString, const KaynakCihaz *> kaynak;
  for (const KaynakCihaz &k : kaynaklar)
    kaynak.insert(k.cihazId, &k); // a later row replaces an earlier one
  QHash<QString, const KonusmaSayimi::Es *> ozet;
  ozet.reserve(qsizetype(sayim.esler.size()));
  // QHash has no order, so the digest's order is kept apart for the second pass over the ids.
  QStringList kayitSirasi;
  for (const KonusmaSayimi::Es &e : sayim.esler) {
    ozet.insert(e.esCihazId, &e);
    kayitSirasi << e.esCihazId;
  }
  QStringList idler;
  QSet<QString> gorulen;
  for (const Cihaz &c : cihazlar)
    if (!c.guvenToken.isEmpty() && !c.eslesmeKoptu && !gorulen.contains(c.cihazId)) {
      gorulen.insert(c.cihazId);
      idler << c.cihazId;
    }
  for (const QString &id : std::as_const(kayitSirasi))
    if (!gorulen.contains(id)) {
      gorulen.insert(id);
      idler << id;
    }
  // Broken and tokenless rows go in too, so a peer listed only for its records still gets its
  // stored name and device.
  QHash<QString, const Cihaz *> satirlar;
  for (const Cihaz &c : cihazlar)
    satirlar.insert(c.cihazId, &c);

  std::vector<IletisimCihazi> esler;
  esler.reserve(static_cast<std::size_t>(idler.size()));
  for (const QString &id : std::as_const(idler)) {
    // A missing key yields a null pointer, hence the checks on `c`, `s` and `o` below.
    const Cihaz *c = satirlar.value(id);
    const KaynakCihaz *s = kaynak.value(id);
    IletisimCihazi e;
    e.cihazId = id;
    // A name made of blanks counts as missing and falls through to the next source.
    QString ad = (c && !c->ad.trimmed().isEmpty()) ? c->ad : (s ? s->ad : QString());
    ad = ad.trimmed();
    const KonusmaSayimi::Es *o = ozet.value(id);
    if (ad.isEmpty() && o && !o->eslesmeler.empty())
      ad = o->eslesmeler.front().first.trimmed();
    if (ad.isEmpty())
      ad = id.left(8);
    e.ad = ad;
    QString kullanici;
    if (c && !c->kullaniciAdi.trimmed().isEmpty())
      kullanici = c->kullaniciAdi;
    else if (s && !s->kullaniciAdi.isEmpty())
      kullanici = s->kullaniciAdi;
    else if (o)
      kullanici = _eslesmeHandle(*o);
    kullanici = kullanici.trimmed();
    // One leading "@" is dropped, so "@ada" and "ada" give the same handle and the sign can be
    // added when drawing.
    if (kullanici.startsWith(u'@'))
      kullanici.remove(0, 1);
    e.kullaniciAdi = kullanici;
    e.profilFotoYolu = (c && !c->profilFotoYolu.isEmpty()) ? c->profilFotoYolu : (s ? s->profilFotoYolu : QString());
    if (c)
      e.cihaz = *c;
    if (o) {
      e.sonKayit = o->sonKayit;
      e.okunmamis = okunduSonrasi(o->gelenMs, okundu, id);
    }
    esler.push_back(std::move(e));
  }
  // Last records at 10 and 20 and two peers without any, "Zed" and "ada", sort as 20, 10, "Zed",
  // "ada", because "Z" precedes "a" in code units.
  std::stable_sort(esler.begin(), esler.end(), [](const IletisimCihazi &a, const IletisimCihazi &b) {
    if (a.sonKayit.has_value() != b.sonKayit.has_value())
      return a.sonKayit.has_value();
    if (a.sonKayit)
      return *a.sonKayit > *b.sonKayit;
    return a.ad < b.ad; // code-unit order, case-sensitive
  });
  return esler;
}

std::vector<IletisimOzeti> iletisimOzetleri(const std::vector<Cihaz> &cihazlar,
                                            const std::vector<KaynakCihaz> &kaynaklar,
                                            const std::vector<IletisimKaydi> &dogrudanKayitlar,
                                            const OkunduMs &okundu) {
  // Grouped in one pass; appending keeps the input order within each peer.
  QHash<QString, QList<IletisimKaydi>> gruplu;
  for (const IletisimKaydi &k : dogrudanKayitlar)
    if (_dogrudan(k) && k.tur == u"oge" && k.durum != u"silindi")
      gruplu[k.esCihazId].push_back(k);
  std::vector<IletisimOzeti> ozetler;
  for (IletisimCihazi &e : iletisimCihazlari(cihazlar, kaynaklar, dogrudanKayitlar, okundu)) {
    IletisimOzeti o;
    o.ogeler = gruplu.value(e.cihazId);
    // Two downloaded incoming items of sizes 300 and 200 add 2 to the count and 500 to the size.
    for (const IletisimKaydi &k : o.ogeler)
      if (k.yon == u"gelen" && k.durum == u"indirildi") {
        ++o.gelenIndirilenSayisi;
        o.gelenIndirilenBoyut += k.boyut;
      }
    // Moved last, because the id of `e` is needed for the lookup above.
    o.es = std::move(e);
    ozetler.push_back(std::move(o));
  }
  return ozetler;
}

// With `es.cihaz` set, rehberBolumleri keeps such a summary out of the peers without a row.
IletisimOzeti bosOzet(const Cihaz &cihaz) {
  IletisimOzeti o;
  o.es.cihazId = cihaz.cihazId;
  o.es.ad = cihaz.ad;
  o.es.kullaniciAdi = cihaz.kullaniciAdi;
  o.es.profilFotoYolu = cihaz.profilFotoYolu;
  o.es.cihaz = cihaz;
  return o;
}

RehberBolumleri rehberBolumleri(const RehberGirdisi &g) {
  RehberBolumleri r;
  r.sadeceSonuclar = g.sadeceSonuclar;
  r.klasorKipi = g.klasorKipi;
  // In this mode only the two flags are filled and the sections stay empty.
  if (g.sadeceSonuclar)
    return r;
  const QString filtre = g.arama.trimmed().toLower();
  auto okundu = [&g](const QString &anahtar) { return g.okunduMs ? g.okunduMs(anahtar) : okunduYuklenmedi(); };

  // Taken from the unfiltered groups, so typing a search does not change the unread counts.
  QSet<QString> grupIdleri;
  for (const Grup &gr : g.gruplar)
    grupIdleri.insert(gr.kumeId);
  // Before the read marks are loaded nothing is unread: the walk is left out.
  if (g.okunduMs)
    for (const IletisimKaydi &k : g.kayitlar) {
      if (k.yon != u"gelen" || k.durum == u"silindi")
        continue;
      // operator[] starts a new id at 0, so the maps hold just the ids with something unread.
      // Records of a group not in the input are ignored.
      if (_dogrudan(k)) {
        if (_ms(k.zaman) > okundu(k.esCihazId))
          ++r.okunmamis[k.esCihazId];
      } else if (grupIdleri.contains(k.kumeId) && _ms(k.zaman) > okundu(k.kumeId)) {
        ++r.grupOkunmamis[k.kumeId];
      }
    }
  r.ozetHaritasi.reserve(qsizetype(g.ozetler.size()));
  for (const IletisimOzeti &o : g.ozetler)
    r.ozetHaritasi.insert(o.es.cihazId, o);

  for (const Grup &gr : g.gruplar)
    if (_gecer(gr.ad, filtre))
      r.gruplar.push_back(gr);

  // A network device that has any row here is left out of the LAN section.
  QSet<QString> satirli;
  satirli.reserve(qsizetype(g.cihazlar.size()));
  for (const Cihaz &c : g.cihazlar)
    satirli.insert(c.cihazId);
  QSet<QString> lanIdleri;
  for (const KesifCihaz &k : g.lan) {
    if (satirli.contains(k.id))
      continue;
    QString sahip;
    for (const IletisimOzeti &o : g.ozetler)
      if (o.es.cihazId == k.id && !o.es.handle().isEmpty()) {
        sahip = o.es.handle();
        break;
      }
    // Name and owner handle are matched as one text, so either can satisfy the search.
    if (!_gecer(k.ad + u' ' + sahip, filtre))
      continue;
    r.lan.append(k);
    // Just the devices shown are noted, so a peer whose network row the search removed can still
    // be listed when its own name matches.
    lanIdleri.insert(k.id);
    if (!sahip.isEmpty())
      r.sahipler.insert(k.id, sahip);
  }
  // Groups, network devices, unread counts and the summary map are ready by now; peers and paired
  // devices stay empty.
  if (g.kisiSonuclari)
    return r;
  for (const IletisimOzeti &o : g.ozetler)
    if (!o.es.cihaz && !satirli.contains(o.es.cihazId) && !lanIdleri.contains(o.es.cihazId) &&
        _gecer(o.es.handle() + u' ' + o.es.ad, filtre))
      r.esler.push_back(o);
  // The sort keys once per device, not once per comparison.
  struct Anahtar {
    qint64 acilma;
    QString ad;
    const Cihaz *cihaz;
  };
  std::vector<Anahtar> sira;
  sira.reserve(g.cihazlar.size());
  // A device without a last-opened entry gets 0 and sinks below the opened ones. The pointer
  // refers into `g.cihazlar`, which stays put during the sort.
  for (const Cihaz &c : g.cihazlar)
    if (_gecer(c.kullaniciAdi + u' ' + c.ad, filtre))
      sira.push_back({g.sonAcilma.value(c.cihazId, 0), c.ad.toLower(), &c});
  std::stable_sort(sira.begin(), sira.end(), [](const Anahtar &a, const Anahtar &b) {
    if (a.acilma != b.acilma)
      return a.acilma > b.acilma;
    return a.ad < b.ad;
  });
  r.eslesmisler.reserve(sira.size());
  for (const Anahtar &a : sira)
    r.eslesmisler.push_back(*a.cihaz);
  return r;
}

QString eslesmisBaslik(const Cihaz &c) { return c.kullaniciAdi.isEmpty() ? c.ad : u'@' + c.kullaniciAdi; }

QString menuBasligi(const IletisimCihazi &e) { return e.kullaniciAdi.isEmpty() ? e.ad : e.kullaniciAdi; }

QString lanAltSatiri(const KesifCihaz &k, const QString &sahip) {
  return sahip.isEmpty() ? k.ip : sahip + QStringLiteral(" · ") + k.ip;
}

QString tekSatir(const QString &metin, int enFazla) {
  QString temiz;
  temiz.reserve(metin.size());
  for (const QChar c : metin) {
    const QChar::Category k = c.category();
    // The zero-width joiner U+200D is a format character too, but joined emoji fall apart without
    // it. Line breaks vanish without a space: "a\nb" becomes "ab".
    if (k == QChar::Other_Control || (k == QChar::Other_Format && c != QChar(0x200D)) || k == QChar::Separator_Line ||
        k == QChar::Separator_Paragraph)
      continue;
    temiz.append(c);
  }
  QTextBoundaryFinder s(QTextBoundaryFinder::Grapheme, temiz);
  int sayi = 0;
  qsizetype konum = 0;
  // `konum` trails by one boundary. With a limit of 2, "abc" reaches a third character while
  // `konum` is 2 and gives "ab…"; "ab" comes back uncut.
  while (s.toNextBoundary() != -1) {
    if (++sayi > enFazla)
      return temiz.left(konum) + QStringLiteral("…");
    konum = s.position();
  }
  return temiz;
}

QString ilkGrafem(const QString &metin) {
  if (metin.isEmpty())
    return {};
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, metin);
  const qsizetype son = f.toNextBoundary();
  // One visible character may span several code units, so the cut follows the boundary and not a
  // fixed length.
  return metin.left(son > 0 ? son : metin.size());
}

QRgb grupBaglantiRengi(const Grup &grup, const std::vector<GrupUyesi> &uyeler, const QString &kendiId,
                       const QHash<QString, Cihaz> &cihazlar,
                       const std::function<CihazBaglantiDurumu(const Cihaz &)> &durum) {
  if (grup.durum != u"aktif")
    return 0xFF607D8B; // blue grey
  int sayilan = 0, lan = 0, yok = 0;
  for (const GrupUyesi &u : uyeler) {
    // The list may hold members of other groups.
    if (u.kumeId != grup.kumeId || u.cihazId == kendiId)
      continue;
    auto it = cihazlar.constFind(u.cihazId);
    if (it == cihazlar.cend() || (it->guvenToken.isEmpty() || it->eslesmeKoptu))
      continue;
    ++sayilan;
    const CihazBaglantiDurumu d = durum(*it);
    lan += d == CihazBaglantiDurumu::lan ? 1 : 0;
    yok += d == CihazBaglantiDurumu::yok ? 1 : 0;
  }
  // Must precede the next test: with nobody counted, 0 == 0 would give the unreachable colour.
  if (sayilan == 0)
    return 0xFF607D8B; // blue grey
  if (yok == sayilan)
    return 0xFFC62828;
  if (lan == sayilan)
    return 0xFF2E7D32;
  // Any mix ends here, such as one member on the LAN and one unreachable.
  return 0xFF1976D2;
}

} // namespace kavilo
