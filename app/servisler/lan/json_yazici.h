#pragma once

// Compact JSON written by hand, member by member in the order called, as the peers'
// messages fix it ("tip" first): the LAN sync port's lines and the internet sync's
// data-channel messages. Texts are escaped as Qt's writer escapes them (jsonMetniEkle),
// printable ASCII copied as it is; whole numbers as their digits. Any thread.

#include "cekirdek/json_metni.h"
#include "indeks/medya_bilgisi.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <openssl/evp.h>

#include <cstring>
#include <utility>
#include <vector>

namespace kavilo {

// Writes one object member by member in the order called. Holds a reference to the
// buffer it writes: no copies.
class JsonYazici {
public:
  explicit JsonYazici(const char *tipAdi) : b_(sahip_) {
    b_ = "{\"tip\":\"";
    b_ += tipAdi;
    b_ += '"';
    bos_ = false;
  }
  JsonYazici() : b_(sahip_) { b_ = "{"; }
  // Writes at the end of `hedef` instead (bitir then gives nothing back).
  explicit JsonYazici(QByteArray &hedef) : b_(hedef) { b_ += '{'; }
  JsonYazici(const JsonYazici &) = delete;
  JsonYazici &operator=(const JsonYazici &) = delete;

  JsonYazici &metin(const char *anahtar, const QString &deger) {
    ad(anahtar);
    metinEkle(deger);
    return *this;
  }
  // A text given as UTF-8 bytes: written as its decoded form would be.
  JsonYazici &metin(const char *anahtar, QByteArrayView utf8) {
    ad(anahtar);
    utf8Ekle(utf8);
    return *this;
  }
  // `deger` an optional text or a pointer to one: none writes null.
  template <typename M>
  JsonYazici &metinYaDaNull(const char *anahtar, const M &deger) {
    if (!deger)
      return ham(anahtar, "null");
    return metin(anahtar, *deger);
  }
  JsonYazici &sayi(const char *anahtar, qint64 deger) {
    ad(anahtar);
    // QByteArray::number's digits, without a buffer of their own.
    char d[24];
    char *son = d + sizeof d, *p = son;
    quint64 u = deger < 0 ? 0 - quint64(deger) : quint64(deger);
    do {
      *--p = char('0' + u % 10);
      u /= 10;
    } while (u);
    if (deger < 0)
      *--p = '-';
    b_.append(p, son - p);
    return *this;
  }
  JsonYazici &mantik(const char *anahtar, bool deger) { return ham(anahtar, deger ? "true" : "false"); }
  JsonYazici &metinler(const char *anahtar, const QStringList &l) {
    ad(anahtar);
    b_ += '[';
    for (qsizetype i = 0; i < l.size(); ++i) {
      if (i)
        b_ += ',';
      metinEkle(l[i]);
    }
    b_ += ']';
    return *this;
  }
  // Texts given as UTF-8 bytes, written as their decoded forms would be.
  JsonYazici &metinler(const char *anahtar, const std::vector<QByteArrayView> &l) {
    ad(anahtar);
    qsizetype n = 2;
    for (const QByteArrayView v : l)
      n += v.size() + 3;
    b_.reserve(b_.size() + n);
    b_ += '[';
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (i)
        b_ += ',';
      utf8Ekle(l[i]);
    }
    b_ += ']';
    return *this;
  }
  // An array of elements already written and joined by commas.
  JsonYazici &birlesikDizi(const char *anahtar, const QByteArray &ogeler) {
    b_.reserve(b_.size() + ogeler.size() + 256);
    ad(anahtar);
    b_ += '[';
    b_ += ogeler;
    b_ += ']';
    return *this;
  }
  JsonYazici &dizi(const char *anahtar, const QList<QByteArray> &ogeler) {
    ad(anahtar);
    b_ += '[';
    b_ += ogeler.join(',');
    b_ += ']';
    return *this;
  }
  JsonYazici &ham(const char *anahtar, QByteArrayView json) {
    ad(anahtar);
    b_.append(json.data(), json.size());
    return *this;
  }
  // `veri` as a base64 text (the standard alphabet, padded, no line breaks: the form of
  // QByteArray::toBase64), encoded by OpenSSL straight into the line, several times faster
  // than Qt's for a file chunk. Room for the members after it is kept as well.
  JsonYazici &base64(const char *anahtar, QByteArrayView veri) {
    ad(anahtar);
    const qsizetype uzunluk = 4 * ((veri.size() + 2) / 3);
    const qsizetype bas = b_.size();
    b_.reserve(bas + uzunluk + 512);
    b_.resize(bas + uzunluk + 3); // the quotes and the encoder's closing NUL
    b_[bas] = '"';
    const int yazilan = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(b_.data() + bas + 1),
                                        reinterpret_cast<const unsigned char *>(veri.data()), int(veri.size()));
    b_[bas + 1 + yazilan] = '"';
    b_.resize(bas + 2 + yazilan);
    return *this;
  }
  // The media members of `d` in their order, after members already written.
  JsonYazici &medya(const MedyaBilgiDegerleri &d) {
    const qsizetype bas = b_.size();
    MedyaBilgiJson::uyeleriEkle(b_, d);
    if (bos_ && b_.size() > bas) {
      b_.remove(bas, 1);
      bos_ = false;
    }
    return *this;
  }
  // Members already written as text, comma-separated ("" for none).
  JsonYazici &uyeler(const QByteArray &metinHali) {
    if (metinHali.isEmpty())
      return *this;
    if (!bos_)
      b_ += ',';
    b_ += metinHali;
    bos_ = false;
    return *this;
  }
  QByteArray bitir() {
    b_ += '}';
    return std::move(sahip_);
  }

