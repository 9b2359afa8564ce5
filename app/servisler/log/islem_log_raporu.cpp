/*
 * Filters log records and renders them as a Markdown report, with the clock, file-name and
 * key-hiding helpers this needs. The service methods at the end take the published list, filter
 * it, gather the context and pass both to islemLogRaporu, which reverses the records to oldest
 * first and builds the sections from that copy. One record can appear in several sections. Long
 * key-like runs are hidden last, over the finished text.
 */
#include "servisler/log/islem_log_raporu.h"

#include "cekirdek/arama_katla.h"

#include "cekirdek/saat.h"
#include "servisler/log/gecici_islem_log_servisi.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

QString _ikiHane(int n) { return QString::number(n).rightJustified(2, u'0'); }

// A message in a table cell: "|" escaped, line breaks as spaces.
QString _hucre(const QString &m) {
  // An unescaped "|" or a line break would end the cell or the row and break the table.
  QString s = m;
  s.replace(u'|', u"\\|"_s);
  s.replace(u'\n', u' ');
  return s;
}

// The longest run of backticks in `s`.
int _enUzunBacktick(const QString &s) {
  int enUzun = 0, simdi = 0;
  for (QChar c : s) {
    simdi = c == u'`' ? simdi + 1 : 0;
    enUzun = std::max(enUzun, simdi);
  }
  return enUzun;
}

// `icerik` (each line already ended) between two fences that nothing inside can close.
void _cit(QString &r, const QString &icerik, const QString &dil = {}) {
  // The fence is one backtick longer than the longest run inside, and at least three: content
  // holding ``` gets a fence of four. `icerik` must end with a line break, because the closing
  // fence has to start its own line.
  const QString cit(std::max(3, _enUzunBacktick(icerik) + 1), u'`');
  r += cit + dil + u'\n' + icerik + cit + u'\n';
}

} // namespace

QList<IslemLogKaydi> islemLogFiltrele(const QString &arama, const QList<IslemLogKaydi> &kayitlar,
                                      const std::optional<QList<IslemLogSeviye>> &seviyeler) {
  // The query and the record fields go through the same folding, so they are compared in one form.
  // The trimmed query is searched as a single substring, not word by word.
  const QString q = aramaKatla(arama.trimmed());
  // An empty level list means no level filter, the same as an absent one.
  const bool seviyeSuz = seviyeler && !seviyeler->isEmpty();
  if (q.isEmpty() && !seviyeSuz)
    return kayitlar;
  QList<IslemLogKaydi> l;
  for (const IslemLogKaydi &k : kayitlar) {
    if (seviyeSuz && !seviyeler->contains(k.seviye))
      continue;
    // A match in the label, the message or the extra data is enough to keep the record.
    if (!q.isEmpty() && !aramaKatla(k.etiket).contains(q) && !aramaKatla(k.mesaj).contains(q) &&
        !(k.ekVeri && aramaKatla(*k.ekVeri).contains(q)))
      continue;
    l << k;
  }
  return l;
}

QString islemLogSaatEtiketi(const QDateTime &t) {
  const QTime s = t.time();
  return _ikiHane(s.hour()) + u':' + _ikiHane(s.minute()) + u':' + _ikiHane(s.second()) + u'.' +
         QString::number(s.msec()).rightJustified(3, u'0');
}

QString islemLogDisaAktarmaZamani(const QDateTime &t) {
  const QDate g = t.date();
  return QString::number(g.year()) + u'-' + _ikiHane(g.month()) + u'-' + _ikiHane(g.day()) + u' ' +
         islemLogSaatEtiketi(t);
}

QString islemLogDosyaAdi(const QDateTime &t) {
  const QDate g = t.date();
  const QTime s = t.time();
  // Each part has a fixed width, so 9:07:02 becomes "090702" and names sort by time.
  return u"kavilo_islem_log_"_s + QString::number(g.year()) + _ikiHane(g.month()) + _ikiHane(g.day()) + u'_' +
         _ikiHane(s.hour()) + _ikiHane(s.minute()) + _ikiHane(s.second()) + u".md"_s;
}

QString islemLogUzunAnahtarlariGizle(const QString &metin) {
  // A run of 43 or more of these characters is replaced whole, while one of 42 stays.
  // islemLogRaporu applies this to its fixed text as well, so headings and table rulers must not
  // contain such a run.
  static const QRegularExpression uzun(u"[A-Za-z0-9_-]{43,}"_s);
  if (metin.size() < 43)
    return metin;
  QString s = metin;
  s.replace(uzun, u"***"_s);
  return s;
}

