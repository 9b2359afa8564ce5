#pragma once

// The one rule by which typed text finds names.
//
// `aramaKatla` gives the form both sides are compared in: the text in NFC, the four
// letters I, İ, ı and i (and "i" followed by a combining dot above) as "i", and every
// other character by Unicode case folding. Turkish users type "istanbul" for
// "İstanbul" and "isik" for "Işık"; plain case folding would turn "İ" into "i" with a
// combining dot and "I" into "i", so neither would be found. Stored names never change:
// only the compared forms are folded. Any thread.

#include <QString>
#include <QStringView>

namespace kavilo {

QString aramaKatla(QStringView metin);

// Whether `ad` contains `sorgu`, both folded by `aramaKatla`; an empty query matches.
bool aramaEslesir(QStringView ad, QStringView sorgu);

} // namespace kavilo
