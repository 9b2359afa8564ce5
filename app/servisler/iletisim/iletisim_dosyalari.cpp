// Conversation files: every device conversation mirrored to `.iletisim.json` in the
// peer's folder 4 s after its last change, and the one-time restore from those files on
// a new installation.

#include "servisler/iletisim/iletisim_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/json_metni.h"
#include "cekirdek/saat.h"
#include "indeks/dosya_turleri.h"
#include "indeks/tarih_agaci.h"
#include "indeks/yedek_klasor_adlari.h"
#include "platform/atomik_dosya.h"
#include "platform/tercih_deposu.h"
#include "platform/yazmadan_tasima.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/iletisim/iletisim_klasorleri.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "servisler/internet/internet_dosya_transfer_servisi.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/sql_deger.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QScopeGuard>

#include <charconv>
#include <optional>
#include <utility>

namespace kavilo {

namespace {

void _dosyaYaz(const QString &metin) { qInfo().noquote() << QStringLiteral("Iletisim: ") + metin; }

using DosyaBekcisi = QPointer<IletisimServisi>;

const QString kSohbetDosyasi = QStringLiteral(".iletisim.json");
// Preference key set once the restore has gone through all the files it found; geriYukleGerekirse
// skips the restore when it is true.
const QString kGeriYuklendi = QStringLiteral("iletisim_geri_yuklendi");

// The conversation file's text, compact, keys in this order: the header, then one
// object per record. Written straight from the stored bytes into one buffer.
QByteArray sohbetDosyasiMetni(const QString &kendi, const QString &cihazId, const std::optional<KaynakCihaz> &kaynak,
                              const SohbetDosyasiSatirlari &s) {
  using M = SohbetDosyasiSatirlari;
  QByteArray o;
  // An estimate that avoids repeated growth: 1,000 rows with 500,000 bytes of text reserve 500,000
  // + 192,000 + 1,024 = 693,024 bytes. If escaping needs more, the array grows by itself.
  o.reserve(s.metinler.size() + qsizetype(s.satirSayisi()) * 192 + 1024);
  // Takes the length from the literal's array type and leaves out the closing null: `,"ad":` is an
  // array of 7 characters, of which 6 are appended.
  const auto ekle = [&o]<std::size_t N>(const char(&sabit)[N]) { o.append(sabit, qsizetype(N - 1)); };
  const auto sayi = [&o](qint64 n) {
    // The longest qint64, -9223372036854775808, has 20 characters, so the conversion cannot run
    // out of room and its error code needs no test.
    char tampon[24];
    const auto son = std::to_chars(tampon, tampon + sizeof tampon, n).ptr;
    o.append(tampon, qsizetype(son - tampon));
  };
  ekle(R"({"surum":1,"benimCihazId":)");
  jsonMetniEkle(o, kendi);
  ekle(R"(,"es":{"cihazId":)");
  jsonMetniEkle(o, cihazId);
  ekle(R"(,"ad":)");
  jsonMetniEkle(o, kaynak ? kaynak->ad : QString());
  ekle(R"(,"kullaniciAdi":)");
  jsonMetniEkle(o, kaynak ? kaynak->kullaniciAdi : QString());
  ekle(R"(,"kullaniciId":)");
  jsonMetniEkle(o, kaynak ? kaynak->kullaniciId : QString());
  ekle(R"(},"kayitlar":[)");
  // `zaman` in ms as the stored second's local date gives it back (the record reader's
  // date; Qt's round trip through local time is not the identity at a few historic
  // zone changes, and the file keeps its bytes). A second repeated from the row before
  // (a batch) is not converted again.
  std::optional<std::pair<qint64, qint64>> sonZaman;
  for (std::size_t i = 0; i < s.satirSayisi(); ++i) {
    if (i > 0)
      o += ',';
    ekle(R"({"id":)");
    jsonUtf8MetniEkle(o, s.metin(i, M::id));
    ekle(R"(,"yon":)");
    jsonUtf8MetniEkle(o, s.metin(i, M::yon));
    ekle(R"(,"grupId":)");
    jsonUtf8MetniEkle(o, s.metin(i, M::grupId));
    ekle(R"(,"tur":)");
    jsonUtf8MetniEkle(o, s.metin(i, M::tur));
    ekle(R"(,"ad":)");
    jsonUtf8MetniEkle(o, s.metin(i, M::dosyaAdi));
    ekle(R"(,"boyut":)");
    sayi(s.boyutlar[i]);
    ekle(R"(,"ogeTuru":)");
    jsonUtf8MetniEkle(o, s.metin(i, M::ogeTuru));
    ekle(R"(,"onz":)");
    jsonUtf8MetniEkle(o, s.metin(i, M::onizleme));
    ekle(R"(,"icerik":)");
    jsonUtf8MetniEkle(o, s.metin(i, M::icerik));
    ekle(R"(,"yol":)");
    jsonUtf8MetniEkle(o, s.metin(i, M::yerelYol));
    ekle(R"(,"tasinan":)");
    jsonUtf8MetniEkle(o, s.metin(i, M::tasinanYol));
    ekle(R"(,"durum":)");
    jsonUtf8MetniEkle(o, s.metin(i, M::durum));
    ekle(R"(,"zaman":)");
    const qint64 sn = s.zamanSaniyeleri[i];
    // Rows with the seconds 100, 100 and 101 cause two conversions, not three.
    if (!sonZaman || sonZaman->first != sn)
      sonZaman.emplace(sn, vt::saniyeTarih(sn).toMSecsSinceEpoch());
    sayi(sonZaman->second);
    o += '}';
  }
  ekle("]}");
  return o;
}

// A restored value as text ("" when absent).
QString metinOlarak(const QJsonValue &v) { return v.isUndefined() || v.isNull() ? QString() : jsonDegeriMetni(v); }

// What the restore found in one peer folder: the file's bytes, or why it was left.
struct BulunanDosya {
  QString yol;
  QByteArray veri;
  // For a file over the limit or one that cannot be opened `veri` stays empty. The restore tests
  // both flags before it parses, so such a file is not mistaken for broken JSON and renamed.
  bool buyuk = false;
  bool okunamadi = false;
};

// Looks exactly one level below the root, in name order, hidden folders included. Symbolic links
// are left out both as folders and as files, so the search does not follow one out of the root.
std::vector<BulunanDosya> sohbetDosyalariniBul(const QString &kok) {
  std::vector<BulunanDosya> l;
  const QFileInfoList girdiler =
      QDir(kok).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
  for (const QFileInfo &g : girdiler) {
    const QString yol = g.absoluteFilePath() + u'/' + kSohbetDosyasi;
    const QFileInfo fi(yol);
    if (!fi.isFile() || fi.isSymLink())
      continue;
    BulunanDosya b;
    b.yol = yol;
    // The size is tested before the file is opened, so an oversized file is not loaded into
    // memory.
    if (fi.size() > IletisimServisi::kSohbetDosyasiSiniri) {
      b.buyuk = true;
    } else {
      QFile f(yol);
      if (f.open(QIODevice::ReadOnly))
        b.veri = f.readAll();
      else
        b.okunamadi = true;
    }
    l.push_back(std::move(b));
  }
  return l;
}

// Moves `kaynak` into `klasor` under `ad`, never over a file: the first free name from
// " (1)" on, the next one when another file took it meanwhile. The new path, or none.
std::optional<QString> serbestTasi(const QString &kaynak, const QString &klasor, const QString &ad, QString *hata) {
  // The free name and the move are two separate steps, so another file can take the name in
  // between. The move then fails with EEXIST and the next round asks for a free name again. The
  // limit of 100 rounds keeps the loop finite.
  for (int deneme = 0; deneme < 100; ++deneme) {
    const std::optional<QString> hedef = InternetDosyaTransferServisi::cakismasizYol(klasor, ad);
    if (!hedef) {
      *hata = QStringLiteral("boş ad yok");
      return std::nullopt;
    }
    TasimaHatasi h;
    if (auto yeni = yazmadanTasi(kaynak, *hedef, TasimaAdlandirma::tek, &h))
      return yeni;
    // Any other error, such as a missing permission, would not go away with a different name, so
    // it ends the attempts at once.
    if (h.kod != EEXIST) {
      *hata = h.metin;
      return std::nullopt;
    }
  }
  *hata = QStringLiteral("ad bulunamadı");
  return std::nullopt;
}

// Whether `klasor` is `kapsayan` or lies inside it, by whole components.
bool icerirMi(const QString &kapsayan, const QString &klasor) {
  // The slash is added before comparing so that `/a/foto` contains `/a/foto/2024` but not
  // `/a/fotolar`. A root such as `/` already ends with one and gets no second.
  const QString a = QDir::cleanPath(kapsayan), b = QDir::cleanPath(klasor);
  return a == b || b.startsWith(a.endsWith(u'/') ? a : a + u'/');
}

} // namespace

// ---- Writing ----

void IletisimServisi::yazmayiZamanla(const QString &cihazId) {
  // One timer per peer, made on first use and started anew by each change. With the delay of 4 s,
  // changes at 0 s and 3 s lead to a single write at 7 s.
  auto &z = yazmaZamanlayicilari_[cihazId];
  if (!z)
    z = saat().zamanlayiciYap();
  z->baslat(kYazmaGecikmesiMs, false, [this, cihazId] {
    // Until the restore is over a write could replace a conversation file that has not been read
    // yet. The peer is remembered instead, and geriYukleGerekirse writes it at the end.
    if (!geriYuklemeBitti_) {
      restoreBekleyenler_.insert(cihazId);
      return;
    }
    arkaPlandaBaslat(jsonYaz(cihazId), QStringLiteral("Iletisim"));
  });
}

QCoro::Task<void> IletisimServisi::jsonYaz(QString cihazId) {
  // One writer per peer; a change meanwhile writes once more after it.
  if (yazanlar_.contains(cihazId)) {
    // A key in `yazanlar_` means that a writer is running for the peer, and its value whether
    // something changed since that writer's last read. Three changes during one write still lead
    // to one more round.
    yazanlar_[cihazId] = true;
    co_return;
  }
  DosyaBekcisi ben(this);
  do {
    // Cleared before the rows are read. A change that comes during the read or the write sets it
    // again and brings another round; clearing it afterwards would lose that change.
    yazanlar_[cihazId] = false;
    auto sorgu = b_.db->iletisim().sohbetDosyasiSatirlari(cihazId);
    SohbetDosyasiSatirlari satirlar = co_await sorgu;
    if (!ben)
      co_return;
    auto kaynakOku = b_.db->klasorler().kaynakCihazGetir(cihazId);
    const std::optional<KaynakCihaz> kaynak = co_await kaynakOku;
    if (!ben)
      co_return;
    auto klasorOku = esKlasoru(cihazId);
    const QString klasor = co_await klasorOku;
    if (!ben)
      co_return;
    const QString kok = gelenKoku();
    const QString kendi = b_.sinyal ? b_.sinyal->kendiCihazId() : QString();
    // Encoded, written and freed on a worker from this snapshot: ten thousand rows with
    // their previews are neither encoded nor freed on the event loop.
    auto yaz = isciyeVer([kok, klasor, kendi, cihazId, kaynak, satirlar = std::move(satirlar)]() mutable -> QString {
      // Frees the rows at each return, the early one included, while still on the worker.
      // Otherwise they would live as long as the lambda does, which may end on the event loop.
      const auto bosalt = qScopeGuard([&satirlar] { satirlar = SohbetDosyasiSatirlari(); });
      // An empty folder name or one that cannot be created inside the root stops the write before
      // the text is built.
      if (klasor.isEmpty() || !iletisim_klasor::icindeOlustur(kok, klasor))
        return QStringLiteral("klasör kökün dışında ya da açılamadı");
      const QByteArray metin = sohbetDosyasiMetni(kendi, cihazId, kaynak, satirlar);
      QString hata;
      // The returned text is the result, and empty means success, so a failure that came without a
      // message needs a text of its own.
      if (!atomikYaz(klasor + u'/' + kSohbetDosyasi, metin, false, &hata))
        return hata.isEmpty() ? QStringLiteral("yazılamadı") : hata;
      return {};
    });
    const QString hata = co_await yaz;
    if (!ben)
      co_return;
    // A failed write is logged and the loop does not repeat it for that reason; the next change of
    // the conversation schedules a new one.
    if (!hata.isEmpty())
      _dosyaYaz(QStringLiteral("json yazılamadı (%1): %2").arg(cihazId, hata));
  } while (yazanlar_.value(cihazId));
  // Nothing is awaited between the loop's last test and this removal, so no change can slip in on
  // the event loop and go unwritten.
  yazanlar_.remove(cihazId);
}

// ---- Restore ----

QCoro::Task<void> IletisimServisi::geriYukleGerekirse() {
  DosyaBekcisi ben(this);
  // Without settings, or without the stored flag, the restore counts as not done. Running it again
  // adds no duplicates, because iceAktar inserts new ids only.
  const bool yuklendi = b_.ayarlar && b_.ayarlar->depo().mantiksal(kGeriYuklendi).value_or(false);
  if (!yuklendi) {
    const QString kok = gelenKoku();
    std::vector<BulunanDosya> dosyalar;
    try {
      auto bul = isciyeVer([kok] { return sohbetDosyalariniBul(kok); });
      dosyalar = co_await bul;
    } catch (...) {
      _dosyaYaz(QStringLiteral("geri yükleme hatası: ") + hataMetni(std::current_exception()));
      co_return; // no file is written in this run; the restore runs again next start
    }
    if (!ben)
      co_return;
    int alinan = 0, kayit = 0, bozuk = 0, buyuk = 0;
    for (const BulunanDosya &d : dosyalar) {
      if (d.buyuk || d.okunamadi) {
        ++buyuk;
        continue;
      }
      const QJsonDocument belge = QJsonDocument::fromJson(d.veri);
      // Broken JSON parses to a null document, and a top-level array is no object either; both are
      // set aside. At 5000 ms on the clock `.iletisim.json` becomes `.iletisim.json.bozuk-5000`, a
      // name that neither the writer nor a later restore looks for.
      if (!belge.isObject()) {
        // The only copy on a new installation: kept aside, never overwritten.
        const QString yol = d.yol, yeni = d.yol + QStringLiteral(".bozuk-") + QString::number(saat().simdiMs());
        auto kenara = isciyeVer([yol, yeni] { return QFile::rename(yol, yeni); });
        co_await kenara;
        if (!ben)
          co_return;
        ++bozuk;
        continue;
      }
      auto ice = iceAktar(belge.object());
      kayit += co_await ice;
      if (!ben)
        co_return;
      ++alinan;
    }
    _dosyaYaz(QStringLiteral("geri yükleme: %1 dosya, %2 kayıt; %3 bozuk dosya kenara alındı, %4 dosya atlandı "
                             "(64 MiB üstü ya da okunamadı).")
                  .arg(alinan)
                  .arg(kayit)
                  .arg(bozuk)
                  .arg(buyuk));
    if (b_.ayarlar) {
      // The flag is written after the last file. If the program ends earlier, the next start goes
      // through the files again and the records already imported stay as they are.
      auto isaret = b_.ayarlar->depo().mantiksalYaz(kGeriYuklendi, true);
      co_await isaret;
      if (!ben)
        co_return;
    }
    degisimSayaci_.ayarla(degisimSayaci_.deger() + 1);
  }
  // From here on the timers start their writes themselves. The set is emptied by the exchange
  // before the first write starts, so the loop runs over its own copy.
  geriYuklemeBitti_ = true;
  for (const QString &es : std::exchange(restoreBekleyenler_, {}))
    arkaPlandaBaslat(jsonYaz(es), QStringLiteral("Iletisim"));
}

// Imports one conversation file and returns how many records were new. The content is treated as
// foreign input: ids are checked, texts are cut, and a bad record is skipped without losing the
// others.
QCoro::Task<int> IletisimServisi::iceAktar(QJsonObject dosya) {
  const QJsonObject es = dosya.value(QStringLiteral("es")).toObject();
  const QString cihazId = metinOlarak(es.value(QStringLiteral("cihazId")));
  // The peer's id ties all the records of the file together, so without a valid one nothing is
  // imported.
  if (cihazId.isEmpty() || !iletisim::idGecerliMi(cihazId))
    co_return 0;
  DosyaBekcisi ben(this);
  // The peer's name and user are saved before the records, and also when no record turns out to be
  // usable.
  auto kimlik = b_.db->klasorler().kaynakCihazKaydet(metinOlarak(es.value(QStringLiteral("ad"))).left(128), cihazId,
                                                     metinOlarak(es.value(QStringLiteral("kullaniciAdi"))).left(128),
                                                     metinOlarak(es.value(QStringLiteral("kullaniciId"))).left(128));
  co_await kimlik;
  if (!ben)
    co_return 0;
  const QString kok = gelenKoku();
  const QDateTime simdi = saat().simdi();
  // States that wait for a transfer or an answer. The new installation has no running transfer
  // behind them, so they cannot be taken up again.
  const QStringList suren{QStringLiteral("gonderiliyor"), QStringLiteral("ulasti"), QStringLiteral("bekliyor"),
                          QStringLiteral("indiriliyor")};
  std::vector<IletisimKayitlariCompanion> kayitlar;
  for (const QJsonValue &v : dosya.value(QStringLiteral("kayitlar")).toArray()) {
    if (!v.isObject())
      continue;
    const QJsonObject g = v.toObject();
    const QString id = metinOlarak(g.value(QStringLiteral("id")));
    if (id.isEmpty() || !iletisim::idGecerliMi(id))
      continue;
    // Anything but the exact text `giden` counts as incoming, and the path must then lie inside
    // the root.
    const QString yon =
        g.value(QStringLiteral("yon")).toString() == u"giden" ? QStringLiteral("giden") : QStringLiteral("gelen");
    QString grupId = metinOlarak(g.value(QStringLiteral("grupId")));
    if (grupId.isEmpty())
      grupId = id;
    QString tur = metinOlarak(g.value(QStringLiteral("tur")));
    if (tur.isEmpty())
      tur = QStringLiteral("oge");
    QString durum = metinOlarak(g.value(QStringLiteral("durum")));
    // `ulasti` becomes `suresi_doldu`, an empty state becomes `indirildi`, and `kapatildi` stays.
    // A restored album invitation that was `bekliyor` can therefore no longer be answered, since
    // albumYanitla requires that state.
    durum = suren.contains(durum) ? QStringLiteral("suresi_doldu")
            : durum.isEmpty()     ? QStringLiteral("indirildi")
                                  : durum;
    // A planted file must not name any path: an outgoing file is kept only when it is a
    // local item's, an incoming one only inside the root.
    QString yol = metinOlarak(g.value(QStringLiteral("yol")));
    if (!yol.isEmpty()) {
      if (yon == u"giden") {
        auto oge = b_.db->ogeler().yerelOgeYoldan(yol);
        const std::optional<Oge> o = co_await oge;
        if (!ben)
          co_return 0;
        // When the path is refused just the path is dropped; the record itself is still imported
        // and shows in the conversation.
        if (!o || o->silindi)
          yol.clear();
      } else {
        auto bak = isciyeVer([yol, kok] { return iletisim_klasor::altindaMi(yol, kok); });
        if (!co_await bak)
          yol.clear();
        if (!ben)
          co_return 0;
      }
    }
    QString tasinan = metinOlarak(g.value(QStringLiteral("tasinan")));
    // The moved path must belong to a known local item whatever the direction, because a file in
    // the gallery lies outside the root and the root test could not vouch for it.
    if (!tasinan.isEmpty()) {
      auto oge = b_.db->ogeler().yerelOgeYoldan(tasinan);
      const std::optional<Oge> o = co_await oge;
      if (!ben)
        co_return 0;
      if (!o)
        tasinan.clear();
    }
    // JSON numbers are doubles, which hold whole milliseconds exactly up to 2^53. A missing time
    // or one that is not a number becomes 0, the start of 1970, instead of costing the record.
    const QJsonValue zamanDegeri = g.value(QStringLiteral("zaman"));
    auto c = IletisimKayitlariCompanion::insert(
        id, cihazId, yon, grupId.left(200), tur.left(32), durum.left(32),
        QDateTime::fromMSecsSinceEpoch(zamanDegeri.isDouble() ? qint64(zamanDegeri.toDouble()) : 0), simdi);
    // An empty name skips iletisim::adOku and stays empty.
    c.dosyaAdi = metinOlarak(g.value(QStringLiteral("ad"))).isEmpty() ? QString()
                                                                      : iletisim::adOku(g.value(QStringLiteral("ad")));
    c.boyut = g.value(QStringLiteral("boyut")).isDouble() ? qint64(g.value(QStringLiteral("boyut")).toDouble()) : 0;
    c.ogeTuru = metinOlarak(g.value(QStringLiteral("ogeTuru"))).left(32);
    c.onizleme = iletisim::onizlemeOku(g.value(QStringLiteral("onz")));
    c.icerik = metinOlarak(g.value(QStringLiteral("icerik")));
    c.yerelYol = yol;
    c.tasinanYol = tasinan;
    kayitlar.push_back(std::move(c));
  }
  if (kayitlar.empty())
    co_return 0;
  // An existing record always wins: only new ids are inserted.
  auto ekle = b_.db->iletisim().iletisimYoksaEkle(kayitlar);
  const IletisimSorgulari::YoksaEkleSonucu r = co_await ekle;
  // Counts the inserted records, not those read: a file with 50 records of which 20 are already
  // stored returns 30.
  co_return int(r.yeniler.size());
}

// ---- Items older versions received without records ----

QCoro::Task<void> IletisimServisi::eskiAlinanlariAktarGerekirse() {
  const QString bayrak = QStringLiteral("iletisim_eski_aktarildi");
  // Without settings there is no place for the flag, so the transfer is left out instead of
  // running at each start.
  if (!b_.ayarlar || b_.ayarlar->depo().mantiksal(bayrak).value_or(false))
    co_return;
  DosyaBekcisi ben(this);
  try {
    auto oku = b_.db->ogeler().gelenlerBirKez();
    const std::vector<Oge> ogeler = co_await oku;
    if (!ben)
      co_return;
    const QDateTime simdi = saat().simdi();
    std::vector<IletisimKayitlariCompanion> kayitlar;
    for (const Oge &o : ogeler) {
      // The record needs a peer to belong to, so items without a `kaynakCihazId` have no
      // conversation to go into.
      if (!o.cihazId.isEmpty() || o.kaynakCihazId.isEmpty() || o.silindi)
        continue;
      // The id comes from the item's uuid, so a second run produces the same ids and the insert
      // skips them. The group joins the peer and the local day of `guncelleme`: two items from one
      // peer on one day share a group, and an item from the next day starts another.
      auto c = IletisimKayitlariCompanion::insert(
          QStringLiteral("eski_") + o.uuid, o.kaynakCihazId, QStringLiteral("gelen"),
          QStringLiteral("eski_%1_%2").arg(o.kaynakCihazId, gunAnahtari(o.guncelleme.toLocalTime().date())),
          QStringLiteral("oge"), QStringLiteral("indirildi"), o.guncelleme, simdi);
      c.dosyaAdi = o.dosyaAdi;
      c.boyut = o.boyut;
      c.ogeTuru = o.tur;
      c.yerelYol = OgeSorgulari::ogeTamYol(o);
      kayitlar.push_back(std::move(c));
    }
    int yeni = 0;
    if (!kayitlar.empty()) {
      auto ekle = b_.db->iletisim().iletisimYoksaEkle(kayitlar);
      const IletisimSorgulari::YoksaEkleSonucu r = co_await ekle;
      if (!ben)
        co_return;
      yeni = int(r.yeniler.size());
    }
    // Set even when there was nothing to transfer, and after the insert. If the insert throws, the
    // flag stays unset and the next start tries again.
    auto isaret = b_.ayarlar->depo().mantiksalYaz(bayrak, true);
    co_await isaret;
    if (!ben)
      co_return;
    _dosyaYaz(QStringLiteral("eski alınanlardan %1 kayıt.").arg(yeni));
    degisimSayaci_.ayarla(degisimSayaci_.deger() + 1);
  } catch (...) {
    _dosyaYaz(QStringLiteral("eski alınanlar aktarılamadı: ") + hataMetni(std::current_exception()));
  }
}

// ---- Moving received files into the gallery ----

QCoro::Task<int> IletisimServisi::galeriyeTasi(QStringList ids) {
  // Moves the files one after another and returns how many were moved. A file that cannot be moved
  // is skipped and the rest go on; if the service is destroyed midway, the count so far is
  // returned.
  if (!b_.ayarlar || !basladi_)
    co_return 0;
  DosyaBekcisi ben(this);
  const QString kok = gelenKoku();
  int tasinan = 0;
  for (const QString &id : std::as_const(ids)) {
    auto oku = b_.db->iletisim().iletisimKaydiGetir(id);
    const std::optional<IletisimKaydi> k = co_await oku;
    if (!ben)
      co_return tasinan;
    // A filled `tasinanYol` marks a file that was moved before. The record is read anew for each
    // id, so an id listed twice is moved once.
    if (!k || k->yon != u"gelen" || k->tur != u"oge" || !k->tasinanYol.isEmpty() || k->yerelYol.isEmpty())
      continue;
    // Only a received file under the root moves.
    const QString kaynak = k->yerelYol;
    // Checked on disk at the moment of the move, since the file may have been deleted or replaced
    // after the record was stored.
    auto bak = isciyeVer([kaynak, kok] {
      const QFileInfo fi(kaynak);
      return fi.isFile() && !fi.isSymLink() && iletisim_klasor::altindaMi(kaynak, kok);
    });
    if (!co_await bak)
      continue;
    if (!ben)
      co_return tasinan;
    // The target follows from the file's name on disk, not from the type in the record; an unknown
    // type goes to the folder for `diger`.
    const QString tur = DosyaTurleri::turBul(QFileInfo(kaynak).fileName()).value_or(QStringLiteral("diger"));
    // Cleaned so that the path has no trailing slash before the date folder is appended and before
    // hedefTaranmiyorsaEkle compares it.
    const QString hedef =
        QDir::cleanPath(tur == u"resim" || tur == u"video"
                            ? AyarlarServisi::yolBirlestir(b_.ayarlar->anaFotoKlasoru(), QStringLiteral("KAVILO"))
                        : tur == u"dokuman" ? b_.ayarlar->dokumanHedefKlasoru()
                        : tur == u"ses"     ? b_.ayarlar->sesHedefKlasoru()
                                            : b_.ayarlar->digerHedefKlasoru());
    auto kaynakOku = b_.db->klasorler().kaynakCihazGetir(k->esCihazId);
    const std::optional<KaynakCihaz> kc = co_await kaynakOku;
    if (!ben)
      co_return tasinan;
    QString cihazAdi = kc ? kc->ad.trimmed() : QString();
    if (cihazAdi.isEmpty()) {
      auto ad = esAdi(k->esCihazId);
      cihazAdi = co_await ad;
      if (!ben)
        co_return tasinan;
    }
    const QString kullanici = kc ? kc->kullaniciAdi.trimmed() : QString();
    // With the user `ev` and the device `Tablet` the file `a.jpg` becomes `(ev-Tablet gelen)
    // a.jpg`; without a user it becomes `(Tablet gelen) a.jpg`.
    QString etiket = (kullanici.isEmpty() ? cihazAdi : kullanici + u'-' + cihazAdi) + QStringLiteral(" gelen");
    // The names can come from a restored file, so they are cleaned and stripped of control
    // characters before they become part of a file name.
    etiket = klasorAdiTemizle(etiket);
    etiket.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    const QString klasor = hedef + u'/' + tarihAgaci(k->zaman.toLocalTime());
    const QString ad = u'(' + etiket.trimmed() + QStringLiteral(") ") + QFileInfo(kaynak).fileName();
    auto tasi = isciyeVer([hedef, klasor, kaynak, ad]() -> std::pair<QString, QString> {
      // The chosen target itself may be created anywhere, but the date folder must lie inside it.
      if (!QDir().mkpath(hedef) || !iletisim_klasor::icindeOlustur(hedef, klasor))
        return {QString(), QStringLiteral("hedef klasör açılamadı")};
      QString hata;
      const std::optional<QString> yeni = serbestTasi(kaynak, klasor, ad, &hata);
      return {yeni.value_or(QString()), hata};
    });
    const auto [yeni, hata] = co_await tasi;
    if (!ben)
      co_return tasinan;
    if (yeni.isEmpty()) {
      // The record is not touched after a failed move, so the same id can be tried again later.
      qInfo().noquote() << QStringLiteral("Iletisim[%1]: galeriye taşınamadı: %2").arg(id, hata);
      continue;
    }
    // Looked up by the old path and removed only after the move succeeded, because that path no
    // longer leads to a file.
    auto ogeOku = b_.db->ogeler().yerelOgeYoldan(kaynak);
    const std::optional<Oge> oge = co_await ogeOku;
    if (!ben)
      co_return tasinan;
    if (oge) {
      auto sil = b_.db->ogeler().ogeSil(oge->uuid);
      co_await sil;
    }
    // Only the new path is set here. It is also the mark by which the test at the top of the loop
    // recognises a moved file.
    IletisimKayitlariCompanion c;
    c.tasinanYol = yeni;
    auto guncelle = b_.db->iletisim().iletisimGuncelle({id}, c);
    co_await guncelle;
    if (!ben)
      co_return tasinan;
    auto ekle = hedefTaranmiyorsaEkle(hedef, tur);
    co_await ekle;
    if (!ben)
      co_return tasinan;
    ++tasinan;
  }
  // The rescan is asked for once, after the loop, when the target folders have already been added
  // to the scanned ones.
  if (tasinan > 0) {
    _dosyaYaz(QStringLiteral("[galeriyeTasi] %1/%2 dosya taşındı.").arg(tasinan).arg(ids.size()));
    if (b_.yenidenTara)
      b_.yenidenTara();
    degisimSayaci_.ayarla(degisimSayaci_.deger() + 1);
  }
  co_return tasinan;
}

QCoro::Task<void> IletisimServisi::hedefTaranmiyorsaEkle(QString hedef, QString tur) {
  DosyaBekcisi ben(this);
  auto oku = b_.db->klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await oku;
  if (!ben)
    co_return;
  // A scanned folder covers itself and what lies below it: `/foto` covers `/foto/KAVILO`, and
  // adding that again would list it twice. A scanned subfolder does not cover its parent, so the
  // target is added then.
  for (const Klasor &k : klasorler)
    if (icerirMi(k.yol, hedef))
      co_return;
  KlasorlerCompanion c = KlasorlerCompanion::insert(hedef);
  // Documents get a folder type of their own; pictures, videos, `ses` and `diger` are all added as
  // `medya`.
  c.tur = tur == u"dokuman" ? QStringLiteral("dokuman") : QStringLiteral("medya");
  auto ekle = b_.db->klasorler().klasorEkle(c);
  co_await ekle;
}

} // namespace kavilo
