/*
 * Holds the folder browser's data and decisions apart from its widgets. Indexed items are first
 * folded into per-folder counts and sizes; that index, joined with a reading of the disk, becomes
 * the list of folder and file entries, sorted before it is handed out. The view settings make a
 * round trip of their own: read from the store, shown as menu entries, changed by the value of the
 * chosen entry and written back. A small finger tracker turns a pinch into a column count and is
 * the one part here that keeps state between calls.
 */
#include "ekranlar/gezgin/klasor_gezgini_modeli.h"

#include "indeks/dosya_turleri.h"
#include "platform/suruculer.h"
#include "platform/tercih_deposu.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Qt::StringLiterals;

namespace kavilo::gezgin {

namespace {

QString _anahtar(const char *a) { return QString::fromLatin1(a); }

// These names are both the stored preference and the part after "s:" in the menu values. Changing
// one makes settings saved earlier unreadable. The return after the switch covers a value outside
// the enum.
const char *_siralaAdi(Sirala s) {
  switch (s) {
  case Sirala::ad:
    return "ad";
  case Sirala::tarih:
    return "tarih";
  case Sirala::boyut:
    return "boyut";
  case Sirala::tur:
    return "tur";
  }
  return "ad";
}

// Compared, not subtracted: the difference of two 64-bit numbers can overflow or lose its sign
// when cut down to int.
int _isaret(qint64 a, qint64 b) { return a < b ? -1 : a > b ? 1 : 0; }

// Sorts `v` by the three-way comparison `kiyas` of two indices, negated as a number when
// descending, with the listing order kept among equals.
template <typename T, typename Kiyas>
void _sirala(std::vector<T> &v, bool artan, Kiyas kiyas) {
  if (v.size() < 2)
    return;
  // Indices are sorted instead of the entries, so `v` stays untouched while comparing. That lets
  // `kiyas` read `v` itself or name lists built in its original order.
  std::vector<std::size_t> sira(v.size());
  std::iota(sira.begin(), sira.end(), 0);
  const int yon = artan ? 1 : -1;
  // Equal entries compare as 0, which negation leaves at 0, so they keep their listing order in
  // both directions. Reversing a sorted list would flip them.
  std::stable_sort(sira.begin(), sira.end(), [&](std::size_t a, std::size_t b) { return yon * kiyas(a, b) < 0; });
  std::vector<T> sonuc;
  sonuc.reserve(v.size());
  for (std::size_t i : sira)
    sonuc.push_back(std::move(v[i]));
  v = std::move(sonuc);
}

} // namespace

// Missing or unknown text leaves the view and the sort key at the defaults of Tercihler. Without a
// stored value the order is ascending and hidden entries are off.
Tercihler tercihleriOku(const TercihDeposu &depo) {
  Tercihler t;
  if (depo.metin(_anahtar(kGorunumAnahtari)) == u"liste"_s)
    t.gorunum = Gorunum::liste;
  const QString s = depo.metin(_anahtar(kSiralaAnahtari)).value_or(QString());
  for (Sirala x : {Sirala::ad, Sirala::tarih, Sirala::boyut, Sirala::tur})
    if (s == QLatin1String(_siralaAdi(x)))
      t.siralama = x;
  t.artan = depo.mantiksal(_anahtar(kArtanAnahtari)).value_or(true);
  t.gizli = depo.mantiksal(_anahtar(kGizliAnahtari)).value_or(false);
  return t;
}

QCoro::Task<bool> tercihleriYaz(TercihDeposu &depo, Tercihler t) {
  const QString gorunum = t.gorunum == Gorunum::liste ? u"liste"_s : u"izgara"_s;
  const QString sirala = QString::fromLatin1(_siralaAdi(t.siralama));
  // Written in one turn, so that the store saves them together.
  auto a = depo.metinYaz(_anahtar(kGorunumAnahtari), gorunum);
  auto b = depo.metinYaz(_anahtar(kSiralaAnahtari), sirala);
  auto c = depo.mantiksalYaz(_anahtar(kArtanAnahtari), t.artan);
  auto d = depo.mantiksalYaz(_anahtar(kGizliAnahtari), t.gizli);
  // Each result is awaited into its own variable before they are combined. Awaiting inside the &&
  // chain would stop at the first failure and leave the later writes unawaited.
  const bool ra = co_await std::move(a);
  const bool rb = co_await std::move(b);
  const bool rc = co_await std::move(c);
  const bool rd = co_await std::move(d);
  co_return ra && rb && rc && rd;
}

// Midnight in local time, so the number depends on the time zone: two hours east of UTC it is
// -7200000, not 0.
qint64 tarihsizKlasorMs() { return QDateTime(QDate(1970, 1, 1), QTime(0, 0)).toMSecsSinceEpoch(); }

// "/a/b" gives "b" and a text without a slash comes back whole. "/" is returned as it is, because
// cutting after its slash would leave nothing, as happens with "/a/b/".
QString sonParca(const QString &yol) {
  if (yol == u"/")
    return yol;
  return yol.mid(yol.lastIndexOf(u'/') + 1);
}

QString kucukUzanti(const QString &ad) {
  const qsizetype i = ad.lastIndexOf(u'.');
  // "Foto.JPG" gives ".jpg", with the dot. A name whose only dot is the first character, like
  // ".profile", has no extension.
  if (i <= 0)
    return {};
  return ad.mid(i).toLower();
}

// A cached local path wins over the folder. Otherwise the relative path, or the bare file name
// without one, is joined to the folder, with no second slash after "/".
QString ogeYolu(const Oge &o) {
  if (!o.yerelOnbellekYolu.isEmpty())
    return o.yerelOnbellekYolu;
  const QString goreli = o.goreliYol.isEmpty() ? o.dosyaAdi : o.goreliYol;
  return o.klasorYolu.endsWith(u'/') ? o.klasorYolu + goreli : o.klasorYolu + u'/' + goreli;
}

// Items with a cihazId are left out. The roots are completed first from the protected paths and
// the items' own folders, because the walk upwards below needs to know where each item's volume
// ends.
Indeks indeksHesapla(const std::vector<Oge> &satirlar, const QStringList &kokler, const QStringList &korumalilar) {
  QSet<QString> kokKumesi(kokler.begin(), kokler.end());
  for (const QString &p : korumalilar)
    kokKumesi.insert(volumKokBul(kanonikYol(p), kokler));
  for (const Oge &o : satirlar)
    if (o.cihazId.isEmpty())
      kokKumesi.insert(volumKokBul(kanonikYol(o.klasorYolu), kokler));
  kokKumesi.remove(QString());
  const QStringList tumKokler(kokKumesi.begin(), kokKumesi.end());

  Indeks ix;
  for (const Oge &o : satirlar) {
    if (!o.cihazId.isEmpty())
      continue;
    const QString anahtar = kanonikYol(ogeYolu(o));
    if (anahtar.isEmpty())
      continue;
    ix.ogeler.insert(anahtar, std::make_shared<const Oge>(o));
    const QString kok = volumKokBul(anahtar, tumKokler);
    // Each item is added to every folder from its own up to its root. With root /mnt/d, a file
    // /mnt/d/a/x of 10 bytes adds 1 and 10 to /mnt/d/a and to /mnt/d, then stops. The test for a
    // folder that is its own parent ends the walk when no root was met.
    for (QString k = ustKlasor(anahtar); !k.isEmpty();) {
      ix.adetler[k] += 1;
      ix.boyutlar[k] += o.boyut;
      ix.ogeliKlasorler.insert(k);
      const QString ust = ustKlasor(k);
      if (k == kok || ust == k)
        break;
      k = ust;
    }
  }
  return ix;
}

KlasorGirdi klasorGirdiYap(const QString &yol, const BoyutKaynagi &b, std::optional<qint64> tarihMs,
                           QString gorunenAd, QByteArray yerel) {
  KlasorGirdi g;
  g.yol = yol;
  // The caller's raw name bytes are kept when given; encoding the text again need not give the
  // same bytes back.
  g.yerel = yerel.isEmpty() ? QFile::encodeName(yol) : std::move(yerel);
  g.gorunenAd = std::move(gorunenAd);
  g.tarihMs = tarihMs.value_or(tarihsizKlasorMs());
  // A summary comes first, and a summary of 0 still counts as an answer because the optional is
  // tested, not the number. Next comes the index if it has an item below the folder. Otherwise the
  // size keeps its default and is marked as pending while a scan runs.
  if (const std::optional<qint64> ozet = b.ozet ? b.ozet(yol) : std::nullopt) {
    g.boyut = *ozet;
  } else if (b.indeks && b.indeks->adetler.value(yol) >= 1) {
    g.boyut = b.indeks->boyutlar.value(yol);
  } else {
    g.hesaplaniyor = b.taraniyor;
  }
  return g;
}

// Disk entries come first and the index fills in around them. A null `okuma` means that there is
// no disk reading, and the model is then made from the index alone.
Model modelKur(const QString &dizin, const KlasorOkumasi *okuma, const BoyutKaynagi &b, Sirala s, bool artan) {
  Model m;
  // An empty index that lives as long as the program, so that the reference below has something to
  // bind to when none was given.
  static const Indeks bos;
  const Indeks &ix = b.indeks ? *b.indeks : bos;
  QSet<QString> listelenenKlasorler, listelenenDosyalar;
  if (okuma) {
    m.hata = okuma->hata;
    m.klasorlar.reserve(okuma->klasorlar.size());
    for (const DiskGirdi &e : okuma->klasorlar) {
      m.klasorlar.push_back(klasorGirdiYap(e.yol, b, e.degisimMs, {}, e.yerel));
      listelenenKlasorler.insert(e.yol);
    }
  }
  for (const QString &f : ix.ogeliKlasorler) {
    // Only direct children not already listed are added. The comparison with `dizin` itself
    // matters for a folder that is its own parent.
    if (f == dizin || ustKlasor(f) != dizin || listelenenKlasorler.contains(f))
      continue;
    listelenenKlasorler.insert(f);
    m.klasorlar.push_back(klasorGirdiYap(f, b));
  }
  auto turu = [](const QString &yol) { return DosyaTurleri::turBul(yol).value_or(QString()); };
  if (okuma) {
    m.dosyalar.reserve(okuma->dosyalar.size());
    for (const DiskGirdi &e : okuma->dosyalar) {
      listelenenDosyalar.insert(e.yol);
      DosyaGirdi g;
      g.yerel = e.yerel;
      g.yol = e.yol;
      // Two names that decode alike look up one text; only the one whose bytes are that
      // text is the indexed file.
      if (const auto it = ix.ogeler.constFind(e.yol); it != ix.ogeler.constEnd() && adMetneSadik(e.yerel))
        g.oge = *it;
      // Index values win over the disk's for a matched file; the date and type fall back when the
      // index has no valid date or an empty type.
      g.boyut = g.oge ? g.oge->boyut : e.boyut;
      g.tarihMs = g.oge && g.oge->tarih.isValid() ? g.oge->tarih.toMSecsSinceEpoch() : e.degisimMs;
      g.tur = g.oge && !g.oge->tur.isEmpty() ? g.oge->tur : turu(e.yol);
      m.dosyalar.push_back(std::move(g));
    }
  }
  // Indexed files stand in only when the disk gave nothing at all. Once it returned a single entry
  // its file list is taken as complete, so a file that is merely still indexed does not reappear.
  if (!okuma || (okuma->dosyalar.empty() && okuma->klasorlar.empty())) {
    for (auto it = ix.ogeler.constBegin(); it != ix.ogeler.constEnd(); ++it) {
      if (ustKlasor(it.key()) != dizin || listelenenDosyalar.contains(it.key()))
        continue;
      listelenenDosyalar.insert(it.key());
      DosyaGirdi g;
      g.yerel = QFile::encodeName(it.key());
      g.yol = it.key();
      g.oge = it.value();
      g.boyut = g.oge->boyut;
      g.tarihMs = g.oge->tarih.isValid() ? g.oge->tarih.toMSecsSinceEpoch() : 0;
      g.tur = !g.oge->tur.isEmpty() ? g.oge->tur : turu(it.key());
      m.dosyalar.push_back(std::move(g));
    }
  }
  siralamaUygula(m.klasorlar, m.dosyalar, s, artan);
  return m;
}

// The roots keep the order they are given in, with no sorting, and get the date of
// tarihsizKlasorMs().
Model kokModeli(const QList<KokGirdisi> &kokler, const BoyutKaynagi &b) {
  Model m;
  for (const KokGirdisi &k : kokler)
    m.klasorlar.push_back(klasorGirdiYap(k.yol, b, std::nullopt, k.baslik));
  return m;
}

// Compares lower-cased text by character code, not by the rules of a language. siralamaUygula()
// makes the same comparison on names it lowered beforehand.
int adKiyas(const QString &a, const QString &b) { return QString::compare(a.toLower(), b.toLower(), Qt::CaseSensitive); }

void siralamaUygula(std::vector<KlasorGirdi> &klasorlar, std::vector<DosyaGirdi> &dosyalar, Sirala s, bool artan) {
  // The lower-cased names are made once per entry, not once per comparison.
  auto kucukAdlar = [](const auto &v, auto ad) {
    std::vector<QString> r;
    r.reserve(v.size());
    for (const auto &g : v)
      r.push_back(ad(g).toLower());
    return r;
  };
  auto kod = [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseSensitive); };
  auto dosyaAdi = [](const DosyaGirdi &g) { return sonParca(g.yol); };
  auto klasorAdi = [](const KlasorGirdi &g) { return g.gorunenAd.isEmpty() ? sonParca(g.yol) : g.gorunenAd; };