private:
  // Printable ASCII without a quote or a backslash goes as it is; anything else through
  // jsonMetniEkle.
  void metinEkle(const QString &s) {
    const auto *p = reinterpret_cast<const char16_t *>(s.constData());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i)
      if (p[i] < 0x20 || p[i] >= 0x7f || p[i] == u'"' || p[i] == u'\\') {
        jsonMetniEkle(b_, s);
        return;
      }
    const qsizetype bas = b_.size();
    b_.resize(bas + n + 2);
    char *o = b_.data() + bas;
    *o++ = '"';
    for (qsizetype i = 0; i < n; ++i)
      *o++ = char(p[i]);
    *o = '"';
  }
  void utf8Ekle(QByteArrayView utf8) {
    for (const char c : utf8) {
      const auto u = uchar(c);
      if (u < 0x20 || u >= 0x7f || u == '"' || u == '\\') {
        jsonMetniEkle(b_, utf8MetniBomlarla(utf8));
        return;
      }
    }
    char *o = yer(utf8.size() + 2);
    *o++ = '"';
    if (!utf8.isEmpty())
      std::memcpy(o, utf8.data(), std::size_t(utf8.size()));
    o[utf8.size()] = '"';
  }
  // Room for `n` more bytes at the end, returned to be written.
  char *yer(qsizetype n) {
    const qsizetype bas = b_.size();
    b_.resize(bas + n);
    return b_.data() + bas;
  }
  // `"anahtar":`, after a comma unless it is the first member, in one step: a whole
  // index writes it for every member of every entry.
  void ad(const char *anahtar) {
    const auto n = qsizetype(std::strlen(anahtar));
    char *o = yer(n + (bos_ ? 3 : 4));
    if (!bos_)
      *o++ = ',';
    bos_ = false;
    *o++ = '"';
    std::memcpy(o, anahtar, std::size_t(n));
    o += n;
    *o++ = '"';
    *o = ':';
  }
  QByteArray sahip_;
  QByteArray &b_;
  bool bos_ = true;
};

} // namespace kavilo
