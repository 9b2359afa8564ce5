#pragma once

// The contact-book results under the devices page's people results: 400 ms after it is
// first shown and after each change of the search text (the clock in force; a new
// timer replaces a running one) it looks the trimmed, lower-cased text up in the
// device's contact book. This platform has no contact book: the results stay empty,
// the element takes no space and never calls its action. UI thread only.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace kavilo {

class Zamanlayici;

class RehberAramaSonuclari final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kBeklemeMs = 400;

  // `eylem` gets the handle of a chosen contact.
  RehberAramaSonuclari(std::function<void(QString)> eylem, QWidget *ust = nullptr);
  ~RehberAramaSonuclari() override;

  void aramaAyarla(const QString &metin);
  // The number of contacts found (always 0 here), and how many look-ups ran.
  int sonucSayisi() const { return 0; }
  int aramaSayisi() const { return aramaSayisi_; }

  QSize sizeHint() const override { return {0, 0}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

protected:
  void showEvent(QShowEvent *olay) override;

private:
  void zamanla();
  void ara();
  std::function<void(QString)> eylem_;
  QString metin_;
  std::unique_ptr<Zamanlayici> zamanlayici_;
  bool gosterildi_ = false;
  int aramaSayisi_ = 0;
};

} // namespace kavilo
