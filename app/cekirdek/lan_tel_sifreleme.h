#pragma once

// The payload cipher of the LAN sync port and the pair's trust token.
//
// An enciphered payload is a 12-byte nonce, the ChaCha20-Poly1305 ciphertext (as long as
// the plaintext) and the 16-byte Poly1305 tag, with no additional authenticated data.
// The key is the SHA-256 digest of the trust token's UTF-8 bytes exactly as stored.
// Everything here is thread-safe and synchronous: large payloads belong on a worker.
// Neither a token nor a key is ever written to a log line.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

namespace kavilo {

// A new trust token: 32 secure random bytes as 64 lowercase hexadecimal characters.
// Throws std::runtime_error when the random source fails.
QString rastgeleGuvenToken();

// True when `token` has the form of a trust token (64 characters from 0-9 and a-f).
bool guvenTokenBicimindeMi(const QString &token);

// True when `token` is non-empty and equals one of `kabulEdilenler`. Every stored token
// is compared in full, in time that does not depend on where the texts differ.
bool guvenTokenKabulEdilirMi(const QStringList &kabulEdilenler, const QString &token);

class LanTelSifreleme {
public:
  static constexpr int kNonceBoyutu = 12;
  static constexpr int kEtiketBoyutu = 16;
  static constexpr int kEkBoyutu = kNonceBoyutu + kEtiketBoyutu;
  static constexpr int kAnahtarBoyutu = 32;
  // The enciphered length of one file chunk on the wire.
  static constexpr qint64 kParcaBoyutu = 524'288;

  LanTelSifreleme() = delete;

  // The payload of `veri` under a fresh nonce. Throws std::runtime_error when the random
  // source or the cipher fails.
  static QByteArray sifrele(const QString &guvenToken, const QByteArray &veri);
  // The plaintext of `veri`, or none: shorter than 28 bytes, a wrong token, any changed
  // byte or any other failure. Never throws.
  static std::optional<QByteArray> coz(const QString &guvenToken, const QByteArray &veri);

  // The key derived from a trust token.
  static QByteArray anahtar(const QString &guvenToken);
  // The construction itself, for a given 32-byte key and 12-byte nonce, with optional
  // additional data (the wire uses none). Throws std::invalid_argument for wrong sizes.
  static QByteArray anahtarlaSifrele(const QByteArray &anahtar, const QByteArray &nonce, const QByteArray &veri,
                                     const QByteArray &ekVeri = {});
  static std::optional<QByteArray> anahtarlaCoz(const QByteArray &anahtar, const QByteArray &veri,
                                                const QByteArray &ekVeri = {});

  // The number of wire chunks of a payload enciphering `duzBoyut` bytes (at least 1).
  static qint64 parcaSayisi(qint64 duzBoyut);
};

// The payload of a plaintext of known length, made chunk by chunk while the plaintext
// is read: chunk i holds the enciphered bytes [i * 524,288, (i + 1) * 524,288) of exactly
// the payload that LanTelSifreleme::sifrele gives for the same nonce. The nonce comes
// first and the tag last, so at most one chunk of plaintext is held at a time.
class ParcaliSifreleyici {
public:
  // `nonce` empty: a fresh one. Throws std::invalid_argument for a bad nonce size or a
  // negative length, std::runtime_error when the random source or the cipher fails.
  ParcaliSifreleyici(const QString &guvenToken, qint64 duzBoyut, const QByteArray &nonce = {});
  ~ParcaliSifreleyici();
  ParcaliSifreleyici(const ParcaliSifreleyici &) = delete;
  ParcaliSifreleyici &operator=(const ParcaliSifreleyici &) = delete;

  qint64 toplamParca() const { return toplam_; }
  qint64 siradakiParca() const { return sira_; }
  bool bittiMi() const { return sira_ >= toplam_; }

  // The next chunk, reading from `kaynak` exactly the plaintext bytes it needs. Throws
  // std::runtime_error when the source ends before the announced length or fails, when
  // the cipher fails, or when every chunk has been given.
  QByteArray sonrakiParca(QIODevice &kaynak);

private:
  struct Baglam;
  Baglam *b_;
  qint64 duzBoyut_;
  qint64 toplam_;
  qint64 sira_ = 0;
  qint64 okunan_ = 0;
  bool nonceVerildi_ = false;
  bool bitirildi_ = false;
  QByteArray nonce_;
  QByteArray etiketArtigi_;
};

// The plaintext of a payload that arrives in chunks, released as it comes: the first 12
// bytes are the nonce and the last 16 (held back until the end) the tag. It accepts
// exactly what LanTelSifreleme::coz accepts for the same bytes, however they are split;
// the plaintext it releases counts only once bitir() says the tag verified.
class ParcaliCozucu {
public:
  explicit ParcaliCozucu(const QString &guvenToken);
  ~ParcaliCozucu();
  ParcaliCozucu(const ParcaliCozucu &) = delete;
  ParcaliCozucu &operator=(const ParcaliCozucu &) = delete;

  // Takes the next enciphered bytes; returns the plaintext that can be released now.
  // Throws std::runtime_error when the cipher fails or after bitir().
  QByteArray besle(const QByteArray &parca);
  // The same into `duz` (its room kept from call to call): the plaintext released by
  // these `n` bytes. Only the last bytes that may be the tag are held back, not the chunk.
  void besle(const char *parca, qsizetype n, QByteArray &duz);
  // Ends the payload: true when it was at least 28 bytes and its tag verifies.
  bool bitir();
  // Enciphered bytes taken so far.
  qint64 alinan() const { return alinan_; }

private:
  struct Baglam;
  Baglam *b_;
  QByteArray anahtar_;
  QByteArray bekleyen_;
  qint64 alinan_ = 0;
  bool bitti_ = false;
};

} // namespace kavilo
