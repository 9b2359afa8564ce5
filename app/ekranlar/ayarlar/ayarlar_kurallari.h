#pragma once

// The rules of the settings flows as pure functions: what a typed user name, phone
// number and device name become (none: nothing is sent or stored), the message of each
// server answer, and whether a folder may be added to the watched ones. The server
// answers in two vocabularies for the same refusals ("hatali" or "sifre", "eski"; the
// field's own "<field>_alinmis" or "alinmis"): each table takes both. Any thread.

#include "servisler/internet/internet_eslesme_kayitlari.h"
#include "veri/ulke_kodu.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kavilo::ayarlar_kurallari {

// A typed user name as it is sent: trimmed and lower-cased.
QString kullaniciAdiBicimle(const QString &yazilan);
// The local check of a formatted name: none when it may be sent, else the error key.
std::optional<QString> kullaniciAdiHatasi(const QString &ad);
// The message after the server's answer to a user-name change.
QString kullaniciAdiSonucu(const KisaSonuc &s);

// A typed phone number joined with the country's dialling code; none (the error is
// "kurulum_telefon_gecersiz") when the result is not an E.164 number.
std::optional<QString> telefonBicimle(const UlkeKodu &ulke, const QString &yazilan);
// The message after the server's answer to a phone change from the settings.
QString telefonSonucu(const KisaSonuc &s);
// The error line of the phone-required dialog after a refused save.
QString telefonZorunluHatasi(const std::optional<QString> &hata);

// The new device name: control characters out, trimmed, at most 63 UTF-8 bytes; none
// when nothing is left or it equals the stored name.
std::optional<QString> yeniCihazAdi(const QString &yazilan, const QString &mevcut);

// The local checks of a password change, in order: none when all pass, else the error key.
// `eskiDogru` is the stored password's verdict on the current one.
std::optional<QString> sifreDegisimHatasi(bool eskiDogru, const QString &yeni, const QString &tekrar);
// The message of a password change the server refused.
QString sifreDegisimSonucu(const std::optional<QString> &hata);
// The error text of a refused account deletion.
QString hesapSilHatasi(const std::optional<QString> &hata);

// Whether a folder may be added to the watched ones (`izlenenler`: their stored paths),
// by real paths and whole path components: refused are the root, a folder that does not
// exist, a watched one (or a link to one), one inside a watched one and one that holds a
// watched one.
enum class KlasorKarari {
  eklenir,
  kok,
  yok,
  izleniyor,
  icinde,
  kapsiyor
};
KlasorKarari klasorEklenebilir(const QString &yol, const QStringList &izlenenler);
// The message of a refused folder (empty for `eklenir`).
QString klasorKarariMesaji(KlasorKarari k);

} // namespace kavilo::ayarlar_kurallari
