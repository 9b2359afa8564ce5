#pragma once

// Cryptographic helpers over OpenSSL: secure random bytes, SHA-256, SHA-1 and PBKDF2.
// Thread-safe; the PBKDF2 call is slow on purpose and belongs on a worker.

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

// Compares in time that depends only on the lengths.
bool sabitZamanliEsit(const QByteArray &a, const QByteArray &b);

} // namespace kavilo::kripto
