/*
 * Checks account fields by length and characters, and turns passwords into records that carry
 * their own scrypt parameters. `sifreOzetiDogrula` hashes again with the numbers read from the
 * record, not with the constants, so existing records within its bounds still verify after the
 * constants change.
 */
#include "cekirdek/hesap_kurallari.h"

#include "cekirdek/kripto.h"

#include <QStringList>

#include <algorithm>
#include <exception>

namespace kavilo::hesap {

namespace {

// ASCII digits only; QChar::isDigit would also take those of other scripts.
bool _rakam(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

bool kullaniciAdiGecerliMi(const QString &ad) {
  if (ad.size() < 3 || ad.size() > 20)
    return false;
  return std::all_of(ad.begin(), ad.end(),
                     [](QChar c) { return (c >= u'a' && c <= u'z') || _rakam(c) || c == u'_' || c == u'.'; });
}

bool epostaGecerliMi(const QString &eposta) {
  if (eposta.isEmpty() || eposta.size() > 254 || eposta.count(u'@') != 1)
    return false;
  if (std::any_of(eposta.begin(), eposta.end(), [](QChar c) { return c.isSpace() || c.unicode() < 0x20; }))
    return false;
  const qsizetype at = eposta.indexOf(u'@');
  const QString yerel = eposta.left(at);
  const QString alan = eposta.mid(at + 1);
  const qsizetype nokta = alan.lastIndexOf(u'.');
  // For the domain, "b.c" passes (dot at 1, size 3), ".com" fails with its dot at 0, "b." fails
  // because the dot is last, and no dot at all gives -1.
  return !yerel.isEmpty() && nokta > 0 && nokta < alan.size() - 1;
}

bool telefonGecerliMi(const QString &telefon) {
  // The length is tested first, so at(0) and at(1) exist; the 9 to 16 characters include the plus
  // sign.
  if (telefon.size() < 9 || telefon.size() > 16 || telefon.at(0) != u'+' || telefon.at(1) < u'1' || telefon.at(1) > u'9')
    return false;
  return std::all_of(telefon.begin() + 1, telefon.end(), _rakam);
}

// Letters outside ASCII count towards the length only: "Şifre123" has no upper-case letter by this
// rule and is refused.
bool sifreGucluMu(const QString &sifre) {
  if (sifre.size() < 8)
    return false;
  bool buyuk = false, kucuk = false, rakam = false;
  for (const QChar c : sifre) {
    const char16_t u = c.unicode();
    buyuk |= u >= u'A' && u <= u'Z';
    kucuk |= u >= u'a' && u <= u'z';
    rakam |= u >= u'0' && u <= u'9';
  }
  return buyuk && kucuk && rakam;
}

QString sifreOzetiYap(const QString &sifre, const QByteArray &tuz) {
  const QByteArray ozet = kripto::scrypt(sifre.toUtf8(), tuz, kScryptN, kScryptR, kScryptP, kOzetBayt);
  return QStringLiteral("scrypt$%1$%2$%3$%4$%5")
      .arg(kScryptN)
      .arg(kScryptR)
      .arg(kScryptP)
      .arg(QString::fromLatin1(tuz.toHex()), QString::fromLatin1(ozet.toHex()));
}

QString sifreOzetiYap(const QString &sifre) { return sifreOzetiYap(sifre, kripto::rastgeleBaytlar(kTuzBayt)); }

bool sifreOzetiDogrula(const QString &sifre, const QString &kayit) {
  const QStringList p = kayit.split(u'$');
  if (p.size() != 6 || p.at(0) != QLatin1String("scrypt"))
    return false;
  bool t1 = false, t2 = false, t3 = false;
  // scrypt needs a power of two here; `n & (n - 1)` below is 0 for 32768 but 16384 for 24576.
  const quint64 n = p.at(1).toULongLong(&t1);
  const quint32 r = p.at(2).toUInt(&t2);
  const quint32 pp = p.at(3).toUInt(&t3);
  // Bounds that keep a damaged row from asking for gigabytes.
  if (!t1 || !t2 || !t3 || n < 2 || n > (1u << 20) || (n & (n - 1)) != 0 || r < 1 || r > 32 || pp < 1 || pp > 16)
    return false;
  const QByteArray tuz = QByteArray::fromHex(p.at(4).toLatin1());
  const QByteArray beklenen = QByteArray::fromHex(p.at(5).toLatin1());
  // fromHex skips characters that are not hex digits, so bad hex shows up as a shorter or empty
  // value. The stored hash's length decides how many bytes are derived, and the lower bound keeps
  // an empty hash from matching.
  if (tuz.isEmpty() || beklenen.size() < 16 || beklenen.size() > 64)
    return false;
  try {
    const QByteArray ozet = kripto::scrypt(sifre.toUtf8(), tuz, n, r, pp, int(beklenen.size()));
    return kripto::sabitZamanliEsit(ozet, beklenen);
  } catch (const std::exception &) {
    return false;
  }
}

} // namespace kavilo::hesap
