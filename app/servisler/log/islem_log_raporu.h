#pragma once

// The operation log's Markdown report and its filter: pure text work over a list of
// records, so that the report can be checked byte for byte. GeciciIslemLogServisi
// builds it over its own records and state (aiAnalizRaporu). Thread-safe.

#include "servisler/log/islem_log_kaydi.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kavilo {

// The records of `kayitlar`, in order, whose level is in `seviyeler` (when given and not
// empty) and whose lower-cased label, message or extra data holds the trimmed,
// lower-cased `arama` (when that is not empty).
QList<IslemLogKaydi> islemLogFiltrele(const QString &arama, const QList<IslemLogKaydi> &kayitlar,
                                      const std::optional<QList<IslemLogSeviye>> &seviyeler);

// What the report says beside its records.
struct IslemLogRaporBaglami {
  QDateTime simdi;        // the export time
  QString platform;       // "linux" and, when known, a space and the version text
  bool kayitAktif = false;
  qsizetype toplam = 0;   // records in the whole log
  QString arama;          // as given (trimmed here)
  std::optional<QList<IslemLogSeviye>> seviyeler; // in the order of selection
  std::optional<QString> durum;                   // the lifecycle state
};

// The report of `filtrelenmis` (newest first); "" when it is empty. Every code fence is
// one backtick longer than the longest run of backticks inside it (three at least), and
// every run of 43 or more Base64url characters (trust tokens, session keys; 48 hex
// digits and more are such a run) becomes "***", so the report can be handed on.
QString islemLogRaporu(const QList<IslemLogKaydi> &filtrelenmis, const IslemLogRaporBaglami &b);

// "HH:mm:ss.zzz" and "yyyy-MM-dd HH:mm:ss.zzz" (local time; the year as a plain number).
QString islemLogSaatEtiketi(const QDateTime &t);
QString islemLogDisaAktarmaZamani(const QDateTime &t);
// "kavilo_islem_log_yyyyMMdd_HHmmss.md" for `t`.
QString islemLogDosyaAdi(const QDateTime &t);

// "***" in place of every run of 43 or more Base64url characters.
QString islemLogUzunAnahtarlariGizle(const QString &metin);

} // namespace kavilo