  if (klasorlar.size() >= 2) {
    // Folders have no type to go by, so sorting by type orders them by name.
    if (s == Sirala::ad || s == Sirala::tur) {
      const std::vector<QString> ad = kucukAdlar(klasorlar, klasorAdi);
      _sirala(klasorlar, artan, [&](std::size_t a, std::size_t b) { return kod(ad[a], ad[b]); });
    } else if (s == Sirala::tarih) {
      _sirala(klasorlar, artan,
              [&](std::size_t a, std::size_t b) { return _isaret(klasorlar[a].tarihMs, klasorlar[b].tarihMs); });
    } else {
      _sirala(klasorlar, artan,
              [&](std::size_t a, std::size_t b) { return _isaret(klasorlar[a].boyut, klasorlar[b].boyut); });
    }
  }
  if (dosyalar.size() >= 2) {
    if (s == Sirala::ad) {
      const std::vector<QString> ad = kucukAdlar(dosyalar, dosyaAdi);
      _sirala(dosyalar, artan, [&](std::size_t a, std::size_t b) { return kod(ad[a], ad[b]); });
    } else if (s == Sirala::tur) {
      const std::vector<QString> ad = kucukAdlar(dosyalar, dosyaAdi);
      std::vector<QString> uzanti;
      uzanti.reserve(ad.size());
      for (const QString &x : ad)
        uzanti.push_back(kucukUzanti(x));
      _sirala(dosyalar, artan, [&](std::size_t a, std::size_t b) {
        const int k = kod(uzanti[a], uzanti[b]);
        // Equal extensions fall back to the name. a.png, b.jpg and c.jpg become b.jpg, c.jpg,
        // a.png, and descending a.png, c.jpg, b.jpg, since the direction applies to both steps.
        return k != 0 ? k : kod(ad[a], ad[b]);
      });
    } else if (s == Sirala::tarih) {
      _sirala(dosyalar, artan,
              [&](std::size_t a, std::size_t b) { return _isaret(dosyalar[a].tarihMs, dosyalar[b].tarihMs); });
    } else {
      _sirala(dosyalar, artan,
              [&](std::size_t a, std::size_t b) { return _isaret(dosyalar[a].boyut, dosyalar[b].boyut); });
    }
  }
}

