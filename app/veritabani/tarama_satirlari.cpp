/*
 * Reads the rows of ogeler that a scan needs in compact form and keeps track of which keys the
 * scan has seen. TaramaSatirlari puts all texts in one string, metin_, and its rows hold offsets
 * and lengths into it. GorulenAnahtarlar shares those rows and marks them by index, with a plain
 * set for keys noted without a row.
 */
#include "veritabani/tarama_satirlari.h"

#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"

#include <cstring>

namespace kavilo {

QCoro::Task<std::vector<Oge>> boyutuUymayanImzalilar(Veritabani &db) {
  return db.calistir([](vt::SqlBaglantisi &b) {
    std::vector<Oge> l;
    // The '-' closes the number: for boyut 1234 the first five characters must be "1234-", so
    // "1234-ab" is left out while "12345-ab" is returned.
    b.sorgu(
        QStringLiteral("SELECT uuid, cihaz_id, klasor_yolu, dosya_adi, goreli_yol, yerel_onbellek_yolu, tur, boyut, "
                       "icerik_imzasi FROM ogeler WHERE silindi = 0 AND cihaz_id = '' AND icerik_imzasi <> '' AND "
                       "substr(icerik_imzasi, 1, length(CAST(boyut AS TEXT)) + 1) <> CAST(boyut AS TEXT) || '-'"),
        {}, [&](const vt::Satir &s) {
          // Indexes follow the SELECT order; fields not selected keep their initial values.
          Oge o;
          o.uuid = s.metin(0);
          o.cihazId = s.metin(1);
          o.klasorYolu = s.metin(2);
          o.dosyaAdi = s.metin(3);
          o.goreliYol = s.metin(4);
          o.yerelOnbellekYolu = s.metin(5);
          o.tur = s.metin(6);
          o.boyut = s.tamsayi(7);
          o.icerikImzasi = s.metin(8);
          l.push_back(std::move(o));
        });
    return l;
  });
}

namespace {

bool ayni(QByteArrayView a, QByteArrayView b) {
  // The empty case is split off because memcmp must not get a null pointer, even for zero bytes.
  return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.data(), b.data(), std::size_t(a.size())) == 0);
}

bool asciiMi(QByteArrayView s) {
  unsigned char ya = 0;
  for (char c : s)
    ya |= static_cast<unsigned char>(c);
  // The OR keeps a high bit set by any byte; empty input counts as ASCII.
  return ya < 0x80;
}

} // namespace

// Returns an offset, not a pointer, since metin_ may move as it grows. Offsets are cut to 32 bits,
// which bounds the total text.
TaramaSatirlari::Parca TaramaSatirlari::ekle(QStringView s) {
  const qsizetype bas = metin_.size();
  metin_.append(s);
  return {quint32(bas), quint32(s.size())};
}

TaramaSatirlari::Parca TaramaSatirlari::ekleUtf8(QByteArrayView s) {
  if (s.isEmpty())
    return {quint32(metin_.size()), 0};
  if (!asciiMi(s))
    return ekle(QString::fromUtf8(s));
  // ASCII bytes are their own UTF-16 code units: widened in place, no string made.
  const qsizetype bas = metin_.size();
  metin_.resize(bas + s.size());
  // Taken after the resize, which may move the buffer.
  char16_t *hedef = reinterpret_cast<char16_t *>(metin_.data()) + bas;
  for (qsizetype i = 0; i < s.size(); ++i)
    hedef[i] = char16_t(static_cast<unsigned char>(s[i]));
  return {quint32(bas), quint32(s.size())};
}

// Numbers folders from 0 in order of first appearance; a repeated folder gets its earlier number.
quint32 TaramaSatirlari::klasorKaydet(const QString &klasor) {
  const auto it = klasorNolari_.constFind(klasor);
  if (it != klasorNolari_.cend())
    return quint32(*it);
  klasorler_ << klasor;
  klasorNolari_.insert(klasor, klasorler_.size() - 1);
  return quint32(klasorler_.size() - 1);
}

void TaramaSatirlari::ekle(const TaramaSatiri &s) {
  Kayit k;
  k.uuid = ekle(s.uuid);
  const QString &parca = s.goreliYol.isEmpty() ? s.dosyaAdi : s.goreliYol;
  k.yol = ekle(s.klasorYolu);
  ekle(u"/");
  ekle(parca);
  // The three appends must stay adjacent, as they form one part: from offset 36, "/a/b", "/" and
  // "c.jpg" end at 46, giving length 10.
  k.yol.uzunluk = quint32(metin_.size()) - k.yol.bas;
  k.thumbnail = ekle(s.thumbnailYolu);
  k.yedekleyen = ekle(s.yedekleyenCihazId);
  k.klasor = klasorKaydet(s.klasorYolu);
  k.boyut = s.boyut;
  k.thumbHataBoyut = s.thumbHataBoyut;
  k.sure = s.sure;
  k.faststart = s.faststart;
  k.silindi = s.silindi;
  satirlar_.push_back(k);
}

