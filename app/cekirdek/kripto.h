#pragma once

// Cryptographic helpers over OpenSSL: secure random bytes, SHA-256, SHA-1, PBKDF2, scrypt
// and HMAC-SHA1. Thread-safe; PBKDF2 and scrypt are slow on purpose and belong on a worker.

#include <QByteArray>
#include <QString>

namespace kavilo::kripto {

// `bayt` secure random bytes; throws std::runtime_error when the source fails.
QByteArray rastgeleBaytlar(int bayt);

// 2 * `bayt` lowercase hexadecimal characters of secure random bytes.
QString rastgeleHex(int bayt = 16);

QByteArray sha256(const QByteArray &veri);
QString sha256Hex(const QByteArray &veri);
// SHA-1 as 40 lowercase hexadecimal characters: a name for a file, never a proof.
QString sha1Hex(const QByteArray &veri);

// PBKDF2-HMAC-SHA256 of `parola` with `tuz`, `tur` iterations, `uzunluk` output bytes.
QByteArray pbkdf2Sha256(const QByteArray &parola, const QByteArray &tuz, int tur, int uzunluk = 32);

// scrypt (RFC 7914) of `parola` with `tuz`: cost `n` (a power of two), block size `r`,
// parallelism `p`, `uzunluk` output bytes; about 128 × n × r bytes of memory. Throws
// std::runtime_error when OpenSSL refuses the parameters.
QByteArray scrypt(const QByteArray &parola, const QByteArray &tuz, quint64 n, quint32 r, quint32 p,
                  int uzunluk = 32);

// HMAC-SHA1 of `veri` under `anahtar` (20 bytes).
QByteArray hmacSha1(const QByteArray &anahtar, const QByteArray &veri);

// Compares in time that depends only on the lengths.
bool sabitZamanliEsit(const QByteArray &a, const QByteArray &b);

} // namespace kavilo::kripto
