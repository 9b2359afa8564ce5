/*
 * Walks the bytes of a line with a recursive descent parser whose cursor moves forward and fills
 * the result on the way. indexDataCoz checks the encoding, then a Cozucu made for that line and
 * dialect runs coz, which passes the entries to girdi one at a time. Broken JSON throws at once,
 * but a wrong type inside an entry is held back until the whole line has parsed and "tip" has
 * shown it to be an index answer. The parser keeps pointers into the caller's bytes, so it serves
 * a single line and a single coz call.
 */
#include "servisler/lan/indeks_yaniti_cozucu.h"

#include "cekirdek/json_metni.h"
#include "servisler/lan/json_satir_bicim.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace kavilo::lan_senkron {

namespace {

// Open objects and arrays count together: the 1024th level is accepted, the 1025th refused. This
// also bounds the recursion of deger through atla.
constexpr int kDerinlikSiniri = 1024;

// One JSON value as the typed readers see it: its kind and, for the scalars, its value.
// Numbers follow Qt's reader: a whole number that fits in 64 bits is an integer, any
// other number a double (an integral double in range becomes an integer too).
struct Deger {
  // Yok is a member that did not occur, Null one written as null. Dizi and Nesne carry just the
  // kind, since deger checks their contents and drops them.
  enum Tur : unsigned char { Yok, Null, Mantik, Tam, Ondalik, Metin, Dizi, Nesne };
  Tur tur = Yok;
  bool b = false;
  qint64 n = 0;
  double d = 0;
  QString s;

