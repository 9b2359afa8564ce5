/*
 * Turns a download request into a job for the HTTP engine and finishes what the engine leaves in
 * the temporary file. LanParalelIndir::indir builds the address with medyaAdresi, fills the job
 * from the settings and waits for the engine; a worker then moves the file into place or, if that
 * fails, deletes it. The range planner and the two Content-Range readers work from their arguments
 * alone and keep no state.
 */
#include "servisler/lan/lan_paralel_indir.h"

#include "cekirdek/gorev.h"
#include "platform/indirme_dosyasi.h"
#include "servisler/lan/http_indirme_motoru.h"
#include "servisler/lan/lan_dosya_indirme.h"

#include <algorithm>
#include <memory>

namespace kavilo {

std::vector<IndirmeAraligi> paralelAraliklar(qint64 toplam) {
  std::vector<IndirmeAraligi> l;
  if (toplam < LanParalelIndir::kParalelEsik)
    return l;
  // Rounding up makes four parts enough to cover the file. For 524,289 bytes a part is 131,073, so
  // the last range starts at 393,219 and is cut to end at 524,288, which makes it 131,070 bytes
  // long.
  const qint64 parca = (toplam + LanParalelIndir::kParcaSayisi - 1) / LanParalelIndir::kParcaSayisi;
  for (int i = 0; i < LanParalelIndir::kParcaSayisi; ++i) {
    const qint64 bas = i * parca;
    if (bas >= toplam)
      break;
    l.push_back(IndirmeAraligi{i, bas, std::min(bas + parca - 1, toplam - 1)});
  }
  return l;
}

namespace {

std::optional<qint64> tamSayi(QByteArrayView v) {
  v = v.trimmed();
  if (v.isEmpty())
    return std::nullopt;
  // toLongLong alone would also take a sign, so "+5" and "-5" are refused here and the result is
  // never negative. Digits too large for 64 bits pass this loop and fail through ok.
  for (char c : v)
    if (c < '0' || c > '9')
      return std::nullopt;
  bool ok = false;
  const qint64 n = v.toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

std::optional<qint64> icerikAraligiToplami(const QByteArray &deger) {
  const qsizetype i = deger.lastIndexOf('/');
  if (i < 0)
    return std::nullopt;
  return tamSayi(QByteArrayView(deger).sliced(i + 1));
}

std::optional<IcerikAraligi> icerikAraligiOku(const QByteArray &deger) {
  const QByteArray d = deger.trimmed();
  if (!d.startsWith("bytes "))
    return std::nullopt;
  const QByteArrayView v = QByteArrayView(d).sliced(6);
  const qsizetype tire = v.indexOf('-');
  const qsizetype bolu = v.indexOf('/');
  if (tire <= 0 || bolu <= tire + 1)
    return std::nullopt;
  const auto bas = tamSayi(v.first(tire));
  const auto son = tamSayi(v.sliced(tire + 1, bolu - tire - 1));
  const auto toplam = tamSayi(v.sliced(bolu + 1));
  // The end is inclusive, so it must stay below the total: "bytes 0-1233/1234" is accepted, "bytes
  // 0-1234/1234" is not.
  if (!bas || !son || !toplam || *bas > *son || *son >= *toplam)
    return std::nullopt;
  return IcerikAraligi{*bas, *son, *toplam};
}

QUrl medyaAdresi(const QString &ip, quint16 port, const QString &uuid, const QString &guvenToken, bool yedek,
                 qint64 yedekSira, qint64 yedekToplam) {
  QUrl u;
  u.setScheme(QStringLiteral("http"));
  u.setHost(ip);
  u.setPort(port);
  u.setPath(QStringLiteral("/medya/") + uuid);
  // The token is encoded before it joins the query, so a "&", "=" or "+" inside it cannot split or
  // alter the parameters.
  QByteArray sorgu = "token=" + QUrl::toPercentEncoding(guvenToken);
  if (yedek)
    sorgu += "&yedek=1&n=" + QByteArray::number(yedekToplam) + "&i=" + QByteArray::number(yedekSira);
  u.setQuery(QString::fromLatin1(sorgu), QUrl::StrictMode);
  return u;
}

QCoro::Task<bool> LanParalelIndir::indir(QString guvenToken, QString hedefYol, QString ip,
                                         std::function<void(qint64, qint64)> ilerleme, QString uuid, bool yedek,
                                         qint64 yedekSira, qint64 yedekToplam, ParalelIndirAyarlari ayarlar) {
  HttpIndirmeIsi is;
  is.url = medyaAdresi(ip, ayarlar.port, uuid, guvenToken, yedek, yedekSira, yedekToplam).toEncoded();
  is.gecici = indirmeGeciciYolu(hedefYol);
  // Lives until the coroutine ends, so it also spans the rename or the delete on the worker.
  const CanliGecici kullanimda(is.gecici);
  is.enAzBoyut = ayarlar.enAzBoyut;
  if (ayarlar.degisimZamani && ayarlar.degisimZamani->isValid())
    is.degisimMs = ayarlar.degisimZamani->toMSecsSinceEpoch();
  is.yoklamaMs = ayarlar.yoklamaMs;
  is.parcaMs = ayarlar.parcaMs;
  is.akisMs = ayarlar.akisMs;
  is.durgunlukMs = ayarlar.durgunlukMs;
  is.durdur = ayarlar.durdur;
  is.ilerleme = std::move(ilerleme);
  // Copied before the job is moved away, because both worker lambdas still need the path.
  const QString gecici = is.gecici;
  QCoro::Task<HttpIndirmeSonucu> indirme = HttpIndirmeMotoru::indir(std::move(is));
  HttpIndirmeSonucu s = co_await std::move(indirme);
  if (s.basarili && !ayarlar.yerineKoymaErtele) {
    // Complete and checked: synced and renamed over the target.
    auto koy = [gecici, hedefYol, boy = s.toplam, zaman = ayarlar.degisimZamani] {
      return IndirmeDosyasi::yerineKoy(gecici, hedefYol, boy, zaman);
    };
    QCoro::Task<QString> koyma = isciyeVer(std::move(koy));
    // An empty string means the file is in place. Any other text turns the engine's success into a
    // failure, which the branch below then handles like a failed transfer.
    s.hata = co_await std::move(koyma);
    if (!s.hata.isEmpty()) {
      s.basarili = false;
      auto sil = [gecici] { IndirmeDosyasi::sil(gecici); };
      QCoro::Task<void> silme = isciyeVer(std::move(sil));
      co_await std::move(silme);
    }
  }
  if (!s.basarili) {
    if (!s.sessiz)
      qWarning().noquote() << "LanParalelIndir hata" << QStringLiteral("(") + uuid + QStringLiteral("):") << s.hata;
    co_return false;
  }
  if (s.parca > 0)
    qInfo().noquote()
        << QStringLiteral("LanParalelIndir: %1 — %2 bayt, %3 parça.").arg(uuid).arg(s.toplam).arg(s.parca);
  co_return true;
}

} // namespace kavilo