QList<MenuGirdisi> menuGirdileri(const Tercihler &t) {
  using T = MenuGirdisi::Tur;
  // The third field is the value that menuUygula() understands, so the two must change together.
  // "yenile" is an action, not a setting, and leaves the settings unchanged there.
  return {
      {T::baslik, u"gezgin_gorunum_baslik"_s, {}, false},
      {T::secim, u"gezgin_gorunum_karolar"_s, u"g:izgara"_s, t.gorunum == Gorunum::izgara},
      {T::secim, u"gezgin_gorunum_liste"_s, u"g:liste"_s, t.gorunum == Gorunum::liste},
      {T::ayirici, {}, {}, false},
      {T::baslik, u"gezgin_sirala_baslik"_s, {}, false},
      {T::secim, u"gezgin_sirala_ad"_s, u"s:ad"_s, t.siralama == Sirala::ad},
      {T::secim, u"gezgin_sirala_tarih"_s, u"s:tarih"_s, t.siralama == Sirala::tarih},
      {T::secim, u"gezgin_sirala_boyut"_s, u"s:boyut"_s, t.siralama == Sirala::boyut},
      {T::secim, u"gezgin_sirala_tur"_s, u"s:tur"_s, t.siralama == Sirala::tur},
      {T::ayirici, {}, {}, false},
      {T::secim, u"gezgin_sirala_artan"_s, u"y:artan"_s, t.artan},
      {T::secim, u"gezgin_sirala_azalan"_s, u"y:azalan"_s, !t.artan},
      {T::ayirici, {}, {}, false},
      {T::secim, u"gezgin_gizli_goster"_s, u"gizli"_s, t.gizli},
      {T::ayirici, {}, {}, false},
      {T::eylem, u"yenile"_s, u"yenile"_s, false},
  };
}