  bool yokMu() const { return tur == Yok || tur == Null; }
  bool sayiMi() const { return tur == Tam || tur == Ondalik; }
  double ondalik() const { return tur == Tam ? double(n) : d; }
};

[[noreturn]] void turHatasi(std::string_view anahtar, const char *beklenen) {
  throw MesajTurHatasi("LanSenkron: \"" + std::string(anahtar) + "\" " + beklenen + " değil");
}

// The readers of lan_senkron_mesajlari.cpp and MedyaBilgiJson::oku, over a Deger.
QString metin(const Deger &v, std::string_view anahtar) {
  if (v.yokMu())
    return {};
  if (v.tur != Deger::Metin)
    turHatasi(anahtar, "metin");
  return v.s;
}

std::optional<QString> secimliMetin(const Deger &v, std::string_view anahtar) {
  if (v.yokMu())
    return std::nullopt;
  if (v.tur != Deger::Metin)
    turHatasi(anahtar, "metin");
  return v.s;
}

// Fractions are cut toward zero and values out of range are clamped: 2.9 gives 2, -2.9 gives -2,
// 1e30 gives the largest qint64.
std::optional<qint64> tamsayi(const Deger &v, std::string_view anahtar) {
  if (v.yokMu())
    return std::nullopt;
  if (!v.sayiMi())
    turHatasi(anahtar, "sayı");
  if (v.tur == Deger::Tam)
    return v.n;
  const double d = std::trunc(v.d);
  // 2^63 is exact as a double while the largest qint64 is not, hence >= against 2^63. Casting a
  // double outside the range would be undefined behaviour.
  if (d >= 0x1p63)
    return std::numeric_limits<qint64>::max();
  if (d < -0x1p63)
    return std::numeric_limits<qint64>::min();
  return qint64(d);
}

// Unlike tamsayi, a number out of range is refused here instead of clamped.
qint64 medyaSayisi(const Deger &v, const char *anahtar, qint64 yoksa) {
  if (v.yokMu())
    return yoksa;
  if (!v.sayiMi())
    throw MesajTurHatasi("MedyaBilgiJson: \"" + std::string(anahtar) + "\" sayı değil");
  const double d = v.ondalik();
  // The test runs on the double even for an integer, so 9223372036854775807, which rounds up to
  // 2^63, counts as out of range. The negated form would turn away a NaN as well.
  if (!(d > -0x1p63 && d < 0x1p63))
    throw MesajTurHatasi("MedyaBilgiJson: \"" + std::string(anahtar) + "\" aralık dışında");
  return v.tur == Deger::Tam ? v.n : qint64(d);
}

// The fields of an "ogeler" entry that the reader acts on, in one slot each.
enum Alan : int {
  aUuid,
  aSilindi,
  aTur,
  aBoyut,
  aTarih,
  aDosyaAdi,
  aKlasorYolu,
  aGoreliYol,
  aAlbumAdi,
  aPaylasilanAlbum,
  aSure,
  aGen,
  aYuk,
  aDon,
  aFs,
  aKod,
  aImza,
  aTarihMs,
  // Sizes the slot array in girdi, so it has to stay last.
  kAlanSayisi
};

// Choosing by length first leaves at most five comparisons for a key. A new name must go under the
// case of its own length or it is not found; -1 makes girdi check the value and drop it.
int girdiAlani(std::string_view a) {
  switch (a.size()) {
  case 2:
    return a == "fs" ? aFs : -1;
  case 3:
    if (a == "tur")
      return aTur;
    if (a == "gen")
      return aGen;
    if (a == "yuk")
      return aYuk;
    if (a == "don")
      return aDon;
    if (a == "kod")
      return aKod;
    return -1;
  case 4:
    if (a == "uuid")
      return aUuid;
    if (a == "sure")
      return aSure;
    if (a == "imza")
      return aImza;
    return -1;
  case 5:
    if (a == "boyut")
      return aBoyut;
    if (a == "tarih")
      return aTarih;
    return -1;
  case 7:
    return a == "silindi" ? aSilindi : -1;
  case 9:
    if (a == "dosya_adi")
      return aDosyaAdi;
    if (a == "album_adi")
      return aAlbumAdi;
    return -1;
  case 10:
    return a == "goreli_yol" ? aGoreliYol : -1;
  case 11:
    return a == "klasor_yolu" ? aKlasorYolu : -1;
  case 16:
    return a == "paylasilan_album" ? aPaylasilanAlbum : -1;
  default:
    return -1;
  }
}

// The same slots under the internet road's names ("dosyaAdi", "klasorYolu",
// "goreliYol", "tarihMs"; no "tarih", "album_adi" or "thumbnail_yolu").
int internetGirdiAlani(std::string_view a) {
  switch (a.size()) {
  case 7:
    if (a == "tarihMs")
      return aTarihMs;
    return a == "silindi" ? aSilindi : -1;
  case 8:
    return a == "dosyaAdi" ? aDosyaAdi : -1;
  case 9:
    return a == "goreliYol" ? aGoreliYol : -1;
  case 10:
    return a == "klasorYolu" ? aKlasorYolu : -1;
  case 5:
    return a == "boyut" ? aBoyut : -1;
  default: {
    const int i = girdiAlani(a);
    // Names common to both dialects come from girdiAlani, but slots spelled differently there are
    // turned back: "klasor_yolu" has 11 characters, lands here, and is treated as unknown.
    return i == aTarih || i == aAlbumAdi || i == aDosyaAdi || i == aGoreliYol || i == aKlasorYolu ? -1 : i;
  }
  }
}

class Cozucu {
public:
  // satir_ is a reference and both pointers lead into its buffer, so the byte array must outlive
  // the parser and stay unchanged meanwhile.
  explicit Cozucu(const QByteArray &satir, IndeksLehcesi lehce = IndeksLehcesi::lan)
      : satir_(satir), p_(satir.constData()), son_(satir.constData() + satir.size()), lehce_(lehce) {}

