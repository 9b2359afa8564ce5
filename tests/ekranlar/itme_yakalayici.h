#pragma once

// The navigator's pushes caught for a screen's test: a pushed page is shown at 600 × 800
// and kept, a closed one is hidden and deleted from the event loop, as the navigator does
// (processEvents runs no deferred delete). The hooks before come back afterwards, with the
// pages still there deleted.

#include "destek/test_ortami.h"
#include "ekranlar/ekran_kancalari.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace kavilo::test {

class ItmeYakalayici {
public:
  ItmeYakalayici() : eskiIt_(ekranKancalari().it), eskiKapat_(ekranKancalari().kapat) {
    ekranKancalari().it = [this](QWidget *s) {
      itilenler.emplace_back(s);
      s->resize(600, 800);
      s->show();
    };
    ekranKancalari().kapat = [](QWidget *s) {
      s->hide();
      QTimer::singleShot(0, qApp, [p = QPointer<QWidget>(s)] { delete p.data(); });
      return true;
    };
  }
  ~ItmeYakalayici() {
    ekranKancalari().it = eskiIt_;
    ekranKancalari().kapat = eskiKapat_;
    for (auto &s : itilenler)
      delete s.data();
  }

  // The last pushed page of type T, waited for up to 10 s.
  template <typename T>
  T *bekle() {
    T *s = nullptr;
    bekleKadar([&] {
      for (auto &p : itilenler)
        if (auto *x = dynamic_cast<T *>(p.data()))
          s = x;
      return s != nullptr;
    });
    return s;
  }

  std::vector<QPointer<QWidget>> itilenler;

private:
  std::function<void(QWidget *)> eskiIt_;
  std::function<bool(QWidget *)> eskiKapat_;
};

} // namespace kavilo::test