QString islemLogRaporu(const QList<IslemLogKaydi> &f, const IslemLogRaporBaglami &b) {
  if (f.isEmpty())
    return {};
  // The lists below hold pointers into `c`, so it must not be changed until the report is
  // finished. Reversing relies on `f` being newest first.
  QList<IslemLogKaydi> c(f.crbegin(), f.crend()); // oldest first
  QString r;
  r += u"# KAVILO — İşlem Günlüğü (AI analiz raporu)\n\n"_s;
  r += u"> Bu dosyayı ChatGPT, Cursor, Claude vb. bir AI asistanına vererek performans sorunlarını, hataları ve UI "
       "takılmalarını analiz ettirebilirsiniz.\n\n"_s;

  r += u"## Meta\n"_s;
  r += u"- **Dışa aktarma:** "_s + islemLogDisaAktarmaZamani(b.simdi) + u'\n';
  r += u"- **Platform:** "_s + b.platform + u'\n';
  r += u"- **Kayıt durumu:** "_s + (b.kayitAktif ? u"aktif"_s : u"durduruldu"_s) + u'\n';
  // The first number counts the records after filtering, the second those in the whole buffer.
  r += u"- **Kayıt sayısı:** "_s + QString::number(f.size()) + u" (toplam buffer: "_s + QString::number(b.toplam) +
       u")\n"_s;
  if (const QString q = b.arama.trimmed(); !q.isEmpty())
    r += u"- **Arama filtresi:** `"_s + q + u"`\n"_s;
  if (b.seviyeler && !b.seviyeler->isEmpty()) {
    QStringList adlar;
    for (IslemLogSeviye s : *b.seviyeler)
      adlar << islemLogSeviyeAdi(s);
    r += u"- **Seviye filtresi:** "_s + adlar.join(u", "_s) + u'\n';
  }
  if (b.durum && !b.durum->isEmpty())
    r += u"- **Uygulama durumu:** "_s + *b.durum + u'\n';
  r += u'\n';

  r += u"## Özet istatistik\n| Seviye | Adet |\n|--------|------|\n"_s;
  for (IslemLogSeviye s : kIslemLogSeviyeleri) {
    const auto n = std::count_if(f.cbegin(), f.cend(), [s](const IslemLogKaydi &k) { return k.seviye == s; });
    // Levels without records get no row.
    if (n > 0)
      r += u"| "_s + islemLogSeviyeAdi(s) + u" | "_s + QString::number(n) + u" |\n"_s;
  }

  // Slow operations, the slowest first (ties oldest first).
  QList<const IslemLogKaydi *> yavas;
  for (const IslemLogKaydi &k : c)
    if (k.sureMs.value_or(0) > 499)
      yavas << &k;
  if (!yavas.isEmpty()) {
    // The stable sort keeps records of equal duration in the oldest-first order of `c`. Sorting
    // before the limit of 20 makes the rows the slowest ones, not the earliest.
    std::stable_sort(yavas.begin(), yavas.end(),
                     [](const IslemLogKaydi *a, const IslemLogKaydi *b) { return *a->sureMs > *b->sureMs; });
    r += u"\n## Yavaş işlemler (≥500ms)\n| ms | etiket | mesaj |\n|----|--------|-------|\n"_s;
    for (qsizetype i = 0; i < std::min<qsizetype>(20, yavas.size()); ++i)
      r += u"| "_s + QString::number(*yavas[i]->sureMs) + u" | "_s + yavas[i]->etiket + u" | "_s +
           _hucre(yavas[i]->mesaj) + u" |\n"_s;
  }

  // Slow frames, oldest first.
  QList<const IslemLogKaydi *> jank;
  for (const IslemLogKaydi &k : c)
    if (k.etiket == u"jank"_s || k.mesaj.contains(u"UI takılması"_s))
      jank << &k;
  if (!jank.isEmpty()) {
    r += u"\n## UI takılması (jank)\n| zaman | ms | mesaj |\n|-------|-----|-------|\n"_s;
    // These rows are not sorted by duration, so past 30 it is the latest ones that drop out; they
    // still appear in the timeline.
    for (qsizetype i = 0; i < std::min<qsizetype>(30, jank.size()); ++i)
      r += u"| "_s + islemLogSaatEtiketi(jank[i]->zaman()) + u" | "_s +
           (jank[i]->sureMs ? QString::number(*jank[i]->sureMs) : u"-"_s) + u" | "_s + _hucre(jank[i]->mesaj) +
           u" |\n"_s;
  }

  // Errors grouped by label and message, groups in the order of their first record.
  QList<QList<const IslemLogKaydi *>> gruplar;
  // Maps a label and message to an index in `gruplar`, because QHash keeps no order of its own.
  // Errors A, B, A give A index 0 and B index 1, and the groups [A, A] and [B].
  QHash<QString, qsizetype> grupSirasi;
  qsizetype hataSayisi = 0;
  for (const IslemLogKaydi &k : c) {
    if (k.seviye != IslemLogSeviye::hata)
      continue;
    ++hataSayisi;
    const QString anahtar = k.etiket + u'|' + k.mesaj;
    auto it = grupSirasi.constFind(anahtar);
    if (it == grupSirasi.constEnd()) {
      // The size is read before the append, so it is the index of the group added on the next
      // line.
      it = grupSirasi.insert(anahtar, gruplar.size());
      gruplar.append(QList<const IslemLogKaydi *>());
    }
    gruplar[*it] << &k;
  }
  if (!gruplar.isEmpty()) {
    r += u"\n## Hatalar (tam detay, "_s + QString::number(hataSayisi) + u" kayıt → "_s +
         QString::number(gruplar.size()) + u" benzersiz)\n"_s;
    for (qsizetype g = 0; g < gruplar.size(); ++g) {
      const auto &grup = gruplar[g];
      const IslemLogKaydi &ilk = *grup.front();
      r += u"\n### "_s + QString::number(g + 1) + u". "_s + ilk.etiket + u" @ "_s + islemLogSaatEtiketi(ilk.zaman());
      // Groups are filled oldest first, so front() and back() are the first and last occurrence.
      if (grup.size() >= 2)
        r += u" — **"_s + QString::number(grup.size()) + u" kez tekrarlandı** ("_s + islemLogSaatEtiketi(ilk.zaman()) +
             u" → "_s + islemLogSaatEtiketi(grup.back()->zaman()) + u')';
      r += u'\n';
      // The shared message is printed once, then each distinct extra text once: fifty repeats with
      // the same extra data add it a single time.
      QString icerik = ilk.mesaj + u'\n';
      QSet<QString> gorulen;
      for (const IslemLogKaydi *k : grup)
        if (k->ekVeri && !k->ekVeri->isEmpty() && !gorulen.contains(*k->ekVeri)) {
          gorulen.insert(*k->ekVeri);
          icerik += *k->ekVeri + u'\n';
        }
      _cit(r, icerik);
    }
  }

  // The timeline.
  r += u"\n## Zaman çizelgesi (kronolojik — eskiden yeniye)\n"_s;
  QString cizelge;
  for (const IslemLogKaydi &k : c) {
    cizelge += u'[' + islemLogSaatEtiketi(k.zaman()) + u"] "_s + islemLogSeviyeAdi(k.seviye) + u'/' + k.etiket;
    if (k.sureMs)
      cizelge += u" ["_s + QString::number(*k.sureMs) + u"ms]"_s;
    cizelge += u' ' + k.mesaj + u'\n';
    if (k.ekVeri && !k.ekVeri->isEmpty()) {
      const QStringList satirlar = k.ekVeri->split(u'\n');
      // Caps the extra data at 8 lines a record to keep the timeline compact: 11 lines print 8 and
      // then "… (+3 satır)". For errors the full text is in the section above.
      for (qsizetype i = 0; i < std::min<qsizetype>(8, satirlar.size()); ++i)
        cizelge += u"  "_s + satirlar[i] + u'\n';
      if (satirlar.size() > 8)
        cizelge += u"  … (+"_s + QString::number(satirlar.size() - 8) + u" satır)\n"_s;
    }
  }
  _cit(r, cizelge, u"text"_s);

  r += u"\n## AI için analiz isteği (örnek)\n"_s;
  r += u"Bu logda performans darboğazlarını, tekrarlayan hataları ve jank kök nedenlerini bul. Öncelik sırasına göre "
       "düzeltme öner.\n"_s;
  // Hiding at the very end covers messages, extra data, the search text and the state in one pass.
  return islemLogUzunAnahtarlariGizle(r);
}

