#pragma once

// The browser's page and request interceptor: they hand every event of the engine to
// their BaglantiTarayiciEkrani. Part of the module kavilo_tarayici. UI thread only.

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

namespace kavilo {

class BaglantiTarayiciEkrani;

class TarayiciYakalayici final : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
public:
  TarayiciYakalayici(BaglantiTarayiciEkrani *ekran, QObject *ust);
  void interceptRequest(QWebEngineUrlRequestInfo &bilgi) override;

private:
  QPointer<BaglantiTarayiciEkrani> ekran_;
};

class TarayiciSayfasi final : public QWebEnginePage {
  Q_OBJECT
public:
  TarayiciSayfasi(QWebEngineProfile *profil, BaglantiTarayiciEkrani *ekran);

protected:
  bool acceptNavigationRequest(const QUrl &adres, NavigationType tur, bool anaCerceve) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel duzey, const QString &ileti, int satir,
                                const QString &kaynak) override;

private:
  QPointer<BaglantiTarayiciEkrani> ekran_;
};

} // namespace kavilo
