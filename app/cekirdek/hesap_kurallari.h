#pragma once

// The rules of account fields and the stored form of account passwords, shared by the
// settings store and the signalling server. Pure functions, any thread (the digest is
// slow on purpose: a worker's job).

#include <QString>

#include <optional>

namespace kavilo::hesap {

// A user name: 3 to 20 of a-z, 0-9, "_" and ".".
bool kullaniciAdiGecerliMi(const QString &ad);
// An e-mail address: one "@", no white space, a "." in the domain, at most 254 characters.
bool epostaGecerliMi(const QString &eposta);
// A phone number in E.164 form: "+", a first digit 1-9, 8 to 15 digits in all.
bool telefonGecerliMi(const QString &telefon);
// At least 8 characters with an upper-case and a lower-case ASCII letter and a digit.
bool sifreGucluMu(const QString &sifre);

// The stretching of account passwords: scrypt with these parameters and a 16-byte salt.
inline constexpr quint64 kScryptN = 1u << 15;
inline constexpr quint32 kScryptR = 8;
inline constexpr quint32 kScryptP = 1;
inline constexpr int kTuzBayt = 16;
inline constexpr int kOzetBayt = 32;

// The stored form of `sifre` with a fresh salt: "scrypt$N$r$p$<salt hex>$<hash hex>".
QString sifreOzetiYap(const QString &sifre);
// The same with a given salt (tests, the benchmark).
QString sifreOzetiYap(const QString &sifre, const QByteArray &tuz);
// Whether `sifre` matches a stored form (compared in constant time); false for a form
// that does not parse or whose parameters are out of bounds.
bool sifreOzetiDogrula(const QString &sifre, const QString &kayit);

} // namespace kavilo::hesap