// The g:, s: and y: values set a choice and may be applied twice, while "gizli" flips its setting
// each time. An unknown value returns the settings as they came.
Tercihler menuUygula(Tercihler t, const QString &deger) {
  if (deger == u"g:izgara")
    t.gorunum = Gorunum::izgara;
  else if (deger == u"g:liste")
    t.gorunum = Gorunum::liste;
  else if (deger == u"y:artan")
    t.artan = true;
  else if (deger == u"y:azalan")
    t.artan = false;
  else if (deger == u"gizli")
    t.gizli = !t.gizli;
  else if (deger.startsWith(u"s:"))
    for (Sirala x : {Sirala::ad, Sirala::tarih, Sirala::boyut, Sirala::tur})
      if (deger.mid(2) == QLatin1String(_siralaAdi(x)))
        t.siralama = x;
  return t;
}

namespace {
qreal _uzaklik(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }
} // namespace

void ParmakSayaci::bas(int id, QPointF yer, int sutun) {
  // An id pressed again is removed first, so one finger cannot count as two.
  kaldir(id);
  isaretler_.emplace_back(id, yer);
  // The start distance and column count are taken when the second finger lands; a third one does
  // not change them.
  if (isaretler_.size() == 2) {
    baslangicMesafe_ = _uzaklik(isaretler_[0].second, isaretler_[1].second);
    baslangicSutun_ = sutun;
  }
}

