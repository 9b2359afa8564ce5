/*
 * Enciphers and deciphers ChaCha20-Poly1305 payloads, either whole in memory or piece by piece.
 * Both ways use the same helpers in a fixed order: baglamKur, then ekVeriVer for additional data,
 * then akit as often as needed, and the tag last. The piecewise classes keep one EVP context
 * between calls, so the keystream position and the running tag carry over from one chunk to the
 * next. Token creation and comparison rest on the kripto helpers and need no cipher context.
 */
#include "cekirdek/lan_tel_sifreleme.h"

#include "cekirdek/kripto.h"

#include <QIODevice>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace kavilo {

namespace {

constexpr int kTokenBaytlari = 32;
// The largest slice handed to one EVP call (its lengths are int).
constexpr qint64 kEvpDilimi = 1 << 30;
// How much plaintext a chunk reads at a time.
constexpr qint64 kOkumaDilimi = 64 * 1024;

// Lets BaglamPtr free the context on every way out, the throwing ones included.
struct BaglamSil {
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using BaglamPtr = std::unique_ptr<EVP_CIPHER_CTX, BaglamSil>;

const unsigned char *u(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }
unsigned char *u(char *p) { return reinterpret_cast<unsigned char *>(p); }

// The key is wiped when it goes out of scope.
struct SilinenAnahtar {
  QByteArray b;
  ~SilinenAnahtar() {
    if (!b.isEmpty())
      OPENSSL_cleanse(b.data(), static_cast<size_t>(b.size()));
  }
};

// The sizes are checked here because EVP takes the key and nonce as bare pointers and would read
// 32 and 12 bytes whatever the arrays hold.
BaglamPtr baglamKur(bool sifrele, const QByteArray &anahtar, const QByteArray &nonce) {
  if (anahtar.size() != LanTelSifreleme::kAnahtarBoyutu || nonce.size() != LanTelSifreleme::kNonceBoyutu)
    throw std::invalid_argument("anahtar ya da nonce boyu yanlış");
  BaglamPtr c(EVP_CIPHER_CTX_new());
  if (!c)
    throw std::runtime_error("şifre bağlamı kurulamadı");
  const int tamam = sifrele ? EVP_EncryptInit_ex(c.get(), EVP_chacha20_poly1305(), nullptr, u(anahtar), u(nonce))
                            : EVP_DecryptInit_ex(c.get(), EVP_chacha20_poly1305(), nullptr, u(anahtar), u(nonce));
  if (tamam != 1)
    throw std::runtime_error("şifre bağlamı kurulamadı");
  return c;
}

// Runs `n` bytes from `girdi` through the context into `cikti` (the same length: a
// stream cipher), in slices the EVP lengths can carry.
void akit(EVP_CIPHER_CTX *c, bool sifrele, const char *girdi, qint64 n, char *cikti) {
  qint64 yapilan = 0;
  while (yapilan < n) {
    // The context continues where the last slice ended, so slicing does not change the output: 3
    // GiB goes through as three slices of 1 << 30 bytes.
    const int dilim = static_cast<int>(std::min(n - yapilan, kEvpDilimi));
    int yazilan = 0;
    const auto *g = reinterpret_cast<const unsigned char *>(girdi + yapilan);
    const int tamam = sifrele ? EVP_EncryptUpdate(c, u(cikti + yapilan), &yazilan, g, dilim)
                              : EVP_DecryptUpdate(c, u(cikti + yapilan), &yazilan, g, dilim);
    if (tamam != 1 || yazilan != dilim)
      throw std::runtime_error("şifreleme başarısız");
    yapilan += dilim;
  }
}

// A null output pointer tells EVP that the bytes are additional data: authenticated, not
// enciphered. This has to come before the first akit call on the context.
void ekVeriVer(EVP_CIPHER_CTX *c, bool sifrele, const QByteArray &ekVeri) {
  if (ekVeri.isEmpty())
    return;
  int yazilan = 0;
  const int tamam = sifrele ? EVP_EncryptUpdate(c, nullptr, &yazilan, u(ekVeri), static_cast<int>(ekVeri.size()))
                            : EVP_DecryptUpdate(c, nullptr, &yazilan, u(ekVeri), static_cast<int>(ekVeri.size()));
  if (tamam != 1)
    throw std::runtime_error("ek veri işlenemedi");
}

QByteArray bitirVeEtiketAl(EVP_CIPHER_CTX *c) {
  unsigned char son[16];
  int yazilan = 0;
  // The tag exists only after the final step. A stream cipher holds no bytes back, so any output
  // here counts as a failure.
  if (EVP_EncryptFinal_ex(c, son, &yazilan) != 1 || yazilan != 0)
    throw std::runtime_error("şifreleme bitirilemedi");
  QByteArray etiket(LanTelSifreleme::kEtiketBoyutu, Qt::Uninitialized);
  if (EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_AEAD_GET_TAG, LanTelSifreleme::kEtiketBoyutu, etiket.data()) != 1)
    throw std::runtime_error("doğrulama etiketi alınamadı");
  return etiket;
}

} // namespace

