/*
 * Turns one push message on standard input, or a plain headless start, into either a hand-off to
 * the running copy or a headless run in this process. arkaplanMesajiCalistir parses the message
 * with pushMesajiCoz, and fcmArkaplanMesaji picks the action through two hooks, so that choice
 * touches neither the port nor the headless run itself. In both entry points a short-lived
 * QCoreApplication covers only the hand-off. basizCalistir is called after it is destroyed,
 * because a process can hold only one application object at a time.
 */
#include "baslangic/arkaplan_mesaji.h"

#include "servisler/uygulama/tekil_calisma_servisi.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

void yaz(const QString &metin) { qInfo().noquote() << u"FcmServisi: "_s + metin; }

QJsonObject nesne(const QMap<QString, QString> &m) {
  QJsonObject o;
  for (auto i = m.begin(); i != m.end(); ++i)
    o.insert(i.key(), i.value());
  return o;
}

} // namespace

std::optional<PushMesaji> pushMesajiCoz(const QByteArray &metin, QString *hata) {
  const auto red = [&](const QString &neden) -> std::optional<PushMesaji> {
    if (hata)
      *hata = neden;
    return std::nullopt;
  };
  if (metin.size() > kPushMesajiEnCok)
    return red(u"64 KiB üstü"_s);
  QJsonParseError e{};
  const QJsonDocument d = QJsonDocument::fromJson(metin, &e);
  if (e.error != QJsonParseError::NoError || !d.isObject())
    return red(u"JSON nesnesi değil"_s);
  const QJsonObject o = d.object();
  PushMesaji m;
  const QJsonValue data = o.value(u"data"_s);
  // A missing `data` gives an empty map, but an explicit null is refused; for `notification`
  // below, null counts as absent.
  if (!data.isUndefined() && !data.isObject())
    return red(u"data nesne değil"_s);
  const QJsonObject v = data.toObject();
  for (auto i = v.begin(); i != v.end(); ++i) {
    if (!i.value().isString())
      return red(u"data değeri metin değil: "_s + i.key());
    m.data.insert(i.key(), i.value().toString());
  }
  const QJsonValue bildirim = o.value(u"notification"_s);
  if (!bildirim.isUndefined() && !bildirim.isNull() && !bildirim.isObject())
    return red(u"notification nesne değil"_s);
  m.bildirimVar = bildirim.isObject();
  return m;
}

QCoro::Task<QString> fcmArkaplanMesaji(PushMesaji mesaj, FcmKancalari kancalar) {
  // Texts from the message reach the log as plain text only.
  const QString neden = mesaj.data.value(u"neden"_s).toHtmlEscaped();
  yaz(u"arka plan uyandırması (%1)"_s.arg(neden));
  const QString tip = mesaj.data.value(u"tip"_s);
  try {
    if (tip == u"haber"_s && !mesaj.bildirimVar) {
      auto g = kancalar.portaGonder(nesne(mesaj.data));
      if (co_await std::move(g))
        co_return u"porta"_s;
      // The desktop shows no news notification of its own without a running copy.
      yaz(u"haber bildirimi gösterilmedi (çalışan kopya yok)."_s);
      co_return u"gosterilmedi"_s;
    }
    if (tip == u"uyan"_s) {
      // Only the type travels to the running copy; the message's other fields are not passed on
      // for "uyan".
      auto g = kancalar.portaGonder(QJsonObject{{u"tip"_s, u"uyan"_s}});
      if (co_await std::move(g))
        co_return u"porta"_s;
      auto b = kancalar.basizUyandir();
      co_await std::move(b);
      co_return u"basiz"_s;
    }
  } catch (const std::exception &e) {
    yaz((tip == u"uyan"_s ? u"başsız uyandırma hatası: "_s : u"haber bildirimi çizilemedi: "_s) +
        QString::fromUtf8(e.what()));
    co_return u"yok"_s;
  }
  co_return u"yok"_s;
}

int arkaplanMesajiCalistir(int &argc, char **argv, const std::function<int()> &basizCalistir) {
  bool basiz = false;
  {
    QCoreApplication uyg(argc, argv);
    QFile girdi;
    QByteArray metin;
    // One byte more than the limit is read, so an oversized message is refused rather than cut
    // short and parsed: 65,536 bytes pass, 65,537 do not. If the open fails, the empty text is
    // refused as not being JSON.
    if (girdi.open(stdin, QIODevice::ReadOnly))
      metin = girdi.read(kPushMesajiEnCok + 1);
    QString hata;
    const std::optional<PushMesaji> m = pushMesajiCoz(metin, &hata);
    if (!m) {
      yaz(u"arka plan mesajı okunamadı: "_s + hata);
      return 0;
    }
    FcmKancalari k;
    k.portaGonder = [](QJsonObject veri) { return TekilCalismaServisi::uyandirmaGonder(veri, TekilCalismaServisi::port()); };
    k.basizUyandir = [&basiz]() -> QCoro::Task<void> {
      basiz = true; // run once this core application is gone
      co_return;
    };
    QCoro::waitFor(fcmArkaplanMesaji(*m, k));
    // Objects released with deleteLater wait for an event loop, and none runs here again;
    // delivering these events now deletes them while the application still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  if (basiz && basizCalistir)
    basizCalistir();
  return 0;
}

int basizBaslat(int &argc, char **argv, const std::function<int()> &basizCalistir) {
  bool teslim = false;
  {
    QCoreApplication uyg(argc, argv);
    teslim = QCoro::waitFor(
        TekilCalismaServisi::uyandirmaGonder(QJsonObject{{u"tip"_s, u"uyan"_s}}, TekilCalismaServisi::port()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  if (teslim) {
    qInfo().noquote() << u"Başsız uyandırma: çalışan kopya uyandırmayı aldı → çıkılıyor."_s;
    return 0;
  }
  // The run's own exit code is passed on here, while arkaplanMesajiCalistir drops it and returns
  // 0.
  return basizCalistir ? basizCalistir() : 1;
}

} // namespace kavilo
