#pragma once

// The Ed25519 keys and signatures of groups (RFC 8032, pure Ed25519: no pre-hash, no
// context), over OpenSSL 3's raw keys. One key pair per device and group: only its
// 32-byte seed is stored (in the secret store, never in the preferences), the pair is
// rebuilt from it. Seeds, keys and signatures never reach a log line.
//
// The synchronous functions are safe on any thread; the tasks run them on the worker
// pool and resume on the caller's thread.

#include "servisler/grup/grup_modeli.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kavilo {

struct GrupAnahtari {
  QString acikAnahtar; // base64 of the 32-byte public key (the member's `p`)
  QString tohum;       // base64 of the 32-byte seed

  friend bool operator==(const GrupAnahtari &, const GrupAnahtari &) = default;
};

namespace GrupImza {
// A fresh key from the secure random source; throws std::runtime_error when it fails.
GrupAnahtari yeniAnahtar();
// The key of a base64 seed; throws std::runtime_error when it is not base64 of 32 bytes.
GrupAnahtari tohumdan(const QString &tohum);

// The raw primitive: a 64-byte signature of `veri` under a 32-byte seed (empty on failure),
// and the verification of one under a 32-byte public key.
QByteArray hamImzala(const QByteArray &tohum32, const QByteArray &veri);
bool hamDogrula(const QByteArray &acik32, const QByteArray &veri, const QByteArray &imza64);

// `durum` signed over its canonical bytes; throws std::runtime_error on an unusable key.
ImzaliGrupDurumu imzalaEszamanli(const GrupDurumu &durum, const GrupAnahtari &anahtar);
// False for an empty or undecodable key or signature, else the verification.
bool dogrulaEszamanli(const ImzaliGrupDurumu &imzali, const QString &acikAnahtar);
// The same over canonical bytes written already (`GrupDurumu::kanonik`) and the signature.
bool dogrulaEszamanli(const QByteArray &kanonik, const QString &imza, const QString &acikAnahtar);

QCoro::Task<ImzaliGrupDurumu> imzala(GrupDurumu durum, GrupAnahtari anahtar);
QCoro::Task<bool> dogrula(ImzaliGrupDurumu imzali, QString acikAnahtar);
QCoro::Task<bool> dogrula(QByteArray kanonik, QString imza, QString acikAnahtar);
} // namespace GrupImza

} // namespace kavilo
