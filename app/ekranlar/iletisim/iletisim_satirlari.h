#pragma once

// The rows of a conversation's timeline, built from its records (ordered by `zaman`
// ascending) without a widget: date pills, deletion traces, one row per album
// invitation, pairing request, group invitation and expression, and item rows holding
// one burst each (items of one direction, each within 300 s of the one before; in a
// group an incoming burst has one sender). A group send stores one outgoing record per
// member: the timeline shows each send once and gives its item row every member's copy.
// Pure functions.

#include "veritabani/kayitlar.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

namespace kavilo {

enum class IletisimSatirTuru {
  tarih,
  silindi,
  album,
  eslesme,
  grupDavet,
  oge,
  ifade
};

struct IletisimSatiri {
  IletisimSatirTuru tur = IletisimSatirTuru::ifade;
  // Date rows: the `zaman` of the day's first record, and its local day.
  QDateTime zaman;
  QDate gun;
  // The row's records: one, or an item row's burst in time order.
  std::vector<IletisimKaydi> kayitlar;
  bool giden = false;
  // Outgoing item rows of a group: every member's copy of the row's sends.
  std::vector<IletisimKaydi> uyeKayitlari;

  // The identity across rebuilds: "b_{id}" of an item row's first record, the record id
  // of a one-record row, "t_{yyyy-MM-dd}" of a date row.
  QString anahtar() const;
  const IletisimKaydi &ilk() const { return kayitlar.front(); }
};

// The longest gap between two items of one burst, in ms (exactly this still joins).
inline constexpr qint64 kPatlamaAraligiMs = 300'000;

std::vector<IletisimSatiri> satirlar(const std::vector<IletisimKaydi> &kayitlar, bool grup);

} // namespace kavilo