  std::optional<IndeksYaniti> coz();
  // The line is one JSON value other than an object or an array: Qt's reader takes it
  // only inside brackets, so it is read that way, as one array of exactly one element.
  void tekDeger();

private:
  // ---- the grammar
  [[noreturn]] void hata(const char *neden) const { throw SatirBicimHatasi(std::string("satır JSON değil: ") + neden); }
  void bosluk() {
    while (p_ < son_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
      ++p_;
  }
  // Only white space is left (a zero byte is not the end).
  bool sonMu() {
    bosluk();
    return p_ >= son_;
  }
  // The next character after white space; '\0' at the end.
  char isaret() {
    // A zero byte in the line looks the same as the end here. That does no harm in nesne and dizi,
    // which compare the result with the exact character they need.
    bosluk();
    return p_ < son_ ? *p_ : '\0';
  }
  // Paired with the decrement at the end of nesne and dizi. A throw leaves the count raised, so a
  // parser that has thrown must not be used again.
  void derinlesme() {
    if (++derinlik_ > kDerinlikSiniri)
      hata("iç içe geçme çok derin");
  }

  // A string at p_ (just after its opening quote). With `metin` its text is given,
  // otherwise it is only checked. Keys without escapes come back as their bytes.
  void dizgi(QString *metin, std::string_view *ham);
  // One value at p_ (white space already skipped); `metin`: strings are decoded.
  void deger(Deger &v, bool metin);
  void sayi(Deger &v);
  // deger has already taken the first letter, so "true" is compared here as "rue". The length test
  // comes first to keep memcmp inside the line. In "truex" the x is left over and refused by the
  // caller, which wants a comma or a bracket.
  void sabit(const char *kalan, std::size_t n) {
    if (son_ - p_ < qsizetype(n) || std::memcmp(p_, kalan, n) != 0)
      hata("geçersiz değer");
    p_ += n;
  }
  // Goes over an object's members: `uye(key)` reads each value (white space skipped).
  template <typename F>
  void nesne(F &&uye);
  template <typename F>
  void dizi(F &&eleman);
  // Skipping still parses, so malformed JSON inside an ignored member refuses the line too;
  // strings are checked without being decoded.
  void atla() {
    Deger v;
    deger(v, false);
  }

  // ---- the answer
  void girdi(IndeksYaniti &y, std::optional<MesajTurHatasi> &hataOgeler);

  const QByteArray &satir_;
  const char *p_;
  const char *son_;
  const IndeksLehcesi lehce_;
  int derinlik_ = 0;
  // Backs the key view that dizgi returns for a key with escapes. The next such key overwrites it,
  // so a member callback must finish comparing its key before it reads the value.
  std::string anahtarTamponu_;
};

// Works in two passes: the first finds the closing quote, checks the escapes and notes whether
// there are any; the second decodes, and runs only for a string with escapes whose text is wanted.
void Cozucu::dizgi(QString *metin, std::string_view *ham) {
  const char *bas = p_;
  bool kacisli = false, ascii = true;
  while (p_ < son_) {
    const unsigned char c = uchar(*p_);
    if (c == '"')
      break;
    if (c == '\\') {
      kacisli = true;
      ++p_;
      if (p_ >= son_)
        hata("geçersiz kaçış");
      const unsigned char k = uchar(*p_);
      if (k == 'u') {
        // Checking the four digits here lets the decoding pass read them without bounds tests of
        // its own.
        if (son_ - (p_ + 1) < 4)
          hata("geçersiz kaçış");
        for (int i = 1; i <= 4; ++i)
          if (!std::isxdigit(uchar(p_[i])))
            hata("geçersiz kaçış");
        p_ += 5;
      } else if (k >= 0x80) {
        hata("geçersiz UTF-8"); // the escape takes the lead byte, its tail is left alone
      } else {
        ++p_;
      }
      continue;
    }
    if (c >= 0x80)
      ascii = false;
    ++p_;
  }
  if (p_ >= son_)
    hata("bitmemiş metin");
  const char *bitis = p_;
  ++p_; // the closing quote
  // A string cannot be the last thing on a line, because it sits inside an object or an array. A
  // lone string gets its closing bracket from coz's wrapped copy.
  if (p_ >= son_)
    hata("bitmemiş metin");
  // Without escapes a key is a view straight into the line, with no copy made.
  if (!kacisli) {
    if (ham)
      *ham = std::string_view(bas, std::size_t(bitis - bas));
    if (metin)
      *metin = ascii ? QString::fromLatin1(bas, bitis - bas) : QString::fromUtf8(bas, bitis - bas);
    return;
  }
  if (!metin && !ham)
    return;
  QString s;
  // An upper bound: UTF-8 takes at least one byte per UTF-16 unit, and escapes are longer than
  // what they stand for.
  s.reserve(bitis - bas);
  const char *q = bas;
  while (q < bitis) {
    const char *duz = q;
    while (q < bitis && *q != '\\')
      ++q;
    // Qt's reader keeps every byte order mark of a string with escapes.
    if (q > duz)
      s += utf8MetniBomlarla(QByteArrayView(duz, q - duz));
    if (q >= bitis)
      break;
    ++q; // the backslash
    const char k = *q++;
    switch (k) {
    case 'b':
      s += QChar(0x8);
      break;
    case 'f':
      s += QChar(0xc);
      break;
    case 'n':
      s += QChar(0xa);
      break;
    case 'r':
      s += QChar(0xd);
      break;
    case 't':
      s += QChar(0x9);
      break;
    case 'u': {
      char16_t u = 0;
      for (int i = 0; i < 4; ++i) {
        const char h = q[i];
        // OR with 0x20 folds A-F to lower case. The digits 00e9 build up as 0, 0, 0xe, 0xe9.
        u = char16_t(u << 4) | char16_t(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
      }
      q += 4;
      // A surrogate pair arrives as two escapes and is appended as two units, which together form
      // the one character.
      s += QChar(u);
      break;
    }
    default: // '"', '\\', '/' and any other ASCII character stand for themselves
      s += QChar(char16_t(uchar(k)));
    }
  }
  if (metin) {
    *metin = std::move(s);
  } else {
    anahtarTamponu_ = s.toStdString();
    *ham = anahtarTamponu_;
  }
}

// Takes the longest run shaped like a number without insisting on digits; the conversions at the
// end decide whether it is one, so a lone "-" fails there.
void Cozucu::sayi(Deger &v) {
  const char *bas = p_;
  if (p_ < son_ && *p_ == '-')
    ++p_;
  const char *rakam = p_;
  // A leading zero ends the integer part. In "012" the number is 0 and the leftover "12" makes the
  // caller refuse the line.
  if (p_ < son_ && *p_ == '0') {
    ++p_;
  } else {
    while (p_ < son_ && uchar(*p_ - '0') < 10)
      ++p_;
  }
  const char *tamSon = p_;
  bool yalnizTam = true;
  if (p_ < son_ && *p_ == '.') {
    yalnizTam = false;
    ++p_;
    while (p_ < son_ && uchar(*p_ - '0') < 10)
      ++p_;
  }
  if (p_ < son_ && (*p_ == 'e' || *p_ == 'E')) {
    yalnizTam = false;
    ++p_;
    if (p_ < son_ && (*p_ == '-' || *p_ == '+'))
      ++p_;
    while (p_ < son_ && uchar(*p_ - '0') < 10)
      ++p_;
  }
  const qsizetype basamak = tamSon - rakam;
  // Eighteen digits reach at most 999999999999999999, which fits in qint64, so this loop cannot
  // overflow. Longer numbers go through toLongLong, which reports overflow.
  if (yalnizTam && basamak > 0 && basamak <= 18) {
    qint64 n = 0;
    for (const char *q = rakam; q < tamSon; ++q)
      n = n * 10 + (*q - '0');
    v.tur = Deger::Tam;
    v.n = *bas == '-' ? -n : n;
    return;
  }
  // Borrows the bytes of the line without copying them; it must not outlive this call.
  const QByteArray metin = QByteArray::fromRawData(bas, p_ - bas);
  bool tamam = false;
  // An integer too large for qint64 falls through to the double: 9223372036854775808 ends as an
  // Ondalik of 2^63.
  if (yalnizTam) {
    const qint64 n = metin.toLongLong(&tamam);
    if (tamam) {
      v.tur = Deger::Tam;
      v.n = n;
      return;
    }
  }
  const double d = metin.toDouble(&tamam);
  if (!tamam)
    hata("geçersiz sayı");
  // The range is tested before the cast, which would be undefined outside it. "1e3" becomes the
  // integer 1000 and "2.0" the integer 2, while "2.5" stays a double.
  if (d >= -0x1p63 && d < 0x1p63 && double(qint64(d)) == d) {
    v.tur = Deger::Tam;
    v.n = qint64(d);
  } else {
    v.tur = Deger::Ondalik;
    v.d = d;
  }
}

template <typename F>
void Cozucu::nesne(F &&uye) {
  derinlesme();
  ++p_; // '{'
  char c = isaret();
  while (c == '"') {
    ++p_;
    std::string_view anahtar;
    dizgi(nullptr, &anahtar);
    if (isaret() != ':')
      hata("':' eksik");
    ++p_;
    bosluk();
    // deger and the callbacks read *p_ without a bounds test, so the end has to be caught here.
    if (p_ >= son_)
      hata("bitmemiş nesne");
    // The callback must consume exactly one value; the next character is then expected to be a
    // comma or the closing brace.
    uye(anahtar);
    c = isaret();
    if (c != ',')
      break;
    ++p_;
    // After a comma a closing brace is refused at once; another character that is not a quote ends
    // the loop and fails the brace test below.
    c = isaret();
    if (c == '}')
      hata("virgülden sonra üye eksik");
  }
  if (c != '}')
    hata("bitmemiş nesne");
  ++p_;
  --derinlik_;
}

template <typename F>
void Cozucu::dizi(F &&eleman) {
  derinlesme();
  ++p_; // '['
  if (isaret() == ']') {
    ++p_;
  } else {
    for (;;) {
      bosluk();
      if (p_ >= son_)
        hata("bitmemiş dizi");
      // After a trailing comma, as in [1,], the callback meets the bracket itself and deger
      // refuses it.
      eleman();
      const char c = isaret();
      if (c == ']') {
        ++p_;
        break;
      }
      if (c != ',')
        hata("',' eksik");
      ++p_;
    }
  }
  --derinlik_;
}

// Needs p_ to be before the end. It writes just the fields of the kind it finds, so callers pass a
// fresh or reset Deger.
void Cozucu::deger(Deger &v, bool metin) {
  switch (*p_) {
  case 'n':
    ++p_;
    sabit("ull", 3);
    v.tur = Deger::Null;
    return;
  case 't':
    ++p_;
    sabit("rue", 3);
    v.tur = Deger::Mantik;
    v.b = true;
    return;
  case 'f':
    ++p_;
    sabit("alse", 4);
    v.tur = Deger::Mantik;
    v.b = false;
    return;
  case '"':
    ++p_;
    dizgi(metin ? &v.s : nullptr, nullptr);
    v.tur = Deger::Metin;
    return;
  case '[':
    dizi([this] { atla(); });
    v.tur = Deger::Dizi;
    return;
  case '{':
    nesne([this](std::string_view) { atla(); });
    v.tur = Deger::Nesne;
    return;
  case ',':
  case ']':
  case '}':
    hata("değer eksik");
  default:
    // A character that starts no JSON value leaves sayi with an empty number, which is refused
    // there.
    sayi(v);
  }
}

void Cozucu::girdi(IndeksYaniti &y, std::optional<MesajTurHatasi> &hataOgeler) {
  // An element that is not an object is noted as a type fault, yet still parsed, so that broken
  // JSON further on is reported as such.
  if (*p_ != '{') {
    atla();
    if (!hataOgeler)
      hataOgeler.emplace("LanSenkron: \"ogeler\" öğesi nesne değil");
    return;
  }
  // Members are gathered first and judged after the closing brace, because their order in the
  // entry is not fixed.
  Deger a[kAlanSayisi];
  const bool internet = lehce_ == IndeksLehcesi::internet;
  nesne([&](std::string_view anahtar) {
    const int i = internet ? internetGirdiAlani(anahtar) : girdiAlani(anahtar);
    if (i < 0) {
      atla();
      return;
    }
    a[i] = Deger();
    deger(a[i], true);
  });
  if (hataOgeler)
    return; // the answer is refused already; the rest is only checked as JSON
  // Type faults are stored, not thrown on: "tip" may come after "ogeler", and a line of another
  // kind must not fail over its entries.
  try {
    const QString uuid = metin(a[aUuid], "uuid");
    // An absent, null or empty "uuid" is counted and skipped, and the entry's other fields are not
    // judged. A "uuid" of another type is a fault.
    if (uuid.isEmpty()) {
      ++y.atlanan;
      return;
    }
    // The internet road's "silindi" is a boolean or nothing; the LAN's has only ever been
    // tested for true.
    if (internet && !a[aSilindi].yokMu() && a[aSilindi].tur != Deger::Mantik)
      turHatasi("silindi", "mantıksal");
    // A deleted entry is kept as its uuid alone; wrong types in its remaining fields go unnoticed.
    if (a[aSilindi].tur == Deger::Mantik && a[aSilindi].b) {
      y.silinenler << uuid;
      return;
    }
    IndeksGirdisi g;
    g.uuid = uuid;
    g.tur = metin(a[aTur], "tur");
    g.boyut = tamsayi(a[aBoyut], "boyut").value_or(0);
    if (internet) {
      // A time QDateTime finds invalid leaves g.tarih as it was instead of refusing the entry.
      if (const auto ms = tamsayi(a[aTarihMs], "tarihMs")) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(*ms);
        if (t.isValid())
          g.tarih = t;
      }
    } else if (const auto t = secimliMetin(a[aTarih], "tarih")) {
      g.tarih = tarihOku(*t);
    }
    g.dosyaAdi = metin(a[aDosyaAdi], internet ? "dosyaAdi" : "dosya_adi");
    g.klasorYolu = metin(a[aKlasorYolu], internet ? "klasorYolu" : "klasor_yolu");
    g.goreliYol = metin(a[aGoreliYol], internet ? "goreliYol" : "goreli_yol");
    // The readers above turn absent and null into empty text or 0, so these bits keep the
    // difference: "boyut":0 and no "boyut" both give a size of 0, but the second sets eksikBoyut.
    g.eksik = (a[aTur].yokMu() ? unsigned(IndeksGirdisi::eksikTur) : 0u) |
              (a[aBoyut].yokMu() ? unsigned(IndeksGirdisi::eksikBoyut) : 0u) |
              (a[aDosyaAdi].yokMu() ? unsigned(IndeksGirdisi::eksikDosyaAdi) : 0u) |
              (a[aKlasorYolu].yokMu() ? unsigned(IndeksGirdisi::eksikKlasorYolu) : 0u) |
              (a[aGoreliYol].yokMu() ? unsigned(IndeksGirdisi::eksikGoreliYol) : 0u);
    g.albumAdi = secimliMetin(a[aAlbumAdi], "album_adi");
    g.paylasilanAlbum = secimliMetin(a[aPaylasilanAlbum], "paylasilan_album");
    g.sure = tamsayi(a[aSure], "sure").value_or(0);
    g.medya.genislik = medyaSayisi(a[aGen], "gen", 0);
    g.medya.yukseklik = medyaSayisi(a[aYuk], "yuk", 0);
    g.medya.donus = medyaSayisi(a[aDon], "don", 0);
    // The default of -1 keeps an absent "fs" apart from a written 0.
    g.medya.faststart = medyaSayisi(a[aFs], "fs", -1);
    if (a[aKod].tur == Deger::Metin)
      g.medya.codec = a[aKod].s;
    else if (!a[aKod].yokMu())
      throw MesajTurHatasi("MedyaBilgiJson: \"kod\" metin değil");
    g.imza = metin(a[aImza], "imza");
    // Added last, so an entry that fails halfway leaves nothing in the list.
    y.canlilar.push_back(std::move(g));
  } catch (const MesajTurHatasi &e) {
    hataOgeler.emplace(e);
  }
}

void Cozucu::tekDeger() {
  int adet = 0;
  dizi([&] {
    ++adet;
    atla();
  });
  // An empty line becomes [] and counts 0, "1,2" becomes [1,2] and counts 2, and "1]" leaves a
  // bracket over; each is refused.
  if (!sonMu() || adet != 1)
    hata("tek bir JSON değeri değil");
}

std::optional<IndeksYaniti> Cozucu::coz() {
  // Moves the cursor and leaves satir_ alone. The wrapped copy below is made from satir_, so with
  // a lone value the mark lands behind the bracket and is refused.
  if (son_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0)
    p_ += 3;
  const char ilk = isaret();
  // An array is no answer, but it is read to its end so that a broken one throws instead of
  // returning none.
  if (ilk == '[') {
    atla();
    if (!sonMu())
      hata("sonda fazlalık");
    return std::nullopt;
  }
  if (ilk != '{') {
    // The inner parser holds a reference to this copy, so the copy has to live as long as it does.
    const QByteArray sarili = '[' + satir_ + ']';
    Cozucu(sarili).tekDeger();
    return std::nullopt;
  }

  // Every member is read; its type is judged only at the end, and only for an index
  // answer, as the readers over a parsed object do. The last of two equal keys counts.
  Deger tip, tam, damga, cihazAdi, tekrarDene;
  IndeksYaniti y;
  std::optional<MesajTurHatasi> hataOgeler, hataEtiketler;
  bool ogelerDizi = false, ogelerVar = false, etiketlerDizi = false, etiketlerVar = false;
  Deger::Tur ogelerTuru = Deger::Yok, etiketlerTuru = Deger::Yok;
  nesne([&](std::string_view anahtar) {
    if (anahtar == "tip") {
      tip = Deger();
      deger(tip, true);
    } else if (anahtar == "tam") {
      tam = Deger();
      // Not decoded, because a text in "tam" matters just for its kind.
      deger(tam, false);
    } else if (anahtar == "damga") {
      damga = Deger();
      deger(damga, false);
    } else if (anahtar == "cihazAdi") {
      cihazAdi = Deger();
      deger(cihazAdi, true);
    } else if (anahtar == "tekrarDene" && lehce_ == IndeksLehcesi::internet) {
      tekrarDene = Deger();
      deger(tekrarDene, false);
    } else if (anahtar == "ogeler") {
      // A second "ogeler" starts afresh: the entries, the counter and even a fault held from the
      // first are dropped.
      y.canlilar.clear();
      y.silinenler.clear();
      y.atlanan = 0;
      hataOgeler.reset();
      ogelerVar = true;
      ogelerDizi = *p_ == '[';
      if (ogelerDizi) {
        // A hint taken from the bytes left on the line: 51200 of them reserve 200 places.
        y.canlilar.reserve((son_ - p_) / 256); // an entry is some hundred bytes
        dizi([&] { girdi(y, hataOgeler); });
      } else {
        Deger v;
        deger(v, false);
        ogelerTuru = v.tur;
      }
    } else if (anahtar == "gun_etiketleri") {
      y.gunEtiketleri.clear();
      hataEtiketler.reset();
      etiketlerVar = true;
      etiketlerDizi = *p_ == '[';
      if (etiketlerDizi) {
        dizi([&] {
          // Day labels are read more loosely than entries: an element that is not an object is
          // passed over without a fault.
          if (*p_ != '{') {
            atla();
            return;
          }
          Deger k, g, e, ms;
          nesne([&](std::string_view a) {
            Deger *hedef = a == "klasor" ? &k : a == "gun" ? &g : a == "etiket" ? &e : a == "guncellemeMs" ? &ms : nullptr;
            if (!hedef) {
              atla();
              return;
            }
            *hedef = Deger();
            deger(*hedef, true);
          });
          GunEtiketiGirdisi l;
          // A member of the wrong type counts as empty here, where girdi would record a fault.
          l.klasor = k.tur == Deger::Metin ? k.s : QString();
          l.gun = g.tur == Deger::Metin ? g.s : QString();
          l.etiket = e.tur == Deger::Metin ? e.s : QString();
          // The double is clamped to 9e18, just inside the qint64 range, to keep the cast defined:
          // 1e19 gives 9000000000000000000.
          if (ms.tur == Deger::Tam)
            l.guncellemeMs = ms.n;
          else if (ms.tur == Deger::Ondalik)
            l.guncellemeMs = qint64(std::clamp(ms.d, -9e18, 9e18));
          y.gunEtiketleri << l;
        });
      } else {
        Deger v;
        deger(v, false);
        etiketlerTuru = v.tur;
      }
    } else {
      atla();
    }
  });
  if (!sonMu())
    hata("sonda fazlalık");

  const std::optional<QString> t = secimliMetin(tip, "tip");
  // A name before :: is looked up without regard to variables, so the local tip does not hide the
  // scope that holds indexData.
  if (!t || *t != QLatin1StringView(lehce_ == IndeksLehcesi::internet ? "index_yanit" : tip::indexData))
    return std::nullopt;
  // Absent or null means complete; another value counts as complete when it is the boolean true.
  // "tam":1 thus gives tam false with tamVar true.
  y.tam = tam.yokMu() || (tam.tur == Deger::Mantik && tam.b);
  y.tamVar = !tam.yokMu();
  if (!tekrarDene.yokMu() && tekrarDene.tur != Deger::Mantik)
    turHatasi("tekrarDene", "mantıksal");
  y.tekrarDene = tekrarDene.tur == Deger::Mantik && tekrarDene.b;
  y.damga = tamsayi(damga, "damga").value_or(0);
  y.cihazAdi = metin(cihazAdi, "cihazAdi");
  // These checks run in a fixed order and the first failure is the one reported. A null "ogeler"
  // passes and gives an empty list.
  if (ogelerVar && !ogelerDizi && ogelerTuru != Deger::Null)
    turHatasi("ogeler", "dizi");
  if (hataOgeler)
    throw *hataOgeler;
  if (etiketlerVar && !etiketlerDizi && etiketlerTuru != Deger::Null)
    turHatasi("gun_etiketleri", "dizi");
  if (!etiketlerVar || !etiketlerDizi)
    y.gunEtiketleri.clear();
  if (!ogelerVar || !ogelerDizi) {
    y.canlilar.clear();
    y.silinenler.clear();
    y.atlanan = 0;
  }
  return y;
}

} // namespace

// The encoding check must come first, since dizgi merely notes bytes from 0x80 up and does not
// validate sequences. The texts in the result are copies, so satir may go once this returns.
std::optional<IndeksYaniti> indexDataCoz(const QByteArray &satir, IndeksLehcesi lehce) {
  if (!katiUtf8Mi(satir))
    throw SatirBicimHatasi("satır geçerli UTF-8 değil");
  return Cozucu(satir, lehce).coz();
}

} // namespace kavilo::lan_senkron