// Deleted rows are read too, with their flag.
TaramaSatirlari yerelTaramaSatirlariOku(vt::SqlBaglantisi &b) {
  TaramaSatirlari l;
  // Stamped before the query, so the stamp is never newer than the rows.
  l.damga = {b.seriNo(), b.yazilanSatirSayisi(), b.veriSurumu()};
  // Most rows in a row share their folder: its bytes are compared, not decoded again.
  QByteArray sonKlasorHam;
  QString sonKlasorOnEki; // the folder and "/"
  quint32 sonKlasor = 0;
  // Without this flag, a first row with an empty folder would match the empty sonKlasorHam and use
  // number 0 unregistered.
  bool klasorVar = false;
  b.sorgu(QStringLiteral("SELECT uuid, klasor_yolu, dosya_adi, goreli_yol, boyut, silindi, thumbnail_yolu, "
                         "thumb_hata_boyut, yedekleyen_cihaz_id, sure, faststart FROM ogeler WHERE cihaz_id = ''"),
          {}, [&](const vt::Satir &s) {
            TaramaSatirlari::Kayit k;
            k.uuid = l.ekleUtf8(s.utf8(0));
            const QByteArrayView klasor = s.utf8(1);
            if (!klasorVar || !ayni(klasor, sonKlasorHam)) {
              sonKlasorHam = klasor.toByteArray();
              sonKlasor = l.klasorKaydet(QString::fromUtf8(klasor));
              sonKlasorOnEki = l.klasorler_[sonKlasor] + u'/';
              klasorVar = true;
            }
            k.klasor = sonKlasor;
            k.yol = l.ekle(sonKlasorOnEki);
            const QByteArrayView goreli = s.utf8(3);
            l.ekleUtf8(goreli.isEmpty() ? s.utf8(2) : goreli);
            k.yol.uzunluk = quint32(l.metin_.size()) - k.yol.bas;
            k.boyut = s.tamsayi(4);
            k.silindi = s.tamsayi(5) != 0;
            k.thumbnail = l.ekleUtf8(s.utf8(6));
            k.thumbHataBoyut = s.tamsayi(7);
            k.yedekleyen = l.ekleUtf8(s.utf8(8));
            k.sure = s.tamsayi(9);
            k.faststart = s.tamsayi(10);
            l.satirlar_.push_back(k);
          });
  return l;
}

GorulenAnahtarlar::GorulenAnahtarlar(const QSet<QString> &anahtarlar) : satirsiz_(anahtarlar) {}

// A null pointer gives no rows. satirlar_ must be declared before goruldu_, whose size is read
// from it.
GorulenAnahtarlar::GorulenAnahtarlar(std::shared_ptr<const TaramaSatirlari> satirlar)
    : satirlar_(std::move(satirlar)), goruldu_(std::size_t(satirlar_ ? satirlar_->size() : 0), false) {}

void GorulenAnahtarlar::satirGoruldu(qsizetype i) {
  // Keeps gorulenSatir_ equal to the number of set flags when a row is marked twice.
  if (goruldu_[std::size_t(i)])
    return;
  goruldu_[std::size_t(i)] = true;
  ++gorulenSatir_;
}

// Builds the index on the first call, so even this const method writes members.
qsizetype GorulenAnahtarlar::uuidSatiri(QStringView uuid) const {
  if (!satirlar_)
    return -1;
  if (!uuidSatirlariHazir_) {
    uuidSatirlariHazir_ = true;
    uuidSatirlari_.reserve(satirlar_->size());
    for (qsizetype i = 0; i < satirlar_->size(); ++i)
      uuidSatirlari_.insert(satirlar_->uuid(i), i);
  }
  return uuidSatirlari_.value(uuid, -1);
}

void GorulenAnahtarlar::satirGorulmedi(qsizetype i) {
  if (!goruldu_[std::size_t(i)])
    return;
  goruldu_[std::size_t(i)] = false;
  --gorulenSatir_;
}

void GorulenAnahtarlar::remove(const QString &uuid) {
  if (satirsiz_.remove(uuid)) // no row holds it
    return;
  // With no seen row there is nothing to unmark, and the index isn't built.
  if (const qsizetype i = gorulenSatir_ > 0 ? uuidSatiri(uuid) : -1; i >= 0)
    satirGorulmedi(i);
}

bool GorulenAnahtarlar::contains(const QString &uuid) const {
  if (gorulenSatir_ > 0)
    if (const qsizetype i = uuidSatiri(uuid); i >= 0 && goruldu_[std::size_t(i)])
      return true;
  return satirsiz_.contains(uuid);
}

bool GorulenAnahtarlar::satirGorulduMu(qsizetype i) const {
  if (goruldu_[std::size_t(i)])
    return true;
  // The key may have been noted by uuid instead; the empty check saves making a string.
  return !satirsiz_.isEmpty() && satirsiz_.contains(satirlar_->uuid(i).toString());
}

// Equals the size of kume() while no key is held both ways.
qsizetype GorulenAnahtarlar::size() const { return gorulenSatir_ + satirsiz_.size(); }

QSet<QString> GorulenAnahtarlar::kume() const {
  QSet<QString> k = satirsiz_;
  for (qsizetype i = 0; i < qsizetype(goruldu_.size()); ++i)
    if (goruldu_[std::size_t(i)])
      k.insert(satirlar_->uuid(i).toString());
  return k;
}

} // namespace kavilo
