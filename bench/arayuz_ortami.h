#pragma once

// A widget benchmark's surroundings, built in the order they must come: the offscreen
// platform unless the run names one, a home folder of its own (`evKur`), then the
// application.

#include "olay_dongusu.h"

#include <QApplication>
#include <QTemporaryDir>

namespace kavilo::bench {

class ArayuzOrtami {
public:
  ArayuzOrtami(int &argc, char **argv) : uygulama_(argc, argv) {}

  // The home folder: the database, the preferences and the bench's own files go there.
  const QTemporaryDir &ev() const { return ev_; }

private:
  struct Hazirlik {
    explicit Hazirlik(const QTemporaryDir &ev) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
      evKur(ev);
    }
  };

  QTemporaryDir ev_;
  Hazirlik hazirlik_{ev_};
  QApplication uygulama_;
};

} // namespace kavilo::bench