// ---- Over the service's records

QList<IslemLogKaydi> GeciciIslemLogServisi::filtrele(const QString &arama, const QList<IslemLogKaydi> &kayitlar,
                                                     const std::optional<QList<IslemLogSeviye>> &seviyeler) {
  return islemLogFiltrele(arama, kayitlar, seviyeler);
}

QString GeciciIslemLogServisi::aiAnalizRaporu(const QString &arama,
                                              const std::optional<QList<IslemLogSeviye>> &seviyeler) {
  // Holding the shared pointer keeps this list alive and unchanged even if the service publishes a
  // new one meanwhile.
  const IslemLogListesi hepsi = kayitlar().deger();
  // Gives the reference below something to bind to when no list has been published.
  static const QList<IslemLogKaydi> bos;
  const QList<IslemLogKaydi> &liste = hepsi ? *hepsi : bos;
  const QList<IslemLogKaydi> f = islemLogFiltrele(arama, liste, seviyeler);
  // With nothing matching there is no report at all, not one with empty sections;
  // aiAnalizRaporuBaytlari then returns no bytes.
  if (f.isEmpty())
    return {};
  IslemLogRaporBaglami b;
  b.simdi = saat().simdi();
  const QString surum = QSysInfo::prettyProductName().trimmed();
  b.platform = surum.isEmpty() ? u"linux"_s : u"linux "_s + surum;
  b.kayitAktif = kayitAktif().deger();
  // Taken from the unfiltered list, so the report shows how much the filter left out.
  b.toplam = liste.size();
  b.arama = arama;
  b.seviyeler = seviyeler;
  b.durum = gecerliDurum();
  return islemLogRaporu(f, b);
}

QByteArray GeciciIslemLogServisi::aiAnalizRaporuBaytlari(const QString &arama,
                                                         const std::optional<QList<IslemLogSeviye>> &seviyeler) {
  return aiAnalizRaporu(arama, seviyeler).toUtf8();
}

// The name comes from the time of this call, to the second: it can differ from the export time
// inside the report, and two calls within one second give the same name.
QString GeciciIslemLogServisi::disariAktarDosyaAdi() { return islemLogDosyaAdi(saat().simdi()); }

} // namespace kavilo
