#pragma once

// The scripted DLNA renderer (destek/dlna_betik.py) as a TV of the casting controller:
// started with a table of answers by action, its log of requests read back. Needs the
// casting library's headers (telvora/include) and KAVILO_DLNA_BETIK_YOLU, the script's path.

#include "destek/python_sunucusu.h"

#include "telvora/cast_device.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace kavilo::test {

class DlnaBetigi {
public:
  explicit DlnaBetigi(const QJsonObject &tablo) {
    tabloYaz(tablo);
    s_ = std::make_unique<PythonSunucusu>(
        QStringList{QStringLiteral(KAVILO_DLNA_BETIK_YOLU), k_.filePath("tablo.json"), k_.filePath("g.jsonl")},
        QStringLiteral("port (\\d+)"));
  }
  // The script reads the table at every request.
  void tabloYaz(const QJsonObject &tablo) {
    QFile f(k_.filePath("tablo.json"));
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(tablo).toJson());
  }
  telvora::CastDevice cihaz(const QString &id = QStringLiteral("uuid:tv")) const {
    return telvora::CastDevice(
        id, "Betik TV", telvora::CastProtocol::dlna, QHostAddress::LocalHost, s_->port(),
        {{"avTransportControlUrl", s_->adres("/avt")}, {"renderingControlUrl", s_->adres("/rc")}});
  }
  // The same TV without a rendering control: no volume to read or set.
  telvora::CastDevice sessizCihaz() const {
    return telvora::CastDevice("uuid:tv", "Betik TV", telvora::CastProtocol::dlna, QHostAddress::LocalHost, s_->port(),
                               {{"avTransportControlUrl", s_->adres("/avt")}});
  }
  QList<QJsonObject> gunluk() const {
    QFile f(k_.filePath("g.jsonl"));
    QList<QJsonObject> out;
    if (f.open(QIODevice::ReadOnly))
      for (const QByteArray &s : f.readAll().split('\n'))
        if (!s.isEmpty())
          out << QJsonDocument::fromJson(s).object();
    return out;
  }
  // The actions asked, in order.
  QStringList eylemler() const {
    QStringList out;
    for (const auto &o : gunluk())
      out << o.value("action").toString();
    return out;
  }
  // The media URIs the TV was given, in order (stops that empty it are left out).
  QStringList uriler() const {
    QStringList out;
    static const QRegularExpression re(QStringLiteral("<CurrentURI>([^<]*)</CurrentURI>"));
    for (const auto &o : gunluk())
      if (o.value("action").toString() == "SetAVTransportURI")
        if (const auto m = re.match(o.value("body").toString()); m.hasMatch() && !m.captured(1).isEmpty())
          out << m.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out;
  }

private:
  QTemporaryDir k_;
  std::unique_ptr<PythonSunucusu> s_;
};

} // namespace kavilo::test
