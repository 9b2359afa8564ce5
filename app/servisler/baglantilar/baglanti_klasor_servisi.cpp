/*
 * Mirrors the links table into a folder, one JSON file per top-level link with its children
 * embedded and a picture beside it, and restores links from such a folder. baslat tries the
 * restore and then subscribes to the table; each change restarts a short timer that leads through
 * yaz and yazIc to gecisYap on a worker. A restore must succeed before the first write, because a
 * pass deletes the files of links the table lacks and would otherwise empty the mirror of a fresh
 * installation. Workers get values and return results; the members change only in the coroutines
 * around them.
 */
#include "servisler/baglantilar/baglanti_klasor_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/json_metni.h"
#include "cekirdek/saat.h"
#include "indeks/yedek_klasor_adlari.h"
#include "platform/guvenli_dosya.h"
#include "platform/klasor_okuyucu.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/baglantilar/baglanti_esitleme_plani.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QStringDecoder>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kavilo {

namespace {

const QString kBaglantiUzantisi = QStringLiteral(".kavilolink");
const QString kResimUzantisi = QStringLiteral(".kavilothumb");
// The `tur` value that marks a link as a folder; such a link has its own address rule and cannot
// be embedded in another.
const QString kListe = QStringLiteral("liste");

// An invalid time is written as 0, so the member is present in every file.
qint64 ms(const QDateTime &t) { return t.isValid() ? t.toMSecsSinceEpoch() : 0; }

// Uses lstat, so a symbolic link to a folder is not accepted as one and the mirror is not led
// elsewhere through it.
bool klasorMu(const QString &yol) {
  struct stat st {};
  return ::lstat(QFile::encodeName(yol).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes the members without braces, so the same code serves a top-level link and an embedded one;
// the caller adds `kaynak` for the former only. Order and form must stay fixed, since gecisYap
// compares texts byte by byte.
void ortakUyeler(QByteArray &o, const Baglanti &b) {
  o += "\"uuid\":";
  jsonMetniEkle(o, b.uuid);
  o += ",\"adres\":";
  jsonMetniEkle(o, b.adres);
  o += ",\"baslik\":";
  jsonMetniEkle(o, b.baslik);
  o += ",\"tur\":";
  jsonMetniEkle(o, b.tur);
  o += ",\"olusturma\":";
  o += QByteArray::number(ms(b.olusturma));
  o += ",\"logo\":";
  jsonMetniEkle(o, b.logo);
}

bool katiUtf8(const QByteArray &b) {
  QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The conversion to QString is what performs the lazy decoding; without it hasError() would have
  // nothing to report.
  const QString s = d(b);
  return !d.hasError();
}

bool bilinenTur(const QString &t) {
  return t == u"canli" || t == u"video" || t == u"ses" || t == u"sayfa" || t == kListe;
}

// A link of a mirror file made safe, as the database's restore reads it; nothing when
// it must not be restored. `cocuk`: an embedded link (no source, never a folder).
std::optional<QJsonObject> guvenliBaglanti(const QJsonObject &m, bool cocuk) {
  // The uuid later names the picture's copy on disk, so it must be fit for a file name before
  // anything else is looked at.
  const QJsonValue u = m.value(QLatin1StringView("uuid"));
  if (!u.isString() || !BaglantiServisi::dosyaAdiOlurMu(u.toString()))
    return std::nullopt;
  // Missing and null both read as an empty text. Any other type, such as a number as title, clears
  // the flag, which is tested once after all five reads and refuses the link.
  auto metin = [&m](const char *anahtar, bool &gecerli) {
    const QJsonValue v = m.value(QLatin1StringView(anahtar));
    if (v.isUndefined() || v.isNull())
      return QString();
    if (!v.isString())
      gecerli = false;
    return v.toString();
  };
  bool gecerli = true;
  const QString adres = metin("adres", gecerli);
  const QString baslik = metin("baslik", gecerli);
  QString tur = metin("tur", gecerli);
  const QString logo = metin("logo", gecerli);
  const QString kaynak = metin("kaynak", gecerli);
  if (!gecerli)
    return std::nullopt;
  // A file without a type is taken as a video, so a folder must say that it is one.
  if (tur.isEmpty())
    tur = QStringLiteral("video");
  if (!bilinenTur(tur) || (cocuk && tur == kListe))
    return std::nullopt;
  // Each kind has its own address rule: a folder's address is tested by klasorAdresiMi, all others
  // by the ordinary address gate.
  if (tur == kListe ? !baglanti_esitleme::klasorAdresiMi(adres) : !BaglantiServisi::guvenliAdresMi(adres))
    return std::nullopt;
  // Built from named keys instead of copying the input, so unknown members of the file do not
  // travel on to the database.
  QJsonObject o{{QStringLiteral("uuid"), u}, {QStringLiteral("adres"), adres}, {QStringLiteral("baslik"), baslik},
                {QStringLiteral("tur"), tur},  {QStringLiteral("logo"), baglanti_esitleme::guvenliLogo(logo)}};
  if (!cocuk)
    o.insert(QStringLiteral("kaynak"), baglanti_esitleme::guvenliKaynak(kaynak));
  const QJsonValue olusturma = m.value(QLatin1StringView("olusturma"));
  // A creation time that is no number or lies outside the limit is left out, but the link itself
  // is still restored.
  if (olusturma.isDouble() && std::abs(olusturma.toDouble()) <= double(baglanti_esitleme::kZamanSiniri))
    o.insert(QStringLiteral("olusturma"), olusturma);
  return o;
}

// What a restore read from one link file.
struct GeriOkunan {
  QString dosya;
  QJsonObject baglanti;
  QString resim; // the picture copied for it, or ""
};

// okumaHatasi means that something could not be read and a later try may succeed; it keeps the
// mirror from being marked as read. A file that is merely invalid leaves only a note, or it would
// block writing for good.
struct GeriOkuma {
  std::vector<GeriOkunan> baglantilar;
  bool okumaHatasi = false;
  QStringList notlar;
};

// Runs on a worker, so it neither logs nor touches the database: messages and links go back to
// geriYukle. `varOlanlar` holds the uuids already stored; an empty `resimKlasoru` means that
// pictures are not copied.
GeriOkuma mirrorOku(const QString &dizin, const QSet<QString> &varOlanlar, const QString &resimKlasoru) {
  GeriOkuma r;
  const KlasorOkumasi liste = klasorOku(QFile::encodeName(dizin), false);
  // A failed listing sets the flag but does not return: entries that were still delivered are
  // restored below.
  if (liste.hata) {
    r.okumaHatasi = true;
    r.notlar << QStringLiteral("BaglantiKlasor: %1 okunamadı: %2").arg(dizin, *liste.hata);
  }
  for (const DiskGirdi &g : liste.dosyalar) {
    if (!g.yol.endsWith(kBaglantiUzantisi))
      continue;
    const DosyaOkumasi o = duzDosyaOku(g.yol, BaglantiKlasorServisi::kDosyaSiniri);
    if (o.durum == DosyaOkumasi::Durum::hata) {
      // Must set the flag: if this file counted as handled, the next pass would find no link for
      // it and delete it.
      r.okumaHatasi = true;
      r.notlar << QStringLiteral("BaglantiKlasor: %1 okunamadı: %2").arg(g.yol, QString::fromLocal8Bit(strerror(o.kod)));
      continue;
    }
    if (o.durum != DosyaOkumasi::Durum::tamam) {
      // A file that vanished between listing and reading needs no note.
      if (o.durum != DosyaOkumasi::Durum::yok)
        r.notlar << QStringLiteral("BaglantiKlasor: %1 atlandı (düz dosya değil ya da çok büyük)").arg(g.yol);
      continue;
    }
    QJsonParseError hata;
    // Malformed UTF-8 gives an empty document, which then fails the same isObject test as broken
    // JSON.
    const QJsonDocument d = katiUtf8(o.veri) ? QJsonDocument::fromJson(o.veri, &hata) : QJsonDocument();
    std::optional<QJsonObject> b = d.isObject() ? guvenliBaglanti(d.object(), false) : std::nullopt;
    if (!b) {
      r.notlar << QStringLiteral("BaglantiKlasor: %1 okunamadı: geçersiz bağlantı dosyası").arg(g.yol);
      continue;
    }
    const QString uuid = b->value(QLatin1StringView("uuid")).toString();
    // A link the database already holds wins over its file, so a restore never overwrites a stored
    // link with the mirror's version.
    if (varOlanlar.contains(uuid))
      continue;
    const QJsonValue c = d.object().value(QLatin1StringView("cocuklar"));
    if (c.isArray()) {
      QJsonArray temiz;
      const QJsonArray hepsi = c.toArray();
      // A bad child is dropped alone and its parent is kept. The limit counts the entries looked
      // at, not those accepted, so a long array of invalid ones ends the loop too.
      for (qsizetype i = 0; i < hepsi.size() && i < BaglantiKlasorServisi::kCocukSiniri; ++i)
        if (hepsi.at(i).isObject())
          if (std::optional<QJsonObject> cocuk = guvenliBaglanti(hepsi.at(i).toObject(), true))
            temiz.append(*cocuk);
      b->insert(QStringLiteral("cocuklar"), temiz);
    }
    GeriOkunan g2{g.yol, *b, {}};
    // The picture is found by the link file's name, "x.kavilolink" beside "x.kavilothumb", whereas
    // its copy is named after the uuid inside the file.
    const QString resimYolu = g.yol.chopped(kBaglantiUzantisi.size()) + kResimUzantisi;
    const DosyaOkumasi resim = duzDosyaOku(resimYolu, BaglantiKlasorServisi::kResimSiniri);
    if (resim.durum == DosyaOkumasi::Durum::tamam && !resimKlasoru.isEmpty()) {
      const QString hedef = resimKlasoru + u'/' + uuid + QStringLiteral(".jpg");
      QString yazimHatasi;
      // A failed copy costs only the picture: the link is still restored, with an empty path.
      if (yerineYaz(hedef, resim.veri, std::nullopt, &yazimHatasi))
        g2.resim = hedef;
      else
        r.notlar << QStringLiteral("BaglantiKlasor: küçük resim kopyalanamadı: ") + yazimHatasi;
    } else if (resim.durum == DosyaOkumasi::Durum::hata) {
      // The link is held back as well. Once restored it would be among the existing uuids, later
      // reads would skip its file, and the picture would not be tried again.
      r.okumaHatasi = true;
      r.notlar << QStringLiteral("BaglantiKlasor: %1 okunamadı").arg(resimYolu);
      continue;
    }
    r.baglantilar.push_back(std::move(g2));
  }
  return r;
}

// Whether a link and its children hold the values a file text was made from: the text
// is then the same and need not be made again.
bool aynaAlanlariAyni(const Baglanti &a, const Baglanti &b) {
  // Has to cover every field that dosyaMetni writes: one added there but not here would leave the
  // old file in place after a change.
  return a.uuid == b.uuid && a.adres == b.adres && a.baslik == b.baslik && a.tur == b.tur && a.logo == b.logo &&
         a.kaynak == b.kaynak && a.olusturma == b.olusturma;
}

// `onceki` holds the link at 0 and its children behind it, so two children make three entries. The
// children are compared by position, because their order is part of the text.
bool ayniKaynak(const std::vector<Baglanti> &onceki, const Baglanti &b, const std::vector<const Baglanti *> &cocuklar) {
  if (onceki.size() != cocuklar.size() + 1 || !aynaAlanlariAyni(onceki[0], b))
    return false;
  for (std::size_t i = 0; i < cocuklar.size(); ++i)
    if (!aynaAlanlariAyni(onceki[i + 1], *cocuklar[i]))
      return false;
  return true;
}

} // namespace

// Without a store nothing is remembered between runs, so each start reads the mirror again.
BaglantiKlasorServisi::BaglantiKlasorServisi(TercihDeposu *depo) : depo_(depo) {}

// Coroutines keep their own reference to this flag and test it after waiting, before they touch a
// member; that is how one still suspended learns that the object is gone.
BaglantiKlasorServisi::~BaglantiKlasorServisi() { *yasiyor_ = false; }

BaglantiKlasorServisi &BaglantiKlasorServisi::ornek() {
  static BaglantiKlasorServisi o;
  return o;
}

// The same values give the same bytes. `cocuklar` is left out when there are none, so a link
// without children has no empty array.
QByteArray BaglantiKlasorServisi::dosyaMetni(const Baglanti &b, const std::vector<const Baglanti *> &cocuklar) {
  QByteArray o;
  o.reserve(256 + qsizetype(cocuklar.size()) * 200);
  o += "{\"v\":1,";
  ortakUyeler(o, b);
  o += ",\"kaynak\":";
  jsonMetniEkle(o, b.kaynak);
  if (!cocuklar.empty()) {
    o += ",\"cocuklar\":[";
    for (std::size_t i = 0; i < cocuklar.size(); ++i) {
      if (i)
        o += ',';
      o += '{';
      ortakUyeler(o, *cocuklar[i]);
      o += '}';
    }
    o += ']';
  }
  o += '}';
  return o;
}

// Finds the mirror under any of the known names, the first in the list winning, so an existing one
// is continued instead of a second being started. With `olustur` false the default path is
// returned even if it does not exist; callers test it with klasorMu.
std::optional<QString> BaglantiKlasorServisi::dizinBul(const QString &kok, const QStringList &adlar,
                                                      const QString &varsayilan, bool olustur) {
  // The root itself is never created: a missing one counts as unavailable and gives nothing.
  if (kok.isEmpty() || !QDir::isAbsolutePath(kok) || !klasorMu(kok))
    return std::nullopt;
  for (const QString &ad : adlar)
    if (klasorMu(kok + u'/' + ad))
      return kok + u'/' + ad;
  const QString yol = kok + u'/' + varsayilan;
  // EEXIST is accepted because the folder may have appeared since the loop; it may also be
  // something other than a folder, which the caller's own test catches.
  if (olustur && ::mkdir(QFile::encodeName(yol).constData(), 0755) != 0 && errno != EEXIST)
    return std::nullopt;
  return yol;
}

// One complete pass: write changed texts, copy changed pictures, then sweep. It runs on a worker
// with its own copy of the record and hands the updated one back in the result.
BaglantiKlasorServisi::Gecis BaglantiKlasorServisi::gecisYap(const QString &dizin,
                                                            const std::vector<Baglanti> &satirlar,
                                                            QHash<QString, Yazilan> yazilanlar) {
  Gecis g;
  // Groups children by parent id in one scan. The pointers lead into `satirlar`, which must stay
  // unchanged for the whole pass.
  QHash<qint64, std::vector<const Baglanti *>> cocuklar;
  for (const Baglanti &b : satirlar)
    if (b.listeId)
      cocuklar[*b.listeId].push_back(&b);
  QSet<QString> notlar;
  static const std::vector<const Baglanti *> kBos;
  for (const Baglanti &b : satirlar) {
    // Children live inside their parent's text and get no file of their own.
    if (b.listeId || !BaglantiServisi::dosyaAdiOlurMu(b.uuid))
      continue;
    // Entered before any write is tried, so a link whose write fails keeps its older file through
    // the sweep.
    notlar.insert(b.uuid);
    const auto c = cocuklar.constFind(b.id);
    const std::vector<const Baglanti *> &cs = c == cocuklar.constEnd() ? kBos : *c;
    const auto y = yazilanlar.constFind(b.uuid);
    if (y == yazilanlar.constEnd() || !ayniKaynak(y->kaynak, b, cs)) {
      const QByteArray metin = dosyaMetni(b, cs);
      std::vector<Baglanti> kaynak;
      kaynak.reserve(cs.size() + 1);
      kaynak.push_back(b);
      for (const Baglanti *cocuk : cs)
        kaynak.push_back(*cocuk);
      // Values can differ while the text does not, for example in a child's `kaynak`, which is
      // compared but not written. Only the remembered values are renewed then and the disk is left
      // alone.
      if (y != yazilanlar.constEnd() && y->metin == metin) {
        yazilanlar.insert(b.uuid, Yazilan{metin, std::move(kaynak)});
      } else {
        QString hata;
        if (yerineYaz(dizin + u'/' + b.uuid + kBaglantiUzantisi, metin, std::nullopt, &hata)) {
          // Recorded only after a successful write; after a failure the old values stay, differ
          // again in the next pass and cause another try.
          yazilanlar.insert(b.uuid, Yazilan{metin, std::move(kaynak)});
          ++g.yazilan;
        } else {
          g.hatalar << hata;
        }
      }
    }
    if (b.kucukResimYolu.isEmpty())
      continue;
    const std::optional<DosyaDurumu> kaynak = duzDosyaDurumu(b.kucukResimYolu);
    if (!kaynak || kaynak->boyut > kResimSiniri)
      continue;
    const QString hedef = dizin + u'/' + b.uuid + kResimUzantisi;
    const std::optional<DosyaDurumu> var = duzDosyaDurumu(hedef);
    // Equal size and modification time count as unchanged. This works because the copy below is
    // given the source's time; with its own time it would be copied again in every pass.
    if (var && var->boyut == kaynak->boyut && var->degisimNs == kaynak->degisimNs)
      continue;
    const DosyaOkumasi o = duzDosyaOku(b.kucukResimYolu, kResimSiniri);
    if (o.durum != DosyaOkumasi::Durum::tamam)
      continue;
    QString hata;
    // Takes the time delivered with the bytes, not the earlier status, as the source may have
    // changed in between.
    if (yerineYaz(hedef, o.veri, o.degisimNs, &hata))
      ++g.kopyalanan;
    else
      g.hatalar << hata;
  }
  // Names only: the sweep needs no file's status, and an unchanged pass is mostly this.
  const QByteArray yerelDizin = QFile::encodeName(dizin) + '/';
  const QByteArray baglantiUzantisi = kBaglantiUzantisi.toLatin1();
  const QByteArray resimUzantisi = kResimUzantisi.toLatin1();
  // If the folder cannot be listed the loop gets an empty list and nothing is deleted.
  for (const QByteArray &ad : dosyaAdlari(QFile::encodeName(dizin)).value_or(std::vector<QByteArray>{})) {
    // Hidden names and foreign endings are passed over: the sweep deletes only names with one of
    // the two mirror endings.
    if (ad.startsWith('.'))
      continue;
    qsizetype uzunluk = 0;
    if (ad.endsWith(baglantiUzantisi))
      uzunluk = baglantiUzantisi.size();
    else if (ad.endsWith(resimUzantisi))
      uzunluk = resimUzantisi.size();
    else
      continue;
    const QString kok = QFile::decodeName(ad.chopped(uzunluk));
    if (notlar.contains(kok))
      continue;
    if (::unlink((yerelDizin + ad).constData()) == 0)
      ++g.silinen;
    // Forgotten together with the file, so a link that returns with the same values is written
    // again instead of being taken as present.
    yazilanlar.remove(kok);
  }
  g.yazilanlar = std::move(yazilanlar);
  return g;
}

// Asks the callback each time, so a changed setting takes effect at the next pass. Cleaning turns
// "/a/b/" into "/a/b", so the comparison with the remembered folder does not fail over spelling.
QString BaglantiKlasorServisi::kok() const {
  if (!klasor_)
    return {};
  const QString k = klasor_();
  if (k.isEmpty() || !QDir::isAbsolutePath(k))
    return {};
  return QDir::cleanPath(k);
}

// Without a store no folder is known and the answer is true, so a change of folder then causes no
// new read.
bool BaglantiKlasorServisi::kaynakAyni(const QString &k) const {
  const std::optional<QString> kaynak = depo_ ? depo_->metin(QLatin1StringView(kKaynakAnahtari)) : std::nullopt;
  // An installation that read its mirror before the folder was remembered keeps its own.
  return !kaynak || kaynak->isEmpty() || *kaynak == k;
}

// Call only after a complete restore, since these two entries permit writing. If only the flag
// gets stored, the folder is added by a later yazIc.
QCoro::Task<void> BaglantiKlasorServisi::okunduKaydet(QString k) {
  if (!depo_)
    co_return;
  QCoro::Task<bool> a = depo_->mantiksalYaz(QLatin1StringView(kOkunduAnahtari), true);
  co_await std::move(a);
  QCoro::Task<bool> b = depo_->metinYaz(QLatin1StringView(kKaynakAnahtari), k);
  co_await std::move(b);
}

// Only the first call has an effect. The database is kept as a pointer and must outlive its use
// here.
QCoro::Task<void> BaglantiKlasorServisi::baslat(Veritabani &db, std::function<QString()> klasor) {
  if (db_)
    co_return;
  db_ = &db;
  klasor_ = std::move(klasor);
  const std::shared_ptr<bool> yasiyor = yasiyor_;
  try {
    if (depo_ && depo_->mantiksal(QLatin1StringView(kOkunduAnahtari)).value_or(false)) {
      // Only the flag is consulted here; whether the folder has changed since is left to yazIc.
      geriYuklendi_ = true;
    } else if (const QString k = kok(); !k.isEmpty()) {
      QCoro::Task<bool> geri = geriYukle(k);
      const bool tamam = co_await std::move(geri);
      if (!*yasiyor)
        co_return;
      if (tamam) {
        QCoro::Task<void> kayit = okunduKaydet(k);
        co_await std::move(kayit);
        geriYuklendi_ = true;
      }
    }
  } catch (const std::exception &e) {
    // A failed restore is logged and start-up goes on, so the subscription and the retry timer
    // below are still set up.
    qWarning().noquote() << "BaglantiKlasor: başlatılamadı: " + QString::fromUtf8(e.what());
  }
  if (!*yasiyor || !db_)
    co_return;
  // Subscribed after the restore attempt, so the rows it inserts do not each schedule a pass.
  abonelik_ = db_->baglantilar().tumBaglantiSatirlariniIzle().dinle(&baglam_,
                                                                   [this](const std::vector<Baglanti> &) { planla(); });
  if (!geriYuklendi_) {
    denemeZamanlayici_ = saat().zamanlayiciYap();
    // Covers a root that is unavailable at start: yaz tries the restore again at each tick,
    // without waiting for a change in the table. The timer stops itself at the first tick after
    // success.
    denemeZamanlayici_->baslat(kYenidenDenemeMs, true, [this] {
      if (geriYuklendi_) {
        denemeZamanlayici_->durdur();
        return;
      }
      arkaPlandaBaslat(yaz(), QStringLiteral("BaglantiKlasor"));
    });
  }
}

// Each call restarts the delay, so a burst of changes ends in one pass, kYazmaGecikmesiMs after
// the last of them.
void BaglantiKlasorServisi::planla() {
  if (!yazmaZamanlayici_)
    yazmaZamanlayici_ = saat().zamanlayiciYap();
  yazmaZamanlayici_->durdur();
  yazmaZamanlayici_->baslat(kYazmaGecikmesiMs, false, [this] { arkaPlandaBaslat(yaz(), QStringLiteral("BaglantiKlasor")); });
}

QCoro::Task<void> BaglantiKlasorServisi::yaz() {
  // One pass at a time; one asked for meanwhile runs after it.
  if (calisiyor_) {
    // The caller returns at once, before the pass it asked for has run; the loop below picks the
    // request up.
    tekrar_ = true;
    co_return;
  }
  const std::shared_ptr<bool> yasiyor = yasiyor_;
  calisiyor_ = true;
  do {
    // Cleared before the pass, not after it, or a request arriving during the pass would be lost.
    tekrar_ = false;
    QCoro::Task<void> gecis = yazIc();
    // The life flag is tested before `tekrar_`, because the members may not be read once the
    // object is gone. yazIc must handle its own exceptions: one escaping here would leave
    // `calisiyor_` set and turn away later calls.
    co_await std::move(gecis);
  } while (*yasiyor && tekrar_);
  if (*yasiyor)
    calisiyor_ = false;
}

QCoro::Task<void> BaglantiKlasorServisi::yazIc() {
  const std::shared_ptr<bool> yasiyor = yasiyor_;
  // Read once, so restore, record and write all concern the same folder even if the setting
  // changes meanwhile.
  const QString k = kok();
  try {
    // Read back before the first write, and from a sync folder not read from before.
    if (!geriYuklendi_ || (!k.isEmpty() && !kaynakAyni(k))) {
      if (k.isEmpty())
        co_return;
      QCoro::Task<bool> geri = geriYukle(k);
      const bool tamam = co_await std::move(geri);
      // After an incomplete read nothing is written, since the sweep would delete the files that
      // could not be read.
      if (!*yasiyor || !tamam)
        co_return;
      QCoro::Task<void> kayit = okunduKaydet(k);
      co_await std::move(kayit);
      geriYuklendi_ = true;
    } else if (!k.isEmpty() && depo_ && !depo_->metin(QLatin1StringView(kKaynakAnahtari))) {
      // The mirror was read but its folder never stored: the current one is recorded, so that a
      // later change can be noticed.
      QCoro::Task<void> kayit = okunduKaydet(k);
      co_await std::move(kayit);
    }
  } catch (const std::exception &) {
    co_return;
  }
  if (!*yasiyor || !db_ || k.isEmpty())
    co_return;
  try {
    QCoro::Task<std::vector<Baglanti>> okuma = db_->baglantilar().tumBaglantilarListe();
    // Shared and const, so the worker reads the rows without a copy or a lock and they live as
    // long as either side needs them.
    const auto satirlar = std::make_shared<const std::vector<Baglanti>>(co_await std::move(okuma));
    if (!*yasiyor)
      co_return;
    // The folder is created only if there is a top-level link to put in it; an existing one is
    // still swept when the table is empty.
    bool ustVar = false;
    for (const Baglanti &b : *satirlar)
      ustVar = ustVar || !b.listeId;
    const QStringList adlar = YedekKlasorAdlari::baglantiAdlariSirali();
    const QString varsayilan = YedekKlasorAdlari::baglantilar();
    // The texts kept are those written into the folder of the last pass: another folder
    // gets every file.
    QCoro::Task<std::optional<std::pair<QString, Gecis>>> is =
        isciyeVer([k, adlar, varsayilan, ustVar, satirlar, sonDizin = sonDizin_,
                   yazilanlar = yazilanlar_]() mutable -> std::optional<std::pair<QString, Gecis>> {
          const std::optional<QString> dizin = dizinBul(k, adlar, varsayilan, ustVar);
          // Needed after dizinBul, which can return a path that was not created or is occupied by
          // something else.
          if (!dizin || !klasorMu(*dizin))
            return std::nullopt;
          if (*dizin != sonDizin)
            yazilanlar.clear();
          return std::pair{*dizin, gecisYap(*dizin, *satirlar, std::move(yazilanlar))};
        });
    std::optional<std::pair<QString, Gecis>> sonuc = co_await std::move(is);
    if (!*yasiyor || !sonuc)
      co_return;
    // Folder and record are replaced together and only after a finished pass, because the record
    // describes the contents of exactly that folder.
    sonDizin_ = sonuc->first;
    Gecis *g = &sonuc->second;
    yazilanlar_ = std::move(g->yazilanlar);
    // Counts the passes that changed something on disk; one with nothing but errors is not
    // counted.
    if (g->yazilan + g->kopyalanan + g->silinen > 0)
      ++gecisSayisi_;
    if (!g->hatalar.isEmpty())
      qWarning().noquote() << "BaglantiKlasor: yazma hatası: " + g->hatalar.first();
  } catch (const std::exception &e) {
    qWarning().noquote() << "BaglantiKlasor: yazma hatası: " + QString::fromUtf8(e.what());
  }
}

// True means that the mirror needs no further reading: it was read in full, or the root exists
// without one. False, for an unusable root, a failed read or a failed insert, makes the caller
// hold back writing and try again later.
QCoro::Task<bool> BaglantiKlasorServisi::geriYukle(QString k) {
  const std::shared_ptr<bool> yasiyor = yasiyor_;
  if (!db_)
    co_return false;
  const QStringList adlar = YedekKlasorAdlari::baglantiAdlariSirali();
  const QString varsayilan = YedekKlasorAdlari::baglantilar();
  QCoro::Task<std::vector<Baglanti>> okuma = db_->baglantilar().tumBaglantilarListe();
  const std::vector<Baglanti> satirlar = co_await std::move(okuma);
  if (!*yasiyor || !db_)
    co_return false;
  QSet<QString> varOlanlar;
  for (const Baglanti &b : satirlar)
    varOlanlar.insert(b.uuid);
  // Two flags, because a missing root calls for a later retry while a root without a mirror folder
  // is a finished, empty restore.
  struct Sonuc {
    bool kokVar = false;
    bool dizinVar = false;
    GeriOkuma okuma;
  };
  QCoro::Task<Sonuc> is = isciyeVer([k, adlar, varsayilan, varOlanlar]() {
    Sonuc s;
    // Nothing is created while reading, so the result is empty only when the root itself is
    // unusable.
    const std::optional<QString> dizin = dizinBul(k, adlar, varsayilan, false);
    s.kokVar = dizin.has_value();
    if (!dizin || !klasorMu(*dizin))
      return s;
    s.dizinVar = true;
    const std::optional<QString> destek = klasorler::destekHazirla();
    // Stays empty when the picture folder cannot be prepared; the links are then restored without
    // pictures.
    QString resimler;
    if (destek && klasorler::olustur(*destek + QStringLiteral("/baglanti_kucuk"), false))
      resimler = *destek + QStringLiteral("/baglanti_kucuk");
    s.okuma = mirrorOku(*dizin, varOlanlar, resimler);
    return s;
  });
  const Sonuc s = co_await std::move(is);
  if (!*yasiyor || !db_)
    co_return false;
  if (!s.kokVar)
    co_return false;
  if (!s.dizinVar)
    co_return true;
  for (const QString &not_ : s.okuma.notlar)
    qWarning().noquote() << not_;
  bool tamam = !s.okuma.okumaHatasi;
  int sayi = 0;
  for (const GeriOkunan &g : s.okuma.baglantilar) {
    // Each link is restored on its own, so one failure does not stop the rest. It does clear
    // `tamam`, and the repeated read then skips the links already stored by their uuid.
    try {
      QCoro::Task<bool> yukleme = db_->baglantilar().baglantiGeriYukle(g.baglanti, g.resim);
      if (co_await std::move(yukleme))
        ++sayi;
    } catch (const std::exception &e) {
      tamam = false;
      qWarning().noquote() << "BaglantiKlasor: " + g.dosya + " okunamadı: " + QString::fromUtf8(e.what());
    }
    // Tested in every round, as the object may have gone during the wait and the next round uses
    // `db_` again.
    if (!*yasiyor || !db_)
      co_return false;
  }
  qInfo().noquote() << QStringLiteral("BaglantiKlasor: %1 bağlantı geri yüklendi").arg(sayi);
  co_return tamam;
}

} // namespace kavilo