std::optional<int> ParmakSayaci::tasi(int id, QPointF yer) {
  auto it = std::find_if(isaretler_.begin(), isaretler_.end(), [id](const auto &x) { return x.first == id; });
  if (it == isaretler_.end())
    return std::nullopt;
  it->second = yer;
  // No answer without two fingers and a start distance above 1, which keeps the division below
  // from blowing up a tiny distance.
  if (isaretler_.size() < 2 || !baslangicMesafe_ || *baslangicMesafe_ <= 1 || !baslangicSutun_)
    return std::nullopt;
  const qreal oran = _uzaklik(isaretler_[0].second, isaretler_[1].second) / *baslangicMesafe_;
  if (oran <= 0.01)
    return std::nullopt;
  // Spreading the fingers gives fewer columns: from 4 columns at distance 100, moving to 200 gives
  // 2 and to 50 gives 8. The result is not limited here, so the caller has to keep it in range.
  return int(std::lround(*baslangicSutun_ / oran));
}

void ParmakSayaci::kaldir(int id) {
  std::erase_if(isaretler_, [id](const auto &x) { return x.first == id; });
  // With fewer than two fingers left the pinch is over, and the next second finger starts from a
  // new distance.
  if (isaretler_.size() < 2) {
    baslangicMesafe_.reset();
    baslangicSutun_.reset();
  }
}

} // namespace kavilo::gezgin