QString rastgeleGuvenToken() { return kripto::rastgeleHex(kTokenBaytlari); }

bool guvenTokenBicimindeMi(const QString &token) {
  if (token.size() != 2 * kTokenBaytlari)
    return false;
  return std::all_of(token.begin(), token.end(),
                     [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

bool guvenTokenKabulEdilirMi(const QStringList &kabulEdilenler, const QString &token) {
  if (token.isEmpty())
    return false;
  const QByteArray gelen = token.toUtf8();
  // Stays true once set. The comparison below stands to the left of `||`, since on the right it
  // would be skipped after a match.
  bool bulundu = false;
  for (const QString &k : kabulEdilenler) {
    if (k.isEmpty())
      continue;
    // No early exit: every stored token is compared whatever the earlier results.
    bulundu = kripto::sabitZamanliEsit(k.toUtf8(), gelen) || bulundu;
  }
  return bulundu;
}

QByteArray LanTelSifreleme::anahtar(const QString &guvenToken) { return kripto::sha256(guvenToken.toUtf8()); }

QByteArray LanTelSifreleme::anahtarlaSifrele(const QByteArray &anahtar, const QByteArray &nonce, const QByteArray &veri,
                                             const QByteArray &ekVeri) {
  BaglamPtr c = baglamKur(true, anahtar, nonce);
  ekVeriVer(c.get(), true, ekVeri);
  // Nonce, ciphertext, tag: 100 bytes of plaintext give 128, with the nonce at 0-11, the
  // ciphertext at 12-111 and the tag at 112-127.
  QByteArray cikti(kEkBoyutu + veri.size(), Qt::Uninitialized);
  std::copy(nonce.begin(), nonce.end(), cikti.begin());
  akit(c.get(), true, veri.constData(), veri.size(), cikti.data() + kNonceBoyutu);
  const QByteArray etiket = bitirVeEtiketAl(c.get());
  std::copy(etiket.begin(), etiket.end(), cikti.begin() + kNonceBoyutu + veri.size());
  return cikti;
}

std::optional<QByteArray> LanTelSifreleme::anahtarlaCoz(const QByteArray &anahtar, const QByteArray &veri,
                                                        const QByteArray &ekVeri) {
  // Keeps `n` below from going negative; exactly 28 bytes is valid and stands for an empty
  // plaintext.
  if (veri.size() < kEkBoyutu || anahtar.size() != kAnahtarBoyutu)
    return std::nullopt;
  try {
    const qint64 n = veri.size() - kEkBoyutu;
    BaglamPtr c = baglamKur(false, anahtar, veri.left(kNonceBoyutu));
    ekVeriVer(c.get(), false, ekVeri);
    QByteArray duz(n, Qt::Uninitialized);
    akit(c.get(), false, veri.constData() + kNonceBoyutu, n, duz.data());
    QByteArray etiket = veri.right(kEtiketBoyutu);
    // The expected tag must be set before the final step, which compares it with the computed one.
    // Until that succeeds `duz` is unverified and is not returned.
    if (EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_SET_TAG, kEtiketBoyutu, etiket.data()) != 1)
      return std::nullopt;
    unsigned char son[16];
    int yazilan = 0;
    if (EVP_DecryptFinal_ex(c.get(), son, &yazilan) != 1) {
      OPENSSL_cleanse(duz.data(), static_cast<size_t>(duz.size()));
      return std::nullopt;
    }
    return duz;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

QByteArray LanTelSifreleme::sifrele(const QString &guvenToken, const QByteArray &veri) {
  const SilinenAnahtar k{anahtar(guvenToken)};
  // A fresh nonce for each payload: using one twice under the same key would expose how the two
  // plaintexts differ and weaken the tag.
  return anahtarlaSifrele(k.b, kripto::rastgeleBaytlar(kNonceBoyutu), veri);
}

std::optional<QByteArray> LanTelSifreleme::coz(const QString &guvenToken, const QByteArray &veri) {
  if (veri.size() < kEkBoyutu)
    return std::nullopt;
  const SilinenAnahtar k{anahtar(guvenToken)};
  return anahtarlaCoz(k.b, veri);
}

qint64 LanTelSifreleme::parcaSayisi(qint64 duzBoyut) {
  const qint64 toplam = std::max<qint64>(duzBoyut, 0) + kEkBoyutu;
  // Rounds up: 524,260 bytes plus 28 fill exactly one chunk, 524,261 need two, and an empty
  // plaintext still takes one.
  return (toplam + kParcaBoyutu - 1) / kParcaBoyutu;
}

struct ParcaliSifreleyici::Baglam {
  BaglamPtr c;
};

ParcaliSifreleyici::ParcaliSifreleyici(const QString &guvenToken, qint64 duzBoyut, const QByteArray &nonce)
    : b_(nullptr), duzBoyut_(duzBoyut), toplam_(LanTelSifreleme::parcaSayisi(duzBoyut)),
      nonce_(nonce.isEmpty() ? kripto::rastgeleBaytlar(LanTelSifreleme::kNonceBoyutu) : nonce) {
  if (duzBoyut < 0)
    throw std::invalid_argument("düz metin boyu negatif");
  const SilinenAnahtar k{LanTelSifreleme::anahtar(guvenToken)};
  // The destructor does not run when a constructor throws, so the unique_ptr owns the context
  // until baglamKur has succeeded.
  auto b = std::make_unique<Baglam>();
  b->c = baglamKur(true, k.b, nonce_);
  b_ = b.release();
}

ParcaliSifreleyici::~ParcaliSifreleyici() { delete b_; }

// Fills one chunk from the nonce, the ciphertext and the tag in turn, with members remembering how
// far each has got. The tag may straddle two chunks: for 524,270 bytes of plaintext, chunk 0 holds
// 12 + 524,270 + 6 tag bytes and chunk 1 the other 10.
QByteArray ParcaliSifreleyici::sonrakiParca(QIODevice &kaynak) {
  if (bittiMi())
    throw std::runtime_error("bütün parçalar verildi");
  const qint64 toplamBoy = duzBoyut_ + LanTelSifreleme::kEkBoyutu;
  const qint64 boy = std::min(LanTelSifreleme::kParcaBoyutu, toplamBoy - sira_ * LanTelSifreleme::kParcaBoyutu);
  QByteArray parca;
  parca.reserve(boy);
  if (!nonceVerildi_) {
    parca += nonce_;
    nonceVerildi_ = true;
  }
  QByteArray dilim;
  while (parca.size() < boy) {
    if (okunan_ < duzBoyut_) {
      // Bounded by the room left in the chunk, the plaintext left to read and the read buffer.
      const qint64 n = std::min({boy - parca.size(), duzBoyut_ - okunan_, kOkumaDilimi});
      dilim.resize(n);
      qint64 alinan = 0;
      while (alinan < n) {
        const qint64 r = kaynak.read(dilim.data() + alinan, n - alinan);
        // An empty or failed read ends the work unless the device reports at once that more data
        // is ready.
        if (r <= 0 && !kaynak.waitForReadyRead(0))
          throw std::runtime_error("kaynak beklenenden önce bitti");
        alinan += std::max<qint64>(r, 0);
      }
      const qsizetype eski = parca.size();
      parca.resize(eski + n);
      akit(b_->c.get(), true, dilim.constData(), n, parca.data() + eski);
      okunan_ += n;
      continue;
    }
    // Reached when all the plaintext is enciphered; the flag keeps the final step from running
    // again if the next chunk carries the rest of the tag.
    if (!bitirildi_) {
      etiketArtigi_ = bitirVeEtiketAl(b_->c.get());
      bitirildi_ = true;
    }
    const qint64 n = std::min<qint64>(boy - parca.size(), etiketArtigi_.size());
    parca += etiketArtigi_.left(n);
    etiketArtigi_.remove(0, n);
  }
  if (!dilim.isEmpty())
    OPENSSL_cleanse(dilim.data(), static_cast<size_t>(dilim.size()));
  ++sira_;
  return parca;
}

struct ParcaliCozucu::Baglam {
  BaglamPtr c;
};

// The context stays null until besle has the whole nonce, so the key is kept as a member until the
// destructor wipes it.
ParcaliCozucu::ParcaliCozucu(const QString &guvenToken)
    : b_(new Baglam), anahtar_(LanTelSifreleme::anahtar(guvenToken)) {}

ParcaliCozucu::~ParcaliCozucu() {
  if (!anahtar_.isEmpty())
    OPENSSL_cleanse(anahtar_.data(), static_cast<size_t>(anahtar_.size()));
  delete b_;
}

QByteArray ParcaliCozucu::besle(const QByteArray &parca) {
  QByteArray duz;
  besle(parca.constData(), parca.size(), duz);
  return duz;
}

void ParcaliCozucu::besle(const char *parca, qsizetype n, QByteArray &duz) {
  if (bitti_)
    throw std::runtime_error("çözme bitti");
  alinan_ += n;
  duz.resize(0);
  if (!b_->c) {
    // The nonce first: held until whole.
    const qsizetype eksik = std::min<qsizetype>(LanTelSifreleme::kNonceBoyutu - bekleyen_.size(), n);
    bekleyen_.append(parca, eksik);
    parca += eksik;
    n -= eksik;
    if (bekleyen_.size() < LanTelSifreleme::kNonceBoyutu)
      return;
    b_->c = baglamKur(false, anahtar_, bekleyen_);
    bekleyen_.clear();
  }
  // What is held (at most the tag's length) and this chunk, but the last tag's length of
  // both, can be deciphered now.
  const qsizetype hepsi = bekleyen_.size() + n;
  const qsizetype cozulecek = hepsi - LanTelSifreleme::kEtiketBoyutu;
  // All of it might still be the tag, so nothing is released yet.
  if (cozulecek <= 0) {
    bekleyen_.append(parca, n);
    return;
  }
  duz.resize(cozulecek);
  // Older bytes go first to keep the stream in order. With 16 held and 5 new, 5 held bytes are
  // deciphered and 11 + 5 stay held; with 100 new, all 16 and the first 84 new ones are.
  const qsizetype tutulandan = std::min<qsizetype>(bekleyen_.size(), cozulecek);
  if (tutulandan > 0)
    akit(b_->c.get(), false, bekleyen_.constData(), tutulandan, duz.data());
  const qsizetype buradan = cozulecek - tutulandan;
  if (buradan > 0)
    akit(b_->c.get(), false, parca, buradan, duz.data() + tutulandan);
  // The new held bytes: what is left of the old ones, then the rest of this chunk.
  QByteArray yeni = bekleyen_.sliced(tutulandan);
  yeni.append(parca + buradan, n - buradan);
  bekleyen_ = std::move(yeni);
}

bool ParcaliCozucu::bitir() {
  if (bitti_)
    return false;
  // Set before any check, so the verdict is given once: a second call returns false even after a
  // success.
  bitti_ = true;
  // No context means fewer than 12 bytes came; fewer than 16 held means the payload ended inside
  // the tag.
  if (!b_->c || bekleyen_.size() != LanTelSifreleme::kEtiketBoyutu)
    return false;
  if (EVP_CIPHER_CTX_ctrl(b_->c.get(), EVP_CTRL_AEAD_SET_TAG, LanTelSifreleme::kEtiketBoyutu, bekleyen_.data()) != 1)
    return false;
  unsigned char son[16];
  int yazilan = 0;
  return EVP_DecryptFinal_ex(b_->c.get(), son, &yazilan) == 1;
}

} // namespace kavilo
